// IEngineModel: the registered interface through which the game module (and the engine's own
// client and server code) inspects and drives model instances: render pieces, nodes (skeleton
// bones, then sockets), the animations of the instance's animation set, trackers, node
// controllers, physics states, render strings and root motion.
//
// Who calls it
// - Two static implementations are registered at start-up: "IEngineModel.Client" and
//   "IEngineModel.Server" (ZTModelClient.h). Each engine side hands out its own through
//   GetModelInterface. The interface keeps no state: every operation works on the model instance
//   behind the engine object it is given.
// - Threads: the main thread, like the instances themselves.
//
// Handles
// - Node: the name hash of a bone or a socket (ComputeNameHash, seed 0). Animation: the name hash
//   of an animation of the instance's set. Bone mask: the hash of the mask's name. Piece: the
//   piece's index. Tracker: an 8-bit id; 255 is the built-in tracker, never added or removed.
//   kModelNoHandle (-1) stands for "none" wherever a handle is written or read.
//
// Results (EngineModelResult)
// - 0 success; 1 failed, or not a bone / node; 60 an invalid argument, a null object, an object
//   that is not a model instance, or a missing tracker where an operation says so; 61 an index or
//   name not found; 62 a tracker id in use (or 255); 70 value unchanged; 71 the tracker limit (32)
//   reached; 73 no model data (an instance without a model file) or no resolved animation; 86 yes
//   and 87 no for the questions.
// - Unless an operation says otherwise, it answers 60 for a bad object, and every operation that
//   needs the instance's model file answers 73 for an instance that has none.
// - Outputs an operation says it writes "first" are written before any check, so a caller sees
//   the neutral value (-1, 0, identity) whatever the answer.
//
// Change notifications go to the object's owner with the change-mask bits 32 (trackers), 64
// (appearance) and 256 (piece visibility). The server's setters read the current value first and
// skip the write (and the notification, so no replication traffic) when it is unchanged.
//
// Slot 0 is the destructor and slot 1 GetClassName (IBaseInterface); the operations follow in
// their slot order, which must not change: the game module is built against this table.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/model/nodecache/ModelNodeCache.h"

namespace qv {

class CEngineObject;

inline constexpr char kEngineModelClientName[] = "IEngineModel.Client";
inline constexpr char kEngineModelServerName[] = "IEngineModel.Server";

enum EngineModelResult : int32_t {
  kModelOk = 0,
  kModelFailed = 1,
  kModelInvalid = 60,
  kModelNotFound = 61,
  kModelTrackerInUse = 62,
  kModelUnchanged = 70,
  kModelTrackerLimit = 71,
  kModelNoData = 73,
  kModelYes = 86,
  kModelNo = 87,
};

// "No handle" for nodes, animations and masks.
inline constexpr uint32_t kModelNoHandle = 0xFFFFFFFFu;

class IEngineModel : public IBaseInterface {
 public:
  // ---- Pieces (2-7) ----
  virtual EngineModelResult GetPieceCount(CEngineObject* object, uint32_t* count) = 0;  // 2
  // 3: out -1 first; 61 for an index at or beyond the piece count; else the index.
  virtual EngineModelResult GetPiece(CEngineObject* object, uint32_t index, int32_t* piece) = 0;
  // 4: out -1 first; 60 for a null name; 61 when no piece has the name (ignoring case).
  virtual EngineModelResult FindPiece(CEngineObject* object, const char* name, int32_t* piece) = 0;
  // 5: 60 for a null buffer; 61 out of range; the name cut to the buffer.
  virtual EngineModelResult GetPieceName(CEngineObject* object, uint32_t index, char* buffer, uint32_t size) = 0;
  // 6: 61 for a piece below 0, at or beyond the piece count, or at or beyond 64; 70 when the
  // piece already has that state; else sets it and notifies 256.
  virtual EngineModelResult SetPieceHidden(CEngineObject* object, int32_t piece, bool hidden) = 0;
  // 7: the render object's level-of-detail bias.
  virtual EngineModelResult SetRenderScalar(CEngineObject* object, float scalar) = 0;

