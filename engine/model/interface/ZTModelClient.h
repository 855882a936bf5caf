// The two registered implementations of IEngineModel (EngineModel.h states the contract):
// CZTModelClient ("IEngineModel.Client") and CZTModelServer ("IEngineModel.Server"), statically
// constructed and registered by start-up initialisers (ZTModelRegistration.cpp).
//
// One body per operation: the server derives from the client and overrides only what differs.
// - Server: the setters of a tracker's animation, looping, playing, time, rate and mask and the
//   physics-state setter read the current value through the matching getter and answer 0 without
//   a write (and so without a notification) when it already equals the argument. Render strings
//   do not exist there (1).
// - Client: SetTrackerAnimation refuses a missing tracker with 60 and refreshes the object's
//   physical dimensions after a change; render strings are kept and handed to the render object.
// - Seeking hands the key strings passed to the key-string callback both sides give their
//   instances (ModelKeyStrings.h).
//
// Threads: main thread only.
#pragma once

#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/EngineModel.h"

namespace qv {

// Has no data members and so keeps nothing between calls; one object can serve every model
// instance of its side. The operations are virtual, so a method here that calls another by plain
// name would reach the server's override when it runs on a CZTModelServer. SampleNodeAtKeyByHandle
// calls SampleNodeAtKey this way, which the server leaves as it is.
class CZTModelClient : public IEngineModel {
 public:
  // A constexpr constructor lets a static object be initialised at compile time, so it is ready
  // before start-up initialisers run; a member that needs run-time construction would end that.
  constexpr CZTModelClient() = default;

  // Overridden again by the server, so the name tells the two implementations apart through an
  // IEngineModel pointer.
  const char* GetClassName() const override { return "CZTModelClient"; }

  EngineModelResult GetPieceCount(CEngineObject* object, uint32_t* count) override;
  EngineModelResult GetPiece(CEngineObject* object, uint32_t index, int32_t* piece) override;
  EngineModelResult FindPiece(CEngineObject* object, const char* name, int32_t* piece) override;
  EngineModelResult GetPieceName(CEngineObject* object, uint32_t index, char* buffer, uint32_t size) override;
  EngineModelResult SetPieceHidden(CEngineObject* object, int32_t piece, bool hidden) override;
  EngineModelResult SetRenderScalar(CEngineObject* object, float scalar) override;
  EngineModelResult Reserved8(CEngineObject* object) override;
  EngineModelResult ReservedOp9(CEngineObject* object, uint32_t* out) override;
  EngineModelResult Reserved10(CEngineObject* object, uint32_t a, uint32_t b) override;
  EngineModelResult ReservedOp11(CEngineObject* object, uint32_t a, uint32_t* out) override;
  EngineModelResult ReservedOp12(CEngineObject* object, uint32_t a, uint32_t b, uint32_t c) override;

