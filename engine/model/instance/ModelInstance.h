// Model instances: the engine objects of kind 1, a model file placed in a world.
//
// What it is for
// - Shows one CModelFile (one reference held), plays up to 32 animation trackers on the model's
//   animation set (the built-in tracker, id 255, always first and never deleted; the others in
//   ascending id), caches the resulting bone transforms (CModelNodeCache), owns the model's
//   physics bodies (CModelPhysics), and keeps per-instance render strings and a 64-bit set of
//   hidden render pieces. All per-bone, per-body and per-string arrays live in one block per
//   attached model file.
// - On the client it owns a render object (CModelRenderObject, engine/model/render), made when a
//   model is attached to a client-side object; server-side objects make none. Every setter hands
//   its value on to it: the colour setters the whole colour word, the placement setters position,
//   rotation, scale or rigid transform, SetFlags placed, draw flag (engine flag 0x4 inverted) and
//   render mode, and the render scalar, render variant (its shadow level), bounding sphere and
//   the client's render strings. Each frame the renderer's frame start hands the node transforms
//   and hidden pieces of every instance queued for a render update to the render object's pose
//   buffer (SubmitNodeTransforms, ModelRenderUpdates.h).
//
// Who calls it
// - The object manager of each side constructs, pre-updates (PreUpdate, trackers advance and key
//   strings fire), updates (Update: root motion, bodies, render update) and destroys instances.
// - Object set-up attaches the model file (SetModelFile), world save and replication read and
//   write tracker state (trackers replicate server to client), the engine model interface drives
//   the rest.
//
// Pose evaluation
// - Reads (GetBoneTransform, GetSocketTransform, GetNodeTransforms) evaluate synchronously when the
//   cache is stale (an immediate job that must end with status 5). StartPoseJob queues one
//   asynchronous evaluation; at most one is pending. Its completion may come on a job thread: the
//   callback then only publishes the status, and the main thread finishes it (cache fresh, bodies,
//   render update) at its next update or read. A completion on the main thread (the library's
//   engine runs its batch at EndFrame) is finished at once.
// - Every operation that frees or changes what a pending job reads (detaching or replacing the
//   model, destruction, node-controller changes) first cancels the job and waits for it.
//
// Outside input: piece indexes of 64 and above are refused (the set holds 64 bits); node lists of
// more than 256 entries or with an index of 256 and above are refused.
//
// Console variables "Anim.PreUpdate" (1) and "Anim.EvalDuringPreUpdate" (0).
//
// Threads: main thread only, except OnPoseJobDone (any thread; it only publishes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/tracker/AnimationKeyListener.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/model/instance/ModelRenderUpdates.h"
#include "engine/model/nodecache/ModelNodeCache.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

class CConsoleVarBool;
class CHeapString;
class CModelFile;
class CModelInstance;
class CModelRenderObject;
class CPhysicsRigidBody;
struct AnimationInfo;
struct BoneMaskRecord;
struct ObjectCreateParams;

// The body index of a bone that no physics body drives.
inline constexpr uint8_t kNoPhysicsBody = 255;
inline constexpr uint32_t kMaxModelTrackers = 32;
inline constexpr uint32_t kMaxHiddenPieces = 64;
inline constexpr uint32_t kMaxNodeTransforms = 256;
// Change mask: a piece's visibility changed.
inline constexpr uint32_t kChangePieces = 0x100;

// The render object's draw list for engine flags: 1 without 0x200, 2 with 0x200 and 0x2000, 3
// with 0x200 alone.
uint32_t ModelRenderMode(uint32_t engineFlags);

// Called with the instance and the arguments of each key string an animation tracker passes.
using ModelKeyStringCallback = void (*)(CModelInstance* instance, const char* keyString);

// "Anim.PreUpdate" and "Anim.EvalDuringPreUpdate".
CConsoleVarBool& AnimPreUpdateVar();
CConsoleVarBool& AnimEvalDuringPreUpdateVar();

// The process-wide animation-tracker pool (16 per chunk): a constructed tracker, or null.
AnimationTracker* NewAnimationTracker();
// Destroys and returns it; null is ignored.
void DeleteAnimationTracker(AnimationTracker* tracker);
// Trackers taken and not returned.
size_t AnimationTrackersOut();
// Builds the pool again from the current engine memory; no tracker may be out.
void RecreateAnimationTrackerPool();