  // ---- Reserved (8-12): fixed answers, no checks ----
  virtual EngineModelResult Reserved8(CEngineObject* object) = 0;                         // 8: 0
  virtual EngineModelResult ReservedOp9(CEngineObject* object, uint32_t* out) = 0;        // 9: writes 0; 0
  virtual EngineModelResult Reserved10(CEngineObject* object, uint32_t a, uint32_t b) = 0;  // 10: 1
  virtual EngineModelResult ReservedOp11(CEngineObject* object, uint32_t a, uint32_t* out) = 0;  // 11: writes 0; 1
  virtual EngineModelResult ReservedOp12(CEngineObject* object, uint32_t a, uint32_t b, uint32_t c) = 0;  // 12: 1

  // ---- Nodes (13-30) ----
  // 13: the handle of node index i (bones, then sockets); out -1 and 1 beyond the sockets.
  virtual EngineModelResult GetNode(CEngineObject* object, uint32_t node, uint32_t* handle) = 0;
  // 14: out -1 first; 60 for a null name; the name's hash when a bone or socket has it, else 61.
  virtual EngineModelResult FindNode(CEngineObject* object, const char* name, uint32_t* handle) = 0;
  // 15: out -1 first; 61 when the handle is not a bone or the model's bone table names no bone
  // for it; else the handle of the bone the table gives.
  virtual EngineModelResult GetNodeRemap(CEngineObject* object, uint32_t handle, uint32_t* remapped) = 0;
  // 16: 60 for a null buffer; 1 when the handle names neither a bone nor a socket.
  virtual EngineModelResult GetNodeName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) = 0;
  // 17: the handle back when it names a bone or socket; out -1 and 1 otherwise.
  virtual EngineModelResult CheckNode(CEngineObject* object, uint32_t handle, uint32_t* out) = 0;
  // 18: the node's transform (model or world space); identity and 1 when the handle names no node
  // or the pose cannot be evaluated.
  virtual EngineModelResult GetNodeTransform(CEngineObject* object, uint32_t handle, ScaledTransform* out,
                                             bool worldSpace) = 0;
  // 19: count transforms into out; 1 when a handle names no node, for more than 256 handles, or
  // when an evaluation fails.
  virtual EngineModelResult GetNodeTransforms(CEngineObject* object, const uint32_t* handles, ScaledTransform* out,
                                              uint32_t count, bool worldSpace) = 0;
  // 20: the tracker's root sample; 60 missing tracker, 73 unresolved animation, 1 when sampling
  // fails.
  virtual EngineModelResult GetTrackerRootTransform(CEngineObject* object, uint8_t tracker, RigidTransform* out) = 0;
  // 21: the bone's inverse bind; 1 when not a bone.
  virtual EngineModelResult GetNodeInverseBindTransform(CEngineObject* object, uint32_t handle,
                                                        RigidTransform* out) = 0;
  // 22: the body-to-bone offset of the bone's physics body; 1 when not a bone or without a body.
  virtual EngineModelResult GetNodePhysicsTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) = 0;
  virtual EngineModelResult GetRootNode(CEngineObject* object, uint32_t* handle) = 0;  // 23: bone 0
  // 24: the bone's child bones; 0 for anything else; answers 0.
  virtual EngineModelResult GetNodeChildCount(CEngineObject* object, uint32_t handle, uint32_t* count) = 0;
  // 25: the i-th child bone's handle; out -1 and 1 when not a bone, 61 when i is not below the
  // child count.
  virtual EngineModelResult GetNodeChild(CEngineObject* object, uint32_t handle, uint32_t i, uint32_t* child) = 0;
  // 26: the parent bone's handle of a bone or socket (-1 for the root); 1 when neither.
  virtual EngineModelResult GetNodeParent(CEngineObject* object, uint32_t handle, uint32_t* parent) = 0;
  // 27: bones + sockets; 1 without a model.
  virtual EngineModelResult GetNodeCount(CEngineObject* object, uint32_t* count) = 0;
  // 28: the bone's model-space bind; 1 when not a bone.
  virtual EngineModelResult GetNodeBindTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) = 0;
  // 29: 60 for handle -1 or a null callback; 1 when not a bone or the controller cannot be
  // installed (dependency -1: none).
  virtual EngineModelResult AddNodeControl(CEngineObject* object, uint32_t handle, ModelNodeControllerCallback callback,
                                           void* user, int32_t dependencyBone) = 0;
  // 30: 60 for handle -1; 1 when not a bone; removes the bone's controllers with the callback and
  // user data (null user data matches any) and invalidates the pose.
  virtual EngineModelResult RemoveNodeControl(CEngineObject* object, uint32_t handle,
                                              ModelNodeControllerCallback callback, void* user) = 0;
  virtual EngineModelResult ReservedOp31(CEngineObject* object, uint32_t a) = 0;  // 31: 0, no checks

  // ---- Frame and animations (32-39) ----
  // 32: updates the instance by the seconds in whole milliseconds; less than one millisecond,
  // negative, non-finite or 2^32 ms and more change nothing. 0.
  virtual EngineModelResult Update(CEngineObject* object, float seconds) = 0;
  virtual EngineModelResult GetAnimationCount(CEngineObject* object, uint32_t* count) = 0;  // 33
  // 34: out -1 and 61 for an index at or beyond the count.
  virtual EngineModelResult GetAnimation(CEngineObject* object, uint32_t index, uint32_t* handle) = 0;
  // 35: the cross-fade length in ms (0 when absent).
  virtual EngineModelResult GetAnimationTransitionLength(CEngineObject* object, uint32_t handle, uint32_t* ms) = 0;
  // 36: the animation's extent (handle 0: "base"); a zero vector when absent.
  virtual EngineModelResult GetAnimationDims(CEngineObject* object, uint32_t handle, Vec3* out) = 0;
  // 37: out 0 first; the last key's time.
  virtual EngineModelResult GetAnimationEndTime(CEngineObject* object, uint32_t handle, uint32_t* ms) = 0;
  // 38: out 0 first; 60 for handle -1.
  virtual EngineModelResult GetAnimationKeyCount(CEngineObject* object, uint32_t handle, uint32_t* count) = 0;
  // 39: 60 for handle -1; 1 without a set; the id trackers find the animation by.
  virtual EngineModelResult GetAnimationId(CEngineObject* object, uint32_t handle, uint32_t* id) = 0;

  // ---- Sampling (40-48) through a temporary tracker; identity and 60 on failure ----
  // includeRoot: node 0 carries the animation's root movement.
  virtual EngineModelResult SampleNodeAtKey(uint32_t set, uint32_t animation, uint32_t node, uint32_t key,
                                            RigidTransform* out, bool includeRoot) = 0;  // 40
  virtual EngineModelResult SampleNodeAtKeyByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                                    uint32_t key, RigidTransform* out, bool includeRoot) = 0;  // 41
  virtual EngineModelResult SampleNodeAtTime(uint32_t set, uint32_t animation, uint32_t node, uint32_t ms,
                                             RigidTransform* out, bool includeRoot) = 0;  // 42
  virtual EngineModelResult SampleNodeAtTimeByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                                     uint32_t ms, RigidTransform* out, bool includeRoot) = 0;  // 43
  // 44: the first and the last key; both identity and 60 unless both samples succeed.
  virtual EngineModelResult SampleNodeStartEnd(uint32_t set, uint32_t animation, uint32_t node, RigidTransform* first,
                                               RigidTransform* last, bool includeRoot) = 0;
  virtual EngineModelResult SampleNodeStartEndByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                                       RigidTransform* first, RigidTransform* last,
                                                       bool includeRoot) = 0;  // 45
  // 46-48: node 0 with its root movement.
  virtual EngineModelResult SampleRootAtKey(CEngineObject* object, uint32_t animation, uint32_t key,
                                            RigidTransform* out) = 0;
  virtual EngineModelResult SampleRootAtTime(CEngineObject* object, uint32_t animation, uint32_t ms,
                                             RigidTransform* out) = 0;
  virtual EngineModelResult SampleRootStartEnd(CEngineObject* object, uint32_t animation, RigidTransform* first,
                                               RigidTransform* last) = 0;

  // ---- Keys (49-50) ----
  // 49: from fromKey on, the first key with a key string: its index, time and string. False at
  // the end, for a bad object, handle -1 or an animation the set does not have.
  virtual bool FindNextKeyString(CEngineObject* object, uint32_t animation, uint32_t fromKey, uint32_t* key,
                                 uint32_t* ms, const char** string) = 0;
  // 50: the key's time and key string (null for none); false out of range.
  virtual bool GetKey(CEngineObject* object, uint32_t animation, uint32_t key, uint32_t* ms,
                      const char** string) = 0;

  // ---- Trackers (51-76) ----
  // 51: true when the tracker has no resolved animation, is stopped, or (not looping) has passed
  // its last key; false for a missing tracker or a bad object.
  virtual bool IsTrackerDone(CEngineObject* object, uint8_t tracker) = 0;
  // 52: 62 for 255 or an id in use; 71 with 32 trackers; 1 when none can be made. notify: change
  // mask 32; otherwise the tracker stays on this machine (local-only).
  virtual EngineModelResult AddTracker(CEngineObject* object, uint8_t tracker, bool notify) = 0;
  // 53: 60 for 255; 61 when absent.
  virtual EngineModelResult RemoveTracker(CEngineObject* object, uint8_t tracker) = 0;
  // 54: 60 for 255; 61 when absent.
  virtual EngineModelResult GetTrackerWeight(CEngineObject* object, uint8_t tracker, float* weight) = 0;
  // 55: 60 for 255 or a weight that is not finite or outside -1 <= w < 2; 61 when absent; a change
  // below 1e-11 answers 0 without effect.
  virtual EngineModelResult SetTrackerWeight(CEngineObject* object, uint8_t tracker, float weight) = 0;
  // 56: 61 when either is missing; the source's state onto the target.
  virtual EngineModelResult CopyTracker(CEngineObject* object, uint8_t source, uint8_t target) = 0;
  // 57: the name's hash when the set has the animation; else out -1 and 60.
  virtual EngineModelResult FindAnimation(CEngineObject* object, const char* name, uint32_t* handle) = 0;
  // 58: 60 for a null buffer or size 0; 61 when absent.
  virtual EngineModelResult GetAnimationName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) = 0;
  // 59-76: 60 for a missing tracker.
  virtual EngineModelResult GetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t* handle) = 0;
  // 60: 1 when the set refuses the animation; 0 notifies 32. crossFade: blend from the current pose.
  virtual EngineModelResult SetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t handle,
                                                bool crossFade) = 0;
  // 61: 86 while a cross-fade runs, else 87.
  virtual EngineModelResult IsTrackerAnimationPending(CEngineObject* object, uint8_t tracker) = 0;
  virtual EngineModelResult RestartTracker(CEngineObject* object, uint8_t tracker) = 0;               // 62
  virtual EngineModelResult IsTrackerLooping(CEngineObject* object, uint8_t tracker) = 0;             // 63
  virtual EngineModelResult SetTrackerLooping(CEngineObject* object, uint8_t tracker, bool on) = 0;   // 64
  virtual EngineModelResult IsTrackerPlaying(CEngineObject* object, uint8_t tracker) = 0;             // 65
  virtual EngineModelResult SetTrackerPlaying(CEngineObject* object, uint8_t tracker, bool on) = 0;   // 66
  // 67: out 0 first; 73 when the animation is not resolved.
  virtual EngineModelResult GetTrackerKeyEndTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) = 0;
  virtual EngineModelResult GetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) = 0;  // 68
  // 69: moves without key strings.
  virtual EngineModelResult SetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t ms) = 0;
  // 70: moves, handing the key strings passed to the side's key-string callback.
  virtual EngineModelResult SeekTracker(CEngineObject* object, uint8_t tracker, uint32_t ms) = 0;
  // 71: 60 for a non-finite rate; a negative rate is stored as 0.
  virtual EngineModelResult SetTrackerRate(CEngineObject* object, uint8_t tracker, float rate) = 0;
  virtual EngineModelResult GetTrackerRate(CEngineObject* object, uint8_t tracker, float* rate) = 0;  // 72
  virtual EngineModelResult GetMaskCount(CEngineObject* object, uint32_t* count) = 0;                 // 73
  // 74: out -1 first; 60 for a null name; 61 when the set has no mask of that name.
  virtual EngineModelResult FindMask(CEngineObject* object, const char* name, uint32_t* handle) = 0;
  // 75: the tracker's mask handle, -1 for the whole skeleton.
  virtual EngineModelResult GetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t* handle) = 0;
  // 76: 1 when the set has no such mask (-1 selects the whole skeleton).
  virtual EngineModelResult SetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t handle) = 0;

  // ---- Physics states and the rest (77-94) ----
  // 77: out -1 first; 61 when no state has the name (ignoring case).
  virtual EngineModelResult FindPhysicsState(CEngineObject* object, const char* name, int32_t* index) = 0;
  // 78: 61 unless -1 <= index < the state count; notifies 32.
  virtual EngineModelResult SetPhysicsState(CEngineObject* object, int32_t index) = 0;
  virtual EngineModelResult GetPhysicsState(CEngineObject* object, int32_t* index) = 0;  // 79: out -1 first
  virtual EngineModelResult GetPhysicsRootNode(CEngineObject* object, uint32_t* handle) = 0;  // 80
  virtual EngineModelResult InvalidateNodes(CEngineObject* object) = 0;                       // 81
  // 82: 60 when not a bone.
  virtual EngineModelResult InvalidateNode(CEngineObject* object, uint32_t handle) = 0;
  // 83: the owner's moved notification.
  virtual EngineModelResult NotifyOwner(CEngineObject* object) = 0;
  // 84: the buffer emptied first (size > 0), then the model file's name when there is one.
  virtual EngineModelResult GetModelFileName(CEngineObject* object, char* buffer, uint32_t size) = 0;
  // 85-86: client only (the server answers 1): 1 for an index not below the render-string count.
  // Set answers 1 also when there is no render object to hand the string to (it is kept).
  virtual EngineModelResult GetRenderString(CEngineObject* object, uint32_t index, char* buffer, uint32_t size) = 0;
  virtual EngineModelResult SetRenderString(CEngineObject* object, uint32_t index, const char* text) = 0;
  // 87: out identity first; the accumulated root motion.
  virtual EngineModelResult GetRootMotion(CEngineObject* object, RigidTransform* out) = 0;
  virtual EngineModelResult ResetRootMotion(CEngineObject* object) = 0;  // 88
  // 89: the tracker becomes the one whose root movement moves the instance; 61 when absent.
  virtual EngineModelResult SetMainTracker(CEngineObject* object, uint8_t tracker) = 0;
  // 90: 0 when the set has the animation, else 73.
  virtual EngineModelResult HasAnimation(CEngineObject* object, uint32_t handle) = 0;
  // 91: false for a bad object or an absent animation; else true with its delta flag.
  virtual bool IsAnimationDelta(CEngineObject* object, uint32_t handle, bool* delta) = 0;
  // 92: 0 at once while the bodies follow the pose; else they start following it (teleported
  // there) and, for ms not 0, the instance updates by ms and drives them over ms.
  virtual EngineModelResult StartAnimating(CEngineObject* object, uint32_t ms) = 0;
  // 93: the bodies stop following the pose, unless "UpdateCharacterRigidBody" is 1.
  virtual EngineModelResult ClearStarted(CEngineObject* object) = 0;
  virtual EngineModelResult SetAnimationFrozen(CEngineObject* object, bool frozen) = 0;  // 94
};

}  // namespace qv