  // Handles are name hashes of bones or sockets, while indices count the bones first and then the
  // sockets. With 20 bones, index 20 is the first socket.
  EngineModelResult GetNode(CEngineObject* object, uint32_t node, uint32_t* handle) override;
  EngineModelResult FindNode(CEngineObject* object, const char* name, uint32_t* handle) override;
  EngineModelResult GetNodeRemap(CEngineObject* object, uint32_t handle, uint32_t* remapped) override;
  EngineModelResult GetNodeName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) override;
  EngineModelResult CheckNode(CEngineObject* object, uint32_t handle, uint32_t* out) override;
  EngineModelResult GetNodeTransform(CEngineObject* object, uint32_t handle, ScaledTransform* out,
                                     bool worldSpace) override;
  EngineModelResult GetNodeTransforms(CEngineObject* object, const uint32_t* handles, ScaledTransform* out,
                                      uint32_t count, bool worldSpace) override;
  EngineModelResult GetTrackerRootTransform(CEngineObject* object, uint8_t tracker, RigidTransform* out) override;
  EngineModelResult GetNodeInverseBindTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) override;
  EngineModelResult GetNodePhysicsTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) override;
  EngineModelResult GetRootNode(CEngineObject* object, uint32_t* handle) override;
  EngineModelResult GetNodeChildCount(CEngineObject* object, uint32_t handle, uint32_t* count) override;
  EngineModelResult GetNodeChild(CEngineObject* object, uint32_t handle, uint32_t i, uint32_t* child) override;
  EngineModelResult GetNodeParent(CEngineObject* object, uint32_t handle, uint32_t* parent) override;
  EngineModelResult GetNodeCount(CEngineObject* object, uint32_t* count) override;
  EngineModelResult GetNodeBindTransform(CEngineObject* object, uint32_t handle, RigidTransform* out) override;
  EngineModelResult AddNodeControl(CEngineObject* object, uint32_t handle, ModelNodeControllerCallback callback,
                                   void* user, int32_t dependencyBone) override;
  EngineModelResult RemoveNodeControl(CEngineObject* object, uint32_t handle, ModelNodeControllerCallback callback,
                                      void* user) override;
  EngineModelResult ReservedOp31(CEngineObject* object, uint32_t a) override;

  // Time too short to count is not saved for the next call: steps of 0.0005 s come to 0.5 ms each
  // and never advance the instance, although the result is kModelOk.
  EngineModelResult Update(CEngineObject* object, float seconds) override;
  EngineModelResult GetAnimationCount(CEngineObject* object, uint32_t* count) override;
  EngineModelResult GetAnimation(CEngineObject* object, uint32_t index, uint32_t* handle) override;
  EngineModelResult GetAnimationTransitionLength(CEngineObject* object, uint32_t handle, uint32_t* ms) override;
  // No object scale is applied here. UpdateModelObjectDims shows the extra step, where an extent
  // of 10 at scale 2 becomes a half extent of 20.
  EngineModelResult GetAnimationDims(CEngineObject* object, uint32_t handle, Vec3* out) override;
  EngineModelResult GetAnimationEndTime(CEngineObject* object, uint32_t handle, uint32_t* ms) override;
  EngineModelResult GetAnimationKeyCount(CEngineObject* object, uint32_t handle, uint32_t* count) override;
  // Depends on the instance's animation set as well as its model: a model with no set gives
  // kModelFailed, and the id is then 0.
  EngineModelResult GetAnimationId(CEngineObject* object, uint32_t handle, uint32_t* id) override;

  // Works without an engine object: set is an animation set handle and node an index, not a
  // handle. A failed sample gives kModelInvalid and a default transform in out.
  EngineModelResult SampleNodeAtKey(uint32_t set, uint32_t animation, uint32_t node, uint32_t key,
                                    RigidTransform* out, bool includeRoot) override;
  // Resolves node as a handle against the object's skeleton, takes the set the instance holds at
  // the time of the call, then continues in SampleNodeAtKey. The handle must name a bone or a
  // socket.
  EngineModelResult SampleNodeAtKeyByHandle(CEngineObject* object, uint32_t animation, uint32_t node, uint32_t key,
                                            RigidTransform* out, bool includeRoot) override;
  EngineModelResult SampleNodeAtTime(uint32_t set, uint32_t animation, uint32_t node, uint32_t ms,
                                     RigidTransform* out, bool includeRoot) override;
  EngineModelResult SampleNodeAtTimeByHandle(CEngineObject* object, uint32_t animation, uint32_t node, uint32_t ms,
                                             RigidTransform* out, bool includeRoot) override;
  // Both transforms are delivered or neither: a failure at either end leaves both at their
  // defaults. first is taken at key 0 and last at the animation's last key. A null pointer is
  // refused before either output is touched.
  EngineModelResult SampleNodeStartEnd(uint32_t set, uint32_t animation, uint32_t node, RigidTransform* first,
                                       RigidTransform* last, bool includeRoot) override;
  // Accepts bone handles only, so a socket handle that SampleNodeAtKeyByHandle takes is refused
  // with kModelInvalid here. If one output is null, the other is still reset.
  EngineModelResult SampleNodeStartEndByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                               RigidTransform* first, RigidTransform* last,
                                               bool includeRoot) override;
  // An instance without a model is refused with kModelNoData while a failed sample gives
  // kModelInvalid, so the two cases can be told apart.
  EngineModelResult SampleRootAtKey(CEngineObject* object, uint32_t animation, uint32_t key,
                                    RigidTransform* out) override;
  EngineModelResult SampleRootAtTime(CEngineObject* object, uint32_t animation, uint32_t ms,
                                     RigidTransform* out) override;
  EngineModelResult SampleRootStartEnd(CEngineObject* object, uint32_t animation, RigidTransform* first,
                                       RigidTransform* last) override;

  // Each output pointer may be null. When false is returned the outputs are not written, so a
  // caller must test the result before using them. The string points into the animation's own
  // table and is not a copy.
  bool FindNextKeyString(CEngineObject* object, uint32_t animation, uint32_t fromKey, uint32_t* key, uint32_t* ms,
                         const char** string) override;
  // Reads one key whether or not it carries a string; a key without one gives true, its time and a
  // null string. A key at or beyond the key count gives false and leaves the outputs unwritten.
  bool GetKey(CEngineObject* object, uint32_t animation, uint32_t key, uint32_t* ms, const char** string) override;

  bool IsTrackerDone(CEngineObject* object, uint8_t tracker) override;
  // Tracker ids are 8 bits wide, so they run from 0 to 255; a wider value is cut down when passed,
  // and 256 would arrive as 0.
  EngineModelResult AddTracker(CEngineObject* object, uint8_t tracker, bool notify) override;
  EngineModelResult RemoveTracker(CEngineObject* object, uint8_t tracker) override;
  EngineModelResult GetTrackerWeight(CEngineObject* object, uint8_t tracker, float* weight) override;
  EngineModelResult SetTrackerWeight(CEngineObject* object, uint8_t tracker, float weight) override;
  EngineModelResult CopyTracker(CEngineObject* object, uint8_t source, uint8_t target) override;
  EngineModelResult FindAnimation(CEngineObject* object, const char* name, uint32_t* handle) override;
  // The buffer becomes an empty string before the model is looked at, so kModelNoData and
  // kModelNotFound both leave it readable; with kModelInvalid it is not written.
  EngineModelResult GetAnimationName(CEngineObject* object, uint32_t handle, char* buffer, uint32_t size) override;
  EngineModelResult GetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t* handle) override;
  EngineModelResult SetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t handle,
                                        bool crossFade) override;
  EngineModelResult IsTrackerAnimationPending(CEngineObject* object, uint8_t tracker) override;
  EngineModelResult RestartTracker(CEngineObject* object, uint8_t tracker) override;
  EngineModelResult IsTrackerLooping(CEngineObject* object, uint8_t tracker) override;
  EngineModelResult SetTrackerLooping(CEngineObject* object, uint8_t tracker, bool on) override;
  EngineModelResult IsTrackerPlaying(CEngineObject* object, uint8_t tracker) override;
  EngineModelResult SetTrackerPlaying(CEngineObject* object, uint8_t tracker, bool on) override;
  EngineModelResult GetTrackerKeyEndTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) override;
  EngineModelResult GetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) override;
  EngineModelResult SetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t ms) override;
  EngineModelResult SeekTracker(CEngineObject* object, uint8_t tracker, uint32_t ms) override;
  EngineModelResult SetTrackerRate(CEngineObject* object, uint8_t tracker, float rate) override;
  EngineModelResult GetTrackerRate(CEngineObject* object, uint8_t tracker, float* rate) override;
  EngineModelResult GetMaskCount(CEngineObject* object, uint32_t* count) override;
  EngineModelResult FindMask(CEngineObject* object, const char* name, uint32_t* handle) override;
  EngineModelResult GetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t* handle) override;
  EngineModelResult SetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t handle) override;

  EngineModelResult FindPhysicsState(CEngineObject* object, const char* name, int32_t* index) override;
  EngineModelResult SetPhysicsState(CEngineObject* object, int32_t index) override;
  EngineModelResult GetPhysicsState(CEngineObject* object, int32_t* index) override;
  EngineModelResult GetPhysicsRootNode(CEngineObject* object, uint32_t* handle) override;
  EngineModelResult InvalidateNodes(CEngineObject* object) override;
  EngineModelResult InvalidateNode(CEngineObject* object, uint32_t handle) override;
  EngineModelResult NotifyOwner(CEngineObject* object) override;
  EngineModelResult GetModelFileName(CEngineObject* object, char* buffer, uint32_t size) override;
  EngineModelResult GetRenderString(CEngineObject* object, uint32_t index, char* buffer, uint32_t size) override;
  EngineModelResult SetRenderString(CEngineObject* object, uint32_t index, const char* text) override;
  EngineModelResult GetRootMotion(CEngineObject* object, RigidTransform* out) override;
  EngineModelResult ResetRootMotion(CEngineObject* object) override;
  EngineModelResult SetMainTracker(CEngineObject* object, uint8_t tracker) override;
  // The result code is the answer: kModelOk for yes, kModelNoData for no, kModelInvalid for an
  // object that is not a model instance. Compare it with kModelOk rather than testing it as a
  // boolean.
  EngineModelResult HasAnimation(CEngineObject* object, uint32_t handle) override;
  // Gives two answers in one call: the return value says whether the animation was found, and
  // delta whether its delta field is non-zero. A false delta means something only when the
  // function returned true.
  bool IsAnimationDelta(CEngineObject* object, uint32_t handle, bool* delta) override;
  EngineModelResult StartAnimating(CEngineObject* object, uint32_t ms) override;
  EngineModelResult ClearStarted(CEngineObject* object) override;
  EngineModelResult SetAnimationFrozen(CEngineObject* object, bool frozen) override;

 protected:
  // SetTrackerAnimation's work on both sides, once the side's own checks are done.
  static EngineModelResult ApplyTrackerAnimation(CModelInstance& instance, uint8_t tracker, uint32_t handle,
                                                 bool crossFade);
};

