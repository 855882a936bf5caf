// Loaded object lists and their spawning (see ObjectResources.h).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class CWorld;
class ISideServices;
struct ObjectCreateParams;

// What a world takes from its object list when it binds.
struct CObjList {
  uint32_t key = 0;  // name hash of the object resource
  const uint32_t* keyTable = nullptr;
  uint16_t keyCount = 0;
  const char* stringBlock = nullptr;
};

// The loaded object lists. The default keeps lists added with AddList and spawns nothing; the
// loader (and tests) replace it with SetObjListMgr.
class CObjListMgr {
 public:
  static constexpr uint32_t kMaxLists = 64;

  CObjListMgr() = default;
  virtual ~CObjListMgr() = default;
  CObjListMgr(const CObjListMgr&) = delete;
  CObjListMgr& operator=(const CObjListMgr&) = delete;

  // The list with this key, or null.
  virtual CObjList* FindList(uint32_t key);
  // Creates the objects of one group of the list through the owner's object manager. False when
  // no list has the key or the world has no resource.
  virtual bool SpawnList(uint32_t key, uint32_t groupId, CWorld* world, uint32_t flag, ISideServices* owner);
  // Fills `params` for the entry of the group whose object name matches `objectName`, placed
  // relative to `base`; `nameBuffer` (when not empty) names the object instead of the entry.
  virtual bool SpawnNamed(uint32_t key, uint32_t groupId, const RigidTransform& base, const char* objectName,
                          const char* nameBuffer, ISideServices* owner, ObjectCreateParams* params);

  // False when the table is full or the list is null.
  bool AddList(CObjList* list);
  void RemoveList(CObjList* list);

 private:
  CObjList* lists_[kMaxLists] = {};
  uint32_t count_ = 0;
};

// The process-wide manager: the one set with SetObjListMgr, else a default one.
CObjListMgr& GetObjListMgr();
// Null restores the default. The caller keeps ownership.
void SetObjListMgr(CObjListMgr* manager);

}  // namespace qv
