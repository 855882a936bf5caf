// The object manager of one side and the worlds it holds. The engine client owns one manager and
// the engine server owns one; each reaches the rest of its side through the side's ISideServices
// (the owner handed to every object and world it makes).
//
// A manager:
// - makes engine objects of the three kinds from its own pools (plain 64, model instance 32, world
//   model 64 per chunk), adds them to their world and names them (each object keeps its own copy
//   of its name, from a pool of 64-byte blocks when it fits one, else from the heap);
// - defers every deletion: QueueObjectDelete marks the object (state 0x40, live bit cleared) and
//   FlushDeletes hands the objects, oldest first, to ISideServices::RemoveObject, whose last step
//   is FreeObject. For its whole removal an object carries state 0x80, so a removal handler that
//   asks to delete it again changes nothing;
// - holds the worlds (CWorld, World.h), releases them once their non-replicated objects are gone
//   (FreeWorld removes those at once and destroys the world then, or with the last object still
//   in it) and binds them to their object resource when it is published (it listens to
//   GetObjectMgrRegistry());
// - runs the per-frame object pass (update countdowns, model-instance animation, the server's
//   velocity step through a hook the server installs). Game code called by the pass may free or
//   move any object, the one being updated and the next one included: the pass visits every live
//   active object at most once and never touches a freed one.
// Process-wide and shared by both sides: the deletion-node pool (64 per chunk; when it cannot give
// a node, a heap node is used so a request is never half done) and the animation-tracker pool
// (16 per chunk).
//
// Threads: main thread only, for every function here. Flushes and resource callbacks run inside a
// CSideScope of the manager's side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory/FixedPool.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/manager/World.h"

namespace qv {

class CEngineObject;
class CEngineTimer;
class ISideServices;
struct ObjectCreateParams;

// The object list spawned when a world's resource is published, by world kind.
inline constexpr uint32_t kWorldObjectListMain = 0x3BDE767D;   // kind 1
inline constexpr uint32_t kWorldObjectListGroup = 0xCC75EAD5;  // kinds 2 and 3
// The list id for a world kind; 0 when the kind spawns nothing.
uint32_t ObjectListIdForWorldKind(int32_t kind);

// The side's update hooks: called around each object pass (they do nothing today).
class IObjectUpdateHooks {
 public:
  virtual ~IObjectUpdateHooks() = default;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// The server's velocity step for a live object with state 0x4 (installed by the server).
using ServerVelocityHook = void (*)(void* user, CEngineObject* object);

// NewAnimationTracker and DeleteAnimationTracker (the tracker pool) are the model instance's
// (engine/model/instance/ModelInstance.h).

// Builds the process-wide pools again from the current engine memory. Start-up only (and tests
// that swap the engine memory): no node or tracker may be out.
void RecreateSharedObjectPools();

class CObjectMgr : public IObjResListener {
 public:
  static constexpr size_t kPlainPerChunk = 64;
  static constexpr size_t kModelInstancePerChunk = 32;
  static constexpr size_t kWorldModelPerChunk = 64;

  // side: 1 client, 2 server. Registers with GetObjectMgrRegistry().
  CObjectMgr(int32_t side, ISideServices* owner);
  // Unregisters, drops the pending lists and the world list. Objects and worlds are not freed.
  ~CObjectMgr() override;
  CObjectMgr(const CObjectMgr&) = delete;
  CObjectMgr& operator=(const CObjectMgr&) = delete;

  // An object of kind 0, 1 or 2, initialised from `params`, added at the active end of
  // params.world (which must be set), marked replicated (0x800) when `local` is false and named
  // into name table 0 (local) or 1. The name is the object's own copy (state 0x100) of
  // params.objectName, else of params.name: no caller can promise that its string lives as long
  // as the object. Null for another kind or when the pool has nothing; then nothing is changed.
  CEngineObject* CreateObject(ISideServices* owner, const ObjectCreateParams& params, uint8_t kind,
                              bool local);
  // Ignored for null and for an object already queued (0x40) or being removed (0x80).
  void QueueObjectDelete(CEngineObject* object);
  // Removes the queued objects, oldest first, until none is left (also those queued meanwhile).
  void FlushDeletes();
  // The removal's last step: leaves the name table (freeing an owned name), its world and any
  // pending deletion, then goes back to its pool; a world let go of with FreeWorld goes with its
  // last object (see FreeWorld). Safe while the pass updates that very object. Answers 0.
  int32_t FreeObject(CEngineObject* object);

  // A new world at the front of the world list; bound at once when its resource is published.
  // Null when no memory can be had.
  CWorld* CreateWorld(uint32_t worldId, int32_t kind);
  // Queues the world for release (once, however often it is asked).
  void ReleaseWorld(CWorld* world);
  // Lets go of a world for good. When no walk of this manager over worlds or their objects is
  // running (Update, UpdateObjects, DeleteWorldObjects), the world's objects that are neither
  // replicated nor queued are removed at once through their side, as a flush removes them (game
  // code runs), and the world is destroyed when none is left. Otherwise it is queued as
  // ReleaseWorld queues it, and destroyed as soon as FreeObject frees its last object outside such
  // a walk (else at the next Update). For callers that drop worlds as often as someone else
  // decides (the client's mirror of a server's worlds): queued worlds, kilobytes each with their
  // spawned objects, would pile up until the next Update.
  void FreeWorld(CWorld* world);
  // Deletes every object of the world that is not replicated, repeating until a pass queues none.
  void DeleteWorldObjects(CWorld* world);
  // Flushes deletions, then destroys each queued world whose objects are gone (a world that
  // still holds replicated objects stays queued).
  void Update();

