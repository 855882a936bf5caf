// World instances: one loaded world, a container of engine objects bound to one object resource
// (whose name hash is the world id). Worlds are created and released through the object manager
// (ObjectMgr.h); the game module reaches them through the engine interfaces and IWorldInstance.
//
// - Objects sit in one list ordered from the active end to the inactive end. Every change of the
//   list goes through AddObject, RemoveObject and MoveInList, which count it (GetListVersion), so
//   a walk that calls out to game code can tell that the list changed under it.
// - Two name tables of 256 buckets (bucket = name hash & 255): table 0 for the side's own
//   objects, table 1 for client objects made from the server's replication stream. A bucket is
//   searched newest first; the stored hash is compared, then the names with StrICompare.
// - BindResource takes the key table (the property records of the resource's object list, one per
//   index), key count and string block (the list's block C) and the "ObjRes.WorldPhysics" data
//   with the world's id, holds one use of the resource and
//   tells the owner (ISideServices::OnWorldBound); UnbindResource undoes it (OnWorldUnbound).
// - A world registers with the server's replication through IWorldReplicationRegistry.
// - Watchers (CObjectLink) of a world are broken when it is destroyed, newest first.
//
// Threads: main thread only, for every function here.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

class CObjRes;
class CWorldPhysicsData;
class CPhysicsShape;
class ISideServices;
class CObjectMgr;
struct CollisionElement;
struct ShapeSetEntry;
struct ObjectCreateParams;

struct WorldManagerTag;
struct WorldReleaseTag;

inline constexpr uint16_t kNoWorldHandle = 0xFFFF;
inline constexpr uint16_t kNoKeyIndex = 0xFFFF;
inline constexpr uint32_t kNameTableBuckets = 256;
inline constexpr uint32_t kNameTableOwn = 0;
inline constexpr uint32_t kNameTableReplicated = 1;

// The server's replication, as a world registers with it.
class IWorldReplicationRegistry {
 public:
  virtual uint16_t RegisterResource(CWorld* world) = 0;
  virtual void UnregisterResource(uint16_t handle) = 0;

 protected:
  ~IWorldReplicationRegistry() = default;
};

// Watchers of a non-object source (a world): broken newest first when the source goes away, each
// told (OnBroken) and its handler called once with a null former target.
class CListenerSource {
 public:
  CListenerSource() = default;
  ~CListenerSource() { FlushListeners(); }
  CListenerSource(const CListenerSource&) = delete;
  CListenerSource& operator=(const CListenerSource&) = delete;

  // Links a watcher (newest last).
  void AddListener(CObjectLink* link) { listeners_.PushBack(*link); }
  bool HasListeners() const { return !listeners_.IsEmpty(); }
  void FlushListeners();

 private:
  IntrusiveList<CObjectLink, ObjectLinkTag> listeners_;
};

// What the game module sees of a world, in slot order.
class IWorldInstance {
 public:
  virtual ~IWorldInstance() = default;
  // The object after `object` from the active end; the first for null; null after the last.
  virtual CEngineObject* NextObject(CEngineObject* object) = 0;
  virtual void GetId(uint32_t* id) = 0;
  // "" when unbound.
  virtual const char* GetResourceName() = 0;
  // CObjListMgr::SpawnNamed with the world id, list 0x3BDE767D, the placement and the owner.
  virtual bool SpawnNamed(const char* objectName, const char* nameBuffer, ObjectCreateParams* params) = 0;
  virtual uint32_t GetSerial() = 0;
  virtual RigidTransform& GetPlacement() = 0;
};

