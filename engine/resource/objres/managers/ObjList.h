// The loaded object lists by the name hash of their object resource, and the spawning of a list's
// objects (see ObjectResources.h for the whole contract).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math/Math.h"
#include "engine/resource/objres/ObjListFormat.h"

namespace qv {

class CWorld;
class ISideServices;
struct ObjectCreateParams;

using objres::CObjList;
using objres::CObjListEntry;
using objres::CObjListGroup;

// The class flag of game object classes that are never placed from an object list.
inline constexpr uint32_t kClassFlagNotPlaceable = 2;

class CObjListMgr {
 public:
  CObjListMgr() = default;
  CObjListMgr(const CObjListMgr&) = delete;
  CObjListMgr& operator=(const CObjListMgr&) = delete;

  // The list with this key, or null.
  CObjList* FindList(uint32_t key) const;
  // The group of the list with this key, or null.
  const CObjListGroup* FindGroup(uint32_t key, uint32_t groupId) const;
  // The entry of the list (any group) whose object-name hash matches, or null.
  const CObjListEntry* FindEntry(uint32_t key, uint32_t objectNameHash) const;

  // Creates the objects of one group of the list through the world's side (`owner`): entries
  // whose class the side's class table does not know, or whose class is not placeable, are
  // skipped; each object gets its entry's property record (through the world's bounds-checked key
  // table), name, 16-bit value and placement (the world's placement composed with the entry's).
  // Then the side tells the world's new objects they exist, with `flag`. False when the world
  // is not bound to a resource or no list has the key.
  bool SpawnList(uint32_t key, uint32_t groupId, CWorld* world, uint32_t flag, ISideServices* owner) const;
  // Fills `params` for the entry of the group whose object name matches `objectName`, with the
  // property record of the entry from the key's published property database and the placement
  // composed with `base`. A non-empty `nameBuffer` names the object instead of the entry. False
  // for an empty name, an unknown list or group, or no matching entry.
  bool SpawnNamed(uint32_t key, uint32_t groupId, const RigidTransform& base, const char* objectName,
                  const char* nameBuffer, ISideServices* owner, ObjectCreateParams* params) const;

  // The list's finalisation and destruction. AddList ignores null and a list already held.
  void AddList(CObjList* list);
  void RemoveList(CObjList* list);
  size_t GetCount() const { return lists_.size(); }

 private:
  std::vector<CObjList*> lists_;
};

// The process-wide manager.
CObjListMgr& GetObjListMgr();

}  // namespace qv
