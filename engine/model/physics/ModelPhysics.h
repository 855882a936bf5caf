// Model physics: the rigid bodies and constraints a model file's physics section describes, made
// for one model instance, and the two-way link between them and the animated pose.
//
// What it is for
// - While the instance is animated, bodies follow the pose: teleported (TeleportBodiesToPose),
//   keyframed over a frame (DriveBodiesToPose) or, while active, pulled towards it by the current
//   physics state's per-body follow strengths (BlendBodiesToPose).
// - While the instance is physics-driven (a ragdoll), the pose is read back from the bodies
//   (UpdatePose computes the world-space physics pose, bone by bone from bone 0).
//
// Who calls it
// - Only CModelInstance (engine/model/instance), which embeds one: Bind / Unbind at attach and
//   detach, CreateBodies at attach, Activate / Deactivate when the instance's physics mode changes,
//   the pose operations from its update and its physics hooks, Save / Load from its virtual save
//   and restore. The engine-model interface and replication reach bodies through the instance.
// - Threads: main thread only. The physics kit's own work stays behind the physics layer.
//
// Memory: the three arrays (body pointers, constraint pointers, one pose transform per bone) live
// in the instance's one block; GetBlockSize says how much of it they need, Bind takes them from it.
//
// The physics layer: every body, joint and simulation operation goes through IModelPhysicsLayer
// (ModelPhysicsLayer.h), the engine's physics layer unless a stand-in was installed.
//
// Bodies: body i sits on its bone's model-space bind (placed by the instance transform) composed
// with its offset; bodies of one instance share a system group per group slot (slot & 0x7f, a new
// group of the world for each slot the instance uses), so they never collide with each other.
// They start keyframed, carrying the kinematic flag off bone 0; while active, the physics state
// decides which are dynamic. Constraints join the bodies of their two bones and are made on the
// first activation; a ragdoll joint's lower limits are first lowered to their upper ones where they
// exceed them.
//
// Soft keyframing (BlendBodiesToPose), per body with strength s = follow strength x follow scale:
// nothing below 0.01; a keyframe target (reached after the frame) from 0.99; otherwise the body's
// velocities move by s towards those that would carry its centre of mass and rotation onto the
// target within the frame. A parent blend (from 0.01; above 1 taken as 1) moves the target towards
// where the animated offset to the simulated parent body puts it.
//
// Saved state: every body's record (with its transform) in body order, the follow scale (f32) and
// the state index (s32). Restoring reads and checks the whole of it before anything changes: a
// body record the body refuses, a state index outside -1 .. states - 1 or a follow scale that is
// not finite fail the restore and leave everything as it was.
//
// Console variable "UpdateCharacterRigidBody" (Bool, 0): when 1, new bodies enter the simulation
// at creation, deactivation leaves them in it, and the instance keeps its pose-driven bodies when
// the game module clears its started state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CConsoleVarBool;
class CEngineObject;
class CModelFile;
class CModelNodeCache;
class CPhysicsConstraint;
class CPhysicsRigidBody;
class CPhysicsSimulation;
class IStreamIn;
class IStreamOut;
struct AnimationTrackerList;
struct ObjectCreateParams;

inline constexpr int32_t kNoPhysicsState = -1;
// Strengths below this do nothing; at or above kKeyframeStrength a body is keyframed exactly.
inline constexpr float kMinFollowStrength = 0.01f;
inline constexpr float kKeyframeStrength = 0.99f;
// System-group slots a model's bodies share (a body's slot is taken modulo this).
inline constexpr uint32_t kModelSystemGroupSlots = 128;

// "UpdateCharacterRigidBody".
CConsoleVarBool& UpdateCharacterRigidBodyVar();

class CModelPhysics {
 public:
  CModelPhysics() = default;
  ~CModelPhysics();
  CModelPhysics(const CModelPhysics&) = delete;
  CModelPhysics& operator=(const CModelPhysics&) = delete;

  // Bytes of the instance block the arrays take for this file; 0 without a file.
  static size_t GetBlockSize(const CModelFile* file);
  // Unbinds, then takes the arrays (all null, pose identity) from `block` (GetBlockSize bytes,
  // aligned for pointers); pose dirty.
  void Bind(const CModelFile* file, uint8_t* block);
  // Destroys the bodies, state -1, forgets the arrays and the file.
  void Unbind();

  // Makes one body per physics body of the file in the instance's side's simulation, placed by
  // the instance transform and the bone binds. createData: the object's create parameters (its
  // type byte is the collision layer, 32 read as 5; its engine flag 0x20 makes bodies collide);
  // null takes the defaults. False without a file, instance or simulation, or when a body cannot
  // be made (nothing is kept then). A file without bodies answers true.
  bool CreateBodies(CEngineObject* instance, const RigidTransform& instanceTransform,
                    const ObjectCreateParams* createData);
  // Detaches and releases every body and the constraints, forgets the simulation, inactive.
  void DestroyBodies();