class CModelInstance : public CEngineObject, private IPoseJobCallback {
  friend void QueueModelRenderUpdate(CModelInstance* instance);
  friend void CancelModelRenderUpdate(CModelInstance* instance);
  friend void SubmitPendingModelRenderUpdates();

 public:
  CModelInstance();
  ~CModelInstance() override;

  // ---- Engine-object operations ----
  void SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void SetColorRGB(uint8_t r, uint8_t g, uint8_t b) override;
  void SetColor32(uint32_t argb) override;
  void SetColorR(uint8_t r) override;
  void SetColorG(uint8_t g) override;
  void SetColorB(uint8_t b) override;
  void SetColorA(uint8_t a) override;
  void SetPosition(const Vec3& position) override;
  void SetRotation(const Quaternion& rotation) override;
  void SetRotationSilent(const Quaternion& rotation) override;
  void SetScale(float scale) override;
  void SetRigidTransform(const RigidTransform& transform) override;
  void SetFlags(uint32_t engineFlags) override;
  // The physics hooks: teleport or drive the bodies, a body moved, the simulation stepped.
  void SnapPhysicsPlacement() override { TeleportBodies(); }
  void DrivePhysicsPlacement(uint32_t milliseconds) override { DriveBodies(milliseconds); }
  void OnBodyTeleported(CPhysicsRigidBody* body) override { OnBodyMoved(body); }
  void OnPhysicsMoved() override { OnPhysicsStepped(); }
  // Save and restore of the physics (world saves).
  void SaveState(IStreamOut* stream) override;
  bool LoadState(IStreamIn* stream) override;

  // ---- Model file ----
  // Attaches the file (replacing any; null only detaches). createData: the object's create
  // parameters for the bodies (null: defaults). Attaching the attached file again while its bodies
  // exist changes nothing. Inside one of the instance's node controllers (the pose being composed
  // still uses the model) both are refused with a console warning and change nothing.
  void SetModelFile(CModelFile* file, const ObjectCreateParams* createData);
  // Detaches and answers the file (its reference is dropped; the caller must not rely on it); null
  // when nothing was detached.
  CModelFile* DetachModelFile();
  CModelFile* GetModelFile() const { return modelFile_; }

  // ---- Per frame ----
  void PreUpdate(uint32_t frameMs, ModelKeyStringCallback keyStringCallback);
  void Update(uint32_t frameMs);

  // ---- Trackers ----
  AnimationTracker* FindTracker(uint32_t id);
  // The existing tracker of the id, or a new one from the pool, bound and inserted in order.
  // Limits (id 255, 32 trackers) are the caller's to check with its own answers; null when the pool
  // is exhausted or 32 trackers (the built-in one counted) exist already.
  AnimationTracker* AddTracker(uint32_t id);
  // Unlinks and returns a tracker (not the built-in one) to the pool; false when absent.
  bool RemoveTracker(uint32_t id);
  void BindTracker(AnimationTracker& tracker);
  // Deletes every tracker with the expired bit set and the local-only bit clear (not 255).
  void RemoveExpiredTrackers();
  // 1 when the tracker is missing or the animation refused, else 0.
  int32_t SetTrackerAnimation(uint32_t id, uint32_t animationHandle, bool crossFade);
  bool SeekTracker(uint32_t milliseconds, uint32_t id, ModelKeyStringCallback callback);
  // Sets bits 0x88 on the tracker with the id (root bone 0); clears bit 0x08 on all others.
  bool SetMainTracker(uint32_t id);
  void ResetRootMotion() { rootMotion_ = RigidTransform(); }
  // World restores give back the saved root motion.
  void SetRootMotion(const RigidTransform& motion) { rootMotion_ = motion; }
  const RigidTransform& GetRootMotion() const { return rootMotion_; }
  uint32_t GetTrackerCount() const { return trackerCount_; }
  AnimationTracker& BuiltInTracker() { return builtInTracker_; }
  // The trackers in list order (the built-in one first).
  const IntrusiveList<AnimationTracker, AnimationTrackerListTag>& Trackers() const { return trackers_; }
  bool TrackersChanged() const { return trackersChanged_ != 0; }