// Adds no data and replaces only the operations declared here; animation queries, sampling and key
// lookups run the client's bodies. A change to one of those bodies therefore affects both sides,
// while a change to a client setter has to be weighed against its override below.
class CZTModelServer final : public CZTModelClient {
 public:
  constexpr CZTModelServer() = default;

  const char* GetClassName() const override { return "CZTModelServer"; }

  EngineModelResult SetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t handle,
                                        bool crossFade) override;
  EngineModelResult SetTrackerLooping(CEngineObject* object, uint8_t tracker, bool on) override;
  EngineModelResult SetTrackerPlaying(CEngineObject* object, uint8_t tracker, bool on) override;
  EngineModelResult SetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t ms) override;
  EngineModelResult SetTrackerRate(CEngineObject* object, uint8_t tracker, float rate) override;
  EngineModelResult SetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t handle) override;
  EngineModelResult SetPhysicsState(CEngineObject* object, int32_t index) override;
  EngineModelResult GetRenderString(CEngineObject* object, uint32_t index, char* buffer, uint32_t size) override;
  EngineModelResult SetRenderString(CEngineObject* object, uint32_t index, const char* text) override;
};

// The registered implementations.
CZTModelClient& GetClientModelInterface();
// Both accessors return references to statically constructed objects, so there is no null to test
// and nothing for the caller to delete.
CZTModelServer& GetServerModelInterface();

}  // namespace qv
