// The client's world service: the client's object manager, quadtree, class table, main world,
// object array and moved-object list, and the work behind the client's object operations
// (creating and removing client objects, moving them, updating attachments). It is the
// IClientWorld the engine client drives at start-up, every frame and at termination, and what the
// client side services (ClientSideServices.h) reach while it is active.
//
// Lifecycle: ResetWorldLists (the first start-up step) makes the members and attaches the world
// to the client side services; FreeMembers (the last termination step) destroys them and detaches
// it. Between the two, exactly one CClientWorld is active per process.
//
// The kinds' client init and term hooks run at creation and removal: world models bind their
// collision element and body, and the body joins the simulation once the creation has finished.
// Not built yet, so skipped here: replication nodes and client object ids of tracked classes,
// model instances' models, and telling an object's listeners that it exists.
//
// Threads: main thread only, every operation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/client/ClientServices.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv {

class CEngineObject;
class CEngineTimer;
class CObjectMgr;
class CWorld;
class IClientShell;
class IGameInstance;
struct ObjectCreateParams;

// Change flags the moved-object report hands to the side services.
inline constexpr uint32_t kChangeMovedReport = 0x100000;
// One move places at most this many attached objects (UpdateAttachments, depth first); the rest
// of a bigger hierarchy stays where it is. Attachment lists come from the server, and a few levels
// of them can hang most of a world under one object: unbounded, every move record for it would
// place them all.
inline constexpr size_t kMaxAttachmentPlacements = 256;

class CClientWorld final : public IClientWorld, public IAttachmentObjectResolver, private IObjectMover {
 public:
  CClientWorld();
  ~CClientWorld() override;
  CClientWorld(const CClientWorld&) = delete;
  CClientWorld& operator=(const CClientWorld&) = delete;

  // IClientWorld
  void ResetWorldLists() override;
  void BuildQuadTree(float halfSize, uint32_t levels) override;
  void CreateMainWorld(uint32_t kind) override;
  void BuildClassTable(const GameObjectClassDescriptor* classes, uint32_t count) override;
  void UpdateObjectManager() override;
  void ReportMovedObjects() override;
  void ReleaseMainWorld() override;
  void FreeQuadTree() override;
  void DestroyClasses() override;
  void ClearMovedObjects() override;
  void MakeClientCurrentSide() override;
  void FreeMembers() override;
  CClientWorld* AsClientWorld() override { return this; }

  // The members (null / empty outside the lifecycle above).
  CObjectMgr* GetObjectMgr() const { return objectMgr_.get(); }
  CQuadTree& GetQuadTree() { return quadTree_; }
  CObjectClassTable& GetClassTable() { return classes_; }
  CWorld* GetMainWorld() const { return mainWorld_; }

  // The timer whose frame time drives physics placements and the object pass (the game timer).
  void SetFrameTimer(CEngineTimer* timer) { frameTimer_ = timer; }

  // Creating a game object from a create record: null when the record names no class, the
  // instance refuses the record or the object cannot be made.
  CEngineObject* CreateGameObject(const ObjectCreateParams& params);
  // The client's object creation for an instance of a class; 0 and *out on success, 1 when no
  // object could be made (the instance is destroyed). `replicated`: the mirror of a server object,
  // made replicated (state 0x800) and named into the world's name table 1 from the start.
  int32_t CreateObject(IGameInstance* instance, GameObjectClass* objectClass, ObjectCreateParams& params,
                       CEngineObject** out, bool replicated = false);
  // The game's removal request: 60 for null, 1 for a replicated object; an object with a game
  // instance is queued for deletion, others are removed at once unless already queued or being
  // removed.
  int32_t RequestRemoveObject(CEngineObject* object);
  // Removes a client object at once (the side services' removal).
  void RemoveObjectNow(CEngineObject* object);

  // Moves: a change below 0.001 squared distance is skipped unless forced; then the position is
  // set, the physics placement snapped (forced) or driven over the frame time, and the object's
  // attachments updated.
  void SetObjectPosition(CEngineObject* object, const Vec3& position, bool forced);
  // MoveObject through the client's mover: skipped when equal, and without flags bit 0 (which
  // snaps the bodies) also under 0.001 squared distance; the attachments follow.
  void MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags);
  // A scale change: skipped unless it differs by more than 0.01. A model instance's physical
  // size then follows its model times the scale, unless engine flag 0x2 or 0x400 keeps the size
  // the game gave it.
  void SetObjectScale(CEngineObject* object, float scale);
  // Forced rotation: skipped when unchanged; the placement snapped, the attachments updated.
  void SetObjectRotation(CEngineObject* object, const Quaternion& rotation);
  // Position and rotation as one forced placement, when either differs.
  void SetObjectPlacement(CEngineObject* object, const RigidTransform& placement);
  // The placement snapped again where the object is, and its attachments updated.
  void RefreshObjectPosition(CEngineObject* object);
  // The kind's client init hook with a copy of the record (model instances only, else 60).
  int32_t InitObjectFromCreateRecord(CEngineObject* object, const ObjectCreateParams& params);

  // A world (kind 2) for the id, placed at `transform`, with the id's object list spawned: 0 with
  // the world in `world`; 1 (nothing kept) when no object resource for the id is loaded or the
  // list cannot be spawned.
  int32_t CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                      CWorld** world);
  // Queues a world the game created for release (0); 60 for a world not held here and for the
  // main world.
  int32_t ReleaseCreatedWorld(CWorld* world);
  // 60 for null; each attachment's child (by id) takes its world-space transform, depth first.
  // Each object is placed at most once per call (cycles and repeated children are skipped), at
  // most kMaxAttachmentPlacements objects are placed, and a child whose composed placement leaves
  // the world box or is not finite is left where it is.
  int32_t UpdateAttachments(CEngineObject* object);
  // IAttachmentObjectResolver: both ends by object id; 73 when either is gone.
  int32_t GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                               CEngineObject** child) override;
  // The object of a client object index, or null.
  CEngineObject* FindObjectById(uint16_t id) const;

  // The object update pass of the client's objects with the frame timer.
  void UpdateObjects();

  // Client objects now alive (created and not yet removed); for the termination check.
  size_t GetLiveObjectCount() const { return liveObjects_; }
  size_t GetMovedObjectCount() const { return moved_.size(); }

 private:
  // IObjectMover: notices go to the side services; bodies are driven over the frame time.
  void Notify(CEngineObject* object, uint32_t changeMask) override;
  void BeginMove(const ObjectMoveContext& context) override;
  uint32_t GetMoveTime() override;

  void RefreshPlacement(CEngineObject* object, bool forced);
  void NoteMoved(CEngineObject* object);
  // The objects one UpdateAttachments call has placed, the moved one first. Bounded and small, so
  // it lives on the caller's stack and a move allocates nothing; a linear search beats hashing at
  // the sizes real hierarchies have.
  struct PlacedObjects {
    std::array<const CEngineObject*, kMaxAttachmentPlacements + 1> objects;
    size_t count = 0;
    bool Contains(const CEngineObject* object) const;
  };
  // Places the children of `object`, depth first, skipping those already in `placed`.
  void UpdateAttachmentsOf(CEngineObject* object, uint32_t depth, PlacedObjects& placed);

  std::unique_ptr<CObjectMgr> objectMgr_;
  CQuadTree quadTree_;
  CObjectClassTable classes_;
  CWorld* mainWorld_ = nullptr;
  CEngineTimer* frameTimer_ = nullptr;
  std::vector<CEngineObject*> objectsById_;
  std::vector<CEngineObject*> moved_;
  size_t liveObjects_ = 0;
};

}  // namespace qv