class CWorld : public CListenerSource,
               public IWorldInstance,
               public ListNode<WorldManagerTag>,
               public ListNode<WorldReleaseTag> {
 public:
  // Empty lists, unbound, handle 0xFFFF, identity placement, the next process-wide serial (the
  // first world gets 1).
  CWorld(uint32_t worldId, ISideServices* owner, int32_t kind);
  // Tells the owner (OnWorldUnbound), gives back the resource use, unregisters from replication,
  // empties the name tables and the object list (objects are not freed), leaves the manager's
  // lists and breaks the watchers.
  ~CWorld() override;

  CEngineObject* NextObject(CEngineObject* object) override;
  void GetId(uint32_t* id) override;
  const char* GetResourceName() override;
  bool SpawnNamed(const char* objectName, const char* nameBuffer, ObjectCreateParams* params) override;
  uint32_t GetSerial() override { return serial_; }
  RigidTransform& GetPlacement() override { return placement_; }

  // Stores the registry and registers with it, keeping the handle.
  void AttachReplication(IWorldReplicationRegistry* replication);
  void BindResource(CObjRes* resource);
  // Counts the unbind (mod 255); when bound, tells the owner and drops everything bound.
  void UnbindResource();

  // List maintenance. AddObject puts the object at the active end and stores the world in it;
  // RemoveObject clears it; MoveInList moves it to the active end (active) or the inactive end.
  void AddObject(CEngineObject* object);
  void RemoveObject(CEngineObject* object);
  void MoveInList(CEngineObject* object, bool active);
  CEngineObject* FirstObject() const { return objects_.First(); }
  bool IsObjectListEmpty() const { return objects_.IsEmpty(); }
  // Forgets every object without touching them (start-up).
  void ResetObjectList();
  uint32_t GetListVersion() const { return listVersion_; }

  // Links the object's name link into its bucket of table 0 or 1 (newest last). Ignored for
  // another table.
  void AddToNameTable(CEngineObject* object, uint32_t table);
  // Newest match first; null for null, another table or no match.
  CEngineObject* FindObjectByName(const char* name, uint32_t table) const;
  // The newest object of that name in the active (inactive false) or inactive part of the list,
  // table 0 searched before table 1; null for null or no match.
  CEngineObject* FindObjectByNameInList(const char* name, bool inactive) const;

  // The property record at the index; null for index 0xFFFF, an index past the key count, or an
  // unbound world.
  const uint8_t* GetResourceKey(uint16_t index) const;
  // 0xFFFF for a null key, no key table or no match; else the first index holding the key.
  uint16_t FindResourceKeyIndex(const uint8_t* key) const;
  // The string block plus the object's string offset; null without a block or for an offset at or
  // past the block's size (0xFFFF included). The string ends at the block's end at the latest.
  const char* GetObjectResourceString(const CEngineObject* object) const;
  // With collision data and an index below its element count: `shape` takes a counted reference
  // to the element's shape, `element` the element and `record` its shape record (the shape's
  // placement in model space and its inverse), true. Otherwise the old `shape` is released and
  // cleared, `element` and `record` are null and the answer false. Null outs are skipped.
  bool GetCollisionElement(uint32_t index, CPhysicsShape** shape, CollisionElement** element,
                           const ShapeSetEntry** record = nullptr) const;
  // Every object not yet told (state 0x20) that has a game instance gets OnAddedToWorld(value)
  // and is marked told. Each object is told once even when a handler reorders the list.
  void NotifyNewObjects(uint32_t value);

  // Set by the object manager when it lets go of the world for good while objects are still in
  // it (CObjectMgr::FreeWorld): the world then goes as soon as the last of them does.
  void MarkFreed() { freed_ = true; }
  bool IsFreed() const { return freed_; }

  uint32_t GetWorldId() const { return worldId_; }
  int32_t GetKind() const { return kind_; }
  ISideServices* GetOwner() const { return owner_; }
  CObjRes* GetResource() const { return resource_; }
  bool IsBound() const { return resource_ != nullptr; }
  CWorldPhysicsData* GetCollisionData() const { return collisionData_; }
  uint16_t GetKeyCount() const { return keyCount_; }
  uint8_t GetUnbindCount() const { return unbindCounter_; }
  uint16_t GetWorldHandle() const { return worldHandle_; }
  IWorldReplicationRegistry* GetReplication() const { return replication_; }

 private:
  IntrusiveList<CEngineObject, WorldListTag> objects_;
  IntrusiveList<CEngineObject, NameTableTag> nameTables_[2][kNameTableBuckets];
  IWorldReplicationRegistry* replication_ = nullptr;
  uint16_t worldHandle_ = kNoWorldHandle;
  uint32_t worldId_;
  const uint8_t* const* keyTable_ = nullptr;
  uint16_t keyCount_ = 0;
  const char* stringBlock_ = nullptr;
  uint32_t stringBlockSize_ = 0;  // bytes before the NUL that follows the block
  CWorldPhysicsData* collisionData_ = nullptr;
  uint8_t unbindCounter_ = 0;
  CObjRes* resource_ = nullptr;
  uint32_t serial_;
  ISideServices* owner_;
  RigidTransform placement_;
  int32_t kind_;
  uint32_t listVersion_ = 0;
  bool freed_ = false;
};

}  // namespace qv