  // Index into the file's physics-state table (-1 none); nothing when unchanged. While active it
  // sets each body dynamic or keyframed by the state's entries (all dynamic for -1). An index
  // outside -1 .. states - 1 changes nothing and answers false.
  bool SetPhysicsState(int32_t index);
  int32_t GetPhysicsState() const { return state_; }
  // Keyframed (kinematic) flags: bodies off bone 0 get it unless follow; false without bodies made.
  bool SetKinematicFlags(bool follow);
  // Puts the bodies (and the constraints, made on first use) in the simulation as a ragdoll.
  // server: prepare each body's replicated update. False without a simulation.
  bool Activate(bool server);
  void Deactivate();

  void MarkPoseDirty() { poseDirty_ = 1; }
  bool IsPoseDirty() const { return poseDirty_ != 0; }
  // Evaluates every bone of the node cache synchronously and computes the world-space physics pose
  // from the bodies (bones without a body keep their animated offset to their parent). False when
  // the evaluation failed.
  bool UpdatePose(CModelNodeCache& nodes, const AnimationTrackerList& trackers,
                  const RigidTransform& instanceTransform);

  // Moves (teleport) or keyframes (over ms) the body of bone 0 to where the instance transform puts
  // it: instance ∘ bone 0's model-space bind ∘ the body's offset, as the bodies are made.
  bool TeleportRootBody(const RigidTransform& instanceTransform);
  bool DriveRootBody(uint32_t milliseconds, const RigidTransform& instanceTransform);
  // The other way: the instance transform that puts bone 0's body at `bodyWorld` (the body's world
  // transform undone by its offset and by bone 0's bind). False when bone 0 has no body.
  bool InstanceFromRootBody(const RigidTransform& bodyWorld, RigidTransform& instanceTransform) const;
  // Evaluates the bodies' bones and teleports or keyframes (over ms; false for 0) every body to
  // the animated pose.
  bool TeleportBodiesToPose(const RigidTransform& instanceTransform, CModelNodeCache& nodes,
                            const AnimationTrackerList& trackers);
  bool DriveBodiesToPose(uint32_t milliseconds, const RigidTransform& instanceTransform, CModelNodeCache& nodes,
                         const AnimationTrackerList& trackers);
  // Pulls active bodies towards the animated pose by the current state's follow strengths x the
  // follow scale. True when the follow scale disables it; false for 0 ms, without a state, bodies
  // or evaluation.
  bool BlendBodiesToPose(uint32_t milliseconds, const RigidTransform& instanceTransform, CModelNodeCache& nodes,
                         const AnimationTrackerList& trackers);

  // Every body's state in body order, then the follow scale (f32) and the state index (s32).
  bool Save(IStreamOut& stream) const;
  // Reads what Save wrote; false (nothing changed) when a body record, the state index, the follow
  // scale or the stream fails.
  bool Load(IStreamIn& stream);
  // The bytes Save writes, and Load reads, for the bodies made now.
  uint32_t SavedStateBytes() const;
  // Whether the next `bytes` bytes of the stream can be a saved state of some model: whole body
  // records the physics layer accepts, a finite follow scale and a state index of none or above.
  // Whether they fit a given model (its bodies and states) shows only at Load.
  static bool CheckSavedState(IStreamIn& stream, uint64_t bytes);

  // ---- Access ----
  const CModelFile* File() const { return file_; }
  CPhysicsSimulation* World() const { return world_; }
  // Bodies made and in a simulation's keeping.
  bool HasBodies() const { return world_ != nullptr && bodyCount_ != 0; }
  uint32_t BodyCount() const { return bodyCount_; }
  // The body of a body index; null when out of range or not made.
  CPhysicsRigidBody* GetBody(uint32_t index) const;
  bool IsActive() const { return active_ != 0; }
  // World-space bone transforms read from the bodies (valid while not dirty); null when unbound.
  const RigidTransform* Pose() const { return pose_; }
  float FollowScale() const { return followScale_; }
  void SetFollowScale(float scale) { followScale_ = scale; }

 private:
  // Bodies dynamic or keyframed by the current state.
  void ApplyMotionTypes();
  // Bone 0's model-space bind composed with its body's offset (bone 0 has a body).
  RigidTransform RootBodyPlacement() const;
  bool MakeConstraints();
  void ReleaseConstraints();
  // Requests the bodies' bones and evaluates them; false when the evaluation fails.
  bool EvaluateBodyBones(CModelNodeCache& nodes, const AnimationTrackerList& trackers);
  // The body of a bone (null for none or not made).
  CPhysicsRigidBody* BodyOfBone(uint32_t bone) const;
  // Bodies that exist (all or none).
  uint32_t MadeBodyCount() const { return world_ != nullptr ? bodyCount_ : 0; }

  const CModelFile* file_ = nullptr;
  CPhysicsSimulation* world_ = nullptr;
  CPhysicsRigidBody** bodies_ = nullptr;
  CPhysicsConstraint** constraints_ = nullptr;
  RigidTransform* pose_ = nullptr;
  uint32_t bodyCount_ = 0;
  uint32_t constraintCount_ = 0;
  uint32_t boneCount_ = 0;
  uint8_t active_ = 0;
  uint8_t poseDirty_ = 1;
  uint8_t constraintsMade_ = 0;
  int32_t state_ = kNoPhysicsState;
  float followScale_ = 1.0f;
};

}  // namespace qv
