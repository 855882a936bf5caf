// EngineSyncJobEngine: the engine's "Sync" pose-blend job engine. Every job runs at once on the
// caller's thread (EvaluatePoseSync): the trackers' bone tracks are evaluated through the engine
// animation interface (EvaluateRange) and blended by the rules of PoseBlendRules.h into a local
// pose that starts as the bind pose, then the apply step (PoseApply.h) writes the node transforms
// and the listener, when there is one, is told status 5.
//
// Handles: {0, 0xbaadd00d}; wait answers 5 at once, cancel and run batch do nothing. A job that
// cannot run (no skeleton, more than 255 bones, two evaluations of these engines already running
// one inside the other on this thread) writes nothing, calls nobody and gets the handle {0, -1},
// which wait answers with 1. Job type 2 takes the root bone from the pose; any other type
// leaves the root's transform as the caller had it.
//
// Threads: the caller's (the main thread, or a job thread for a job started from a controller).
#pragma once

#include "engine/animation/jobs/AnimationJobEngine.h"

namespace qv {

class IEngineAnimation;

class EngineSyncJobEngine final : public AnimationJobEngine {
 public:
  // animation: the interface that evaluates plans (the registered one when null); engine: the
  // animation engine whose tables the jobs read (the registered one when null).
  explicit EngineSyncJobEngine(IEngineAnimation* animation = nullptr, IAnimationEngine* engine = nullptr);

  uint8_t Wait(const AnimationJobHandle& handle) override;
  void Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
              const BoneControllerTable* controllers, void* user, const uint8_t* includeMask, int32_t jobType,
              IPoseJobCallback* callback) override;
  void Cancel(const AnimationJobHandle& handle) override {}
  uint32_t RunBatch() override { return 0; }

  // The job itself; false (nothing written, nobody called) when it cannot run.
  bool EvaluatePoseSync(const AnimationTrackerList& trackers, RigidTransform* pose,
                        const BoneControllerTable* controllers, void* user, const uint8_t* includeMask,
                        int32_t jobType, IPoseJobCallback* callback);

  void SetAnimation(IEngineAnimation* animation) { animation_ = animation; }
  using AnimationJobEngine::SetEngine;

 private:
  IEngineAnimation* Animation() const;

  IEngineAnimation* animation_;
};

}  // namespace qv
