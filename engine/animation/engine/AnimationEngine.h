// IAnimationEngine: the skeletal-animation library's central object, registered as
// "IAnimationEngine.Default" (AnimationEngineImpl.h implements it). It owns the animation sets,
// the qualified animations (every animation of every set under one 32-bit id, which is what
// trackers store), the per-frame store of pose layers, the installed animation loader and the
// named job engines that evaluate poses. Sets are named by their handle: ComputeNameHash of the
// set's name (seed 0); the first set of a handle wins.
//
// Threads: the main thread, except for the key-data locks of QualifiedAnimation.
//
// Everyone reaches the engine through GetAnimationEngine().
#pragma once

#include <cstdint>

#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class AnimationSet;
class IAnimationLoader;
class IStreamIn;
class QualifiedAnimation;
class Skeleton;
struct BoneMaskRecord;
struct PoseLayer;

inline constexpr char kAnimationEngineInterfaceName[] = "IAnimationEngine.Default";

// The counts a model file's header gives for its animation-set block, in the stored order. They
// size the set's block; the block's own mask and socket counts may not exceed them.
struct AnimationSetBlockCounts {
  uint32_t nameSize = 0;        // the set name's length + 1
  uint32_t keyCount = 0;        // keys of all animations
  uint32_t animationCount = 0;
  uint32_t boneCount = 0;
  uint32_t unused = 0;
  uint32_t socketCount = 0;
  uint32_t maskCount = 0;
};

// Per-frame pose layers: two arrays of this many, one filled per frame; immediate jobs use a
// fixed area of kFixedPoseLayerCount.
inline constexpr uint32_t kFrameLayerCapacity = 8192;
inline constexpr uint32_t kFixedPoseLayerCount = 64;

class IAnimationEngine : public IBaseInterface {
 public:
  // ---- The engine's operations, in their fixed order ----
  // (GetClassName, from IBaseInterface, answers "IAnimationEngine".)

  // The selected job engine's Wait / Submit / Cancel.
  virtual uint8_t WaitForJobs(const AnimationJobHandle& handle) = 0;
  virtual void SubmitJob(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
                         const BoneControllerTable* controllers, void* user, const uint8_t* includeMask,
                         int32_t jobType, IPoseJobCallback* callback) = 0;
  virtual void CancelJob(const AnimationJobHandle& handle) = 0;
  // Runs the selected job engine's batch, then switches the per-frame layer store to the other
  // array (count 0); answers the new array index. Called while it runs (from a job's callback or
  // controller) it does nothing and answers the current index.
  virtual uint32_t EndFrame() = 0;
  // Detaches the set from its parents (which rebuild without it) and from its children, destroys
  // every qualified animation whose using set or data set has the handle and removes the set's
  // table entry (the set object stays). False when absent.
  virtual bool UnregisterAnimationSet(uint32_t handle) = 0;
  // Attaches child below parent and rebuilds the parent. False when either is absent, when they
  // are the same set, or when the parent is reachable from the child (a cycle).
  virtual bool AttachAnimationSet(uint32_t parent, uint32_t child) = 0;
  virtual const BoneMaskRecord* FindBoneMask(uint32_t set, uint32_t maskHash) = 0;
  virtual const BoneMaskRecord* FindBoneMaskByName(uint32_t set, const char* maskName) = 0;
  virtual const Skeleton* GetSkeleton(uint32_t set) = 0;
  // ComputeNameHash (seed 0); 0 for null.
  virtual uint32_t HashName(const char* name) = 0;
  // The set's info word, 0 when absent.
  virtual uint32_t GetSetInfo(uint32_t set) = 0;
  virtual uint32_t GetSetCount() = 0;
  // A new empty registered set; null for a null or empty name or a handle already registered.
  virtual AnimationSet* CreateAnimationSet(const char* name) = 0;
  // A set read from a model file's set block (bones, scalar, animations, masks, sockets) into one
  // block sized from the counts. Answers the set's handle; 0 without bones, without a loader,
  // when a set of the handle exists, when the counts overflow, or when the block disagrees with
  // them (nothing is kept then).
  virtual uint32_t CreateAnimationSetFromData(IStreamIn& stream, const AnimationSetBlockCounts& counts,
                                              const AnimationStrings& strings, const char* name) = 0;
  // Destroys the set (its destructor unloads it) and frees its memory. False when absent.
  virtual bool DeleteAnimationSet(uint32_t handle) = 0;
  virtual bool HasNoLoader() = 0;
  // Releases the old loader, references the new one.
  virtual void SetLoader(IAnimationLoader* loader) = 0;
  virtual IAnimationLoader* GetLoader() = 0;
  // The set scalar, 0 when absent.
  virtual float GetSetScalar(uint32_t set) = 0;
  virtual AnimationSet* GetAnimationSet(uint32_t handle) = 0;
  // The qualified animation hash(set name, "World_Physics"), else hash(set name, "Base"), else null.
  virtual QualifiedAnimation* GetWorldPhysicsAnimation(uint32_t set) = 0;
  // Always false.
  virtual bool ReservedOp23() = 0;
  // Names the job engine (name and hash) and appends it to the name table.
  virtual void RegisterJobEngine(const char* name, AnimationJobEngine* jobEngine) = 0;
  // Selects the job engine registered under the name (compared ignoring case); false when none.
  // The engine selected until then first ends the jobs it holds (AnimationJobEngine::FinishPendingJobs).
  virtual bool SelectJobEngine(const char* name) = 0;

  // ---- Further operations the library's trackers and job engines use ----

  // The qualified animation of an id, or null.
  virtual QualifiedAnimation* FindQualifiedAnimation(uint32_t id) = 0;
  // count entries of the current frame's layer array, or null when the array lacks room.
  virtual PoseLayer* AllocateFrameLayers(uint32_t count) = 0;
  // The fixed area of kFixedPoseLayerCount layers for immediate jobs.
  virtual PoseLayer* FixedLayers() = 0;
  virtual AnimationJobEngine* SelectedJobEngine() = 0;
};

// The engine as cached by the "IAnimationEngine.Default" holder (null when none is registered).
IAnimationEngine* GetAnimationEngine();

}  // namespace qv