  // The per-frame pass: unbinds worlds whose resource is going away (after deleting their
  // objects), pre-updates live active model instances, then updates every live active object.
  // A walk through a world stops at its first inactive object. `defaultTimer` is used by
  // objects without a timer of their own; null counts as a zero frame.
  void UpdateObjects(IObjectUpdateHooks* hooks, ModelKeyStringCallback keyStrings, CEngineTimer* defaultTimer,
                     bool serverPass);
  // One object: counts the update countdown down (calling the game instance once when it reaches
  // 0 or less; not re-armed), updates a model instance, and in the server pass applies velocity.
  // Stops as soon as game code freed the object.
  void UpdateObject(CEngineObject* object, CEngineTimer* defaultTimer, bool serverPass);
  void SetServerVelocityHook(ServerVelocityHook hook, void* user);

  // Binds every world whose id is the resource's name hash and spawns its object list by kind.
  void OnObjResLoaded(CObjRes* resource);
  void OnPublished(CObjRes* resource) override { OnObjResLoaded(resource); }
  void OnReleased(CObjRes* /*resource*/) override {}

  bool IsWorldListEmpty() const { return worlds_.IsEmpty(); }
  // Empties each world's object list without touching the objects (start-up).
  void ResetWorldObjectLists();
  // Narrows the listener mask of every object's game instance (ObjectListener::SetMask).
  void MaskClientBits(uint32_t mask);
  // Every object's save index becomes 0xFFFF.
  void ClearSaveIndices();

  // The held worlds, newest first.
  CWorld* FirstWorld() const { return worlds_.First(); }
  CWorld* NextWorld(const CWorld& world) const { return worlds_.Next(world); }
  // Whether the pointer names one of the worlds held now. Compares addresses only, so a stale
  // pointer from a caller outside the engine can be checked before it is used.
  bool HoldsWorld(const CWorld* world) const;
  size_t GetPendingDeleteCount() const;
  bool IsReleaseQueued(const CWorld& world) const { return world.ListNode<WorldReleaseTag>::IsLinked(); }

  int32_t GetSide() const { return side_; }
  ISideServices* GetOwner() const { return owner_; }

 private:
  // An object UpdateObject is working on; FreeObject marks it freed. Chained for game code that
  // runs another pass from inside an update.
  struct UpdateGuard {
    CEngineObject* object;
    bool freed;
    UpdateGuard* outer;
  };

  // Counts a running walk over the worlds or a world's objects for its lifetime: FreeWorld then
  // only queues, so no walk is left holding a destroyed world.
  class WorldWalk {
   public:
    explicit WorldWalk(CObjectMgr& manager) : manager_(manager) { ++manager_.worldWalks_; }
    ~WorldWalk() { --manager_.worldWalks_; }
    WorldWalk(const WorldWalk&) = delete;
    WorldWalk& operator=(const WorldWalk&) = delete;

   private:
    CObjectMgr& manager_;
  };

  CFixedPool& PoolOfKind(uint8_t kind);
  // The removal of one object as a flush does it: marked for its whole removal (0x80), then
  // handed to its side, or freed when it has none.
  void RemoveNow(CEngineObject* object);
  void DestroyWorld(CWorld* world);
  // An object's own copy of its name (ObjectMgr.cpp tells where it lives); null when no memory
  // can be had. FreeName gives back what CopyName made.
  const char* CopyName(const char* text);
  void FreeName(const char* name);
  // The number of a new walk over the objects (never kNoUpdateWalk).
  uint32_t BeginWalk();
  // Visits the live objects of the world's active part from the active end, stopping at the first
  // inactive one, each at most once in walk `walk` (objects carry the number of the last walk that
  // visited them; objects made during the walk carry it from their creation and wait for the
  // next). A visit may run game code that frees, moves or makes any object. ObjectUpdate.cpp.
  template <typename Visit>
  void ForEachLiveActiveObject(CWorld& world, uint32_t walk, Visit&& visit);

  IntrusiveList<CWorld, WorldManagerTag> worlds_;
  CFixedPool pools_[3];
  CFixedPool namePool_;      // object names (CopyName)
  RingLink pendingDeletes_;  // deletion nodes, newest at the front
  IntrusiveList<CWorld, WorldReleaseTag> pendingReleases_;
  ISideServices* owner_;
  int32_t side_;
  ServerVelocityHook velocityHook_ = nullptr;
  void* velocityUser_ = nullptr;
  uint32_t walk_ = kNoUpdateWalk;  // the number of the latest walk
  UpdateGuard* updating_ = nullptr;
  uint32_t worldWalks_ = 0;  // walks running now (WorldWalk)
};

// CWorld::FindObjectByName in every world of the manager: the match only when exactly one world
// had one, null when none or several did.
CEngineObject* FindUniqueObjectByName(const CObjectMgr* manager, const char* name, uint32_t table);
// CWorld::FindObjectByNameInList in every world of the manager, unique as above.
CEngineObject* FindUniqueObjectInList(const CObjectMgr* manager, const char* name, bool inactive);

}  // namespace qv