  // ---- Pose and nodes ----
  void Invalidate();
  void InvalidateSubtree(uint32_t bone);
  // Identity (scale 1) and false for a bone out of range or a failed evaluation.
  bool GetBoneTransform(uint32_t bone, ScaledTransform& out, bool worldSpace);
  bool GetSocketTransform(uint32_t socket, ScaledTransform& out, bool worldSpace);
  // Nodes: bones, then sockets. False (nothing written) for more than 256 nodes, a node at or
  // beyond bones + sockets or 256, or a failed evaluation.
  bool GetNodeTransforms(const uint32_t* nodes, ScaledTransform* out, uint32_t count, bool worldSpace);
  bool AddNodeController(uint32_t bone, ModelNodeControllerCallback callback, void* user,
                         int32_t dependencyBone);
  uint32_t RemoveNodeControllers(uint32_t bone, ModelNodeControllerCallback callback, void* user);
  void StartPoseJob();
  bool HasPendingPoseJob() const { return pendingJob_.statusIndex != -1; }
  const CModelNodeCache& NodeCache() const { return nodeCache_; }
  // The pose job listener's operation (status 5 = done).
  void OnPoseJobStatus(uint8_t status);

  // ---- Animation-set queries (0 or null without a set) ----
  uint32_t GetAnimationSet() const { return animationSet_; }
  uint32_t GetAnimationCount() const;
  uint32_t GetAnimationHandle(uint32_t index) const;
  const AnimationInfo* GetAnimationInfo(uint32_t animationHandle) const;
  uint32_t GetLastKeyTime(uint32_t animationHandle) const;
  // Handle 0 names "base"; a zero vector when absent.
  Vec3 GetAnimationExtents(uint32_t animationHandle) const;
  uint32_t GetBoneMaskCount() const;
  const BoneMaskRecord* FindBoneMask(uint32_t maskHash) const;
  uint32_t GetAnimationId(uint32_t animationHandle) const;

  // ---- Pieces ----
  // False for a piece index of 64 or more (or beyond the model's pieces).
  bool SetPieceHidden(uint32_t piece, bool hidden);
  bool IsPieceHidden(uint32_t piece) const;
  uint64_t HiddenPieces() const { return hiddenPieces_; }

  // ---- Render ----
  // Stored and handed to the render object.
  void SetRenderScalar(float scalar);
  float GetRenderScalar() const { return renderScalar_; }
  // When different: stored, reported (change mask 0x40) and handed to the render object (its low
  // two bits are the shadow level).
  void SetRenderVariant(uint16_t variant);
  // The render object (null when the instance has none): renderObject as the model render object
  // it always is for an instance.
  CModelRenderObject* GetModelRenderObject() const;
  // Makes the render object from the instance's state (replacing any) and has it load the model's
  // mesh. Only client-side objects with a model get one; others keep none.
  void CreateRenderObject();
  // The renderer's frame start: requests every bone, evaluates the pose (or takes the physics
  // pose) and hands the render object's pose buffer the node transforms, the bone count and the
  // hidden pieces, then flips it. Nothing without a render object or a model.
  void SubmitNodeTransforms();
  uint16_t GetRenderVariant() const { return renderVariant_; }
  uint32_t GetRenderStringCount() const { return renderStringCount_; }
  bool GetRenderString(uint32_t index, char* buffer, size_t size) const;
  bool SetRenderString(uint32_t index, const char* text);
  // Times QueueModelRenderUpdate was called for this instance since it was made.
  uint32_t RenderUpdatesQueued() const { return renderUpdatesQueued_; }

  // ---- Physics ----
  void SetPhysicsState(int32_t index) { physics_.SetPhysicsState(index); }
  int32_t GetPhysicsState() const { return physics_.GetPhysicsState(); }
  CModelPhysics& Physics() { return physics_; }
  bool IsPhysicsDrivenModel() const { return physicsDriven_ != 0; }
  bool IsPhysicsAuthority() const;
  void UpdatePhysicsMode();
  bool TeleportBodies();
  bool DriveBodies(uint32_t milliseconds);
  void OnBodyMoved(CPhysicsRigidBody* body);
  void OnPhysicsStepped();
  bool PoseDrivenBodies() const { return poseDrivenBodies_ != 0; }
  void SetPoseDrivenBodies(bool on) { poseDrivenBodies_ = on ? 1 : 0; }
  bool IsAnimating() const { return animating_ != 0; }
  void SetAnimating(bool on) { animating_ = on ? 1 : 0; }

  // ---- Skeleton queries ----
  uint32_t GetBoneCount() const { return nodeCache_.BoneCount(); }
  uint32_t GetSocketCount() const;
  uint32_t GetPhysicsBodyCount() const { return physics_.BodyCount(); }
  CPhysicsRigidBody* GetPhysicsBody(uint32_t index) const { return physics_.GetBody(index); }
  // The node (bone or socket) a name hash names; -1 for none.
  int32_t FindBone(uint32_t nameHash) const;
  uint8_t GetPhysicsBodyIndex(int32_t bone) const;

 private:
  class KeyListener;

  void OnPoseJobDone(uint8_t status) override;
  // The trackers as a pose job's list.
  AnimationTrackerList TrackerList();
  // Cancels the pending job, waits for it to end and forgets it (and any published status).
  void StopPendingJob();
  // Finishes a completion a job thread published.
  void TakePublishedCompletion();
  // The body step shared by Update and a finished job; false when the caller should still queue.
  void StepBodies(uint32_t milliseconds);
  void QueueRenderUpdate();
  // True (with a console warning naming the operation) while a node controller of the instance
  // runs.
  bool RefuseModelChangeInControllerCall(const char* operation) const;
  bool EvaluateRequested();
  void DeleteTrackers();
  // Unlinks a tracker (not the built-in one) and gives it back to the pool, or, while it is still
  // reporting a key string from inside its own update or seek, keeps it aside until that ends.
  void DropTracker(AnimationTracker& tracker);
  // Gives back the trackers kept aside whose report has ended (all of them when `all`).
  void FreeDroppedTrackers(bool all);
  RigidTransform InstanceTransform() const;
  void PushColour();
  void SendBoundingSphere();
  // The mesh path of the attached model: its name with the extension "mesh"; false without one.
  bool MeshPath(char* path, size_t size) const;

  CModelFile* modelFile_ = nullptr;
  AnimationTracker builtInTracker_;
  IntrusiveList<AnimationTracker, AnimationTrackerListTag> trackers_;
  uint32_t trackerCount_ = 0;
  // Trackers removed by a key-string callback of their own: off the list, not yet freed.
  IntrusiveList<AnimationTracker, AnimationTrackerListTag> droppedTrackers_;
  uint64_t hiddenPieces_ = 0;
  CHeapString* renderStrings_ = nullptr;
  uint32_t renderStringCount_ = 0;
  CModelNodeCache nodeCache_;
  CModelPhysics physics_;
  uint32_t animationSet_ = 0;
  uint16_t physicsDriven_ = 0;
  uint8_t poseDrivenBodies_ = 1;
  uint8_t animating_ = 1;
  float renderScalar_ = 0.0f;
  uint8_t* instanceBlock_ = nullptr;
  uint8_t trackersChanged_ = 0;
  // The pending evaluation (statusIndex -1: none), and what its completion published from another
  // thread (0: nothing yet).
  AnimationJobHandle pendingJob_;
  std::atomic<uint8_t> publishedStatus_{0};
  std::thread::id submitThread_;
  RigidTransform rootMotion_;
  uint32_t frameMs_ = 0;
  uint16_t renderVariant_ = 0;
  uint32_t renderUpdatesQueued_ = 0;
  // Listed in the pending render updates (ModelRenderUpdates.cpp keeps it).
  bool renderUpdateListed_ = false;
  // Invalidations so far, and their number when the pending job was submitted: a job submitted
  // before the last invalidation does not make the cache fresh.
  uint32_t invalidations_ = 0;
  uint32_t submittedAtInvalidation_ = 0;
  // The list handed to pose jobs and the physics (rebuilt on each use).
  AnimationTracker* trackerPointers_[kMaxModelTrackers] = {};
};

}  // namespace qv
