/*
 * Splits pose-blend work between a synchronous and an asynchronous engine. The job type decides
 * the route once, at submit; after that the marker in the handle leads a wait back to the engine
 * that took the job. Registration passes one animation engine to the set and to both member
 * engines before either name is published.
 */
#include "engine/animation/engineanim/EngineJobEngineSet.h"

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"

namespace qv {

namespace {

bool IsSyncHandle(const AnimationJobHandle& handle) {
  return static_cast<uint32_t>(handle.statusIndex) == kSyncJobMarker;
}

}  // namespace

EngineJobEngineSet::EngineJobEngineSet(IEngineAnimation* animation)
    : AnimationJobEngine(OperationsOnly{}, nullptr), sync_(animation), async_(animation) {}

// This body runs before the members are destroyed, so the jobs in flight end while both engines
// are still whole.
EngineJobEngineSet::~EngineJobEngineSet() { async_.WaitForAll(); }

uint8_t EngineJobEngineSet::Wait(const AnimationJobHandle& handle) {
  return IsSyncHandle(handle) ? sync_.Wait(handle) : async_.Wait(handle);
}

void EngineJobEngineSet::Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers,
                                RigidTransform* pose, const BoneControllerTable* controllers, void* user,
                                const uint8_t* includeMask, int32_t jobType, IPoseJobCallback* callback) {
  if (jobType == kPoseJobImmediate) {
    sync_.Submit(handle, trackers, pose, controllers, user, includeMask, kPoseJobImmediate, callback);
  } else {
    async_.Submit(handle, trackers, pose, controllers, user, includeMask, jobType, callback);
  }
}

void EngineJobEngineSet::Cancel(const AnimationJobHandle& handle) {
  if (IsSyncHandle(handle)) sync_.Cancel(handle);
  async_.Cancel(handle);
}

uint32_t EngineJobEngineSet::RunBatch() { return async_.RunBatch(); }

void EngineJobEngineSet::Register(IAnimationEngine* engine) {
  // A null engine leaves registration pending, so a later call with a real one still registers;
  // after that success, further calls change nothing.
  if (engine == nullptr || !registrationPending_) return;
  SetEngine(engine);
  sync_.SetEngine(engine);
  async_.SetEngine(engine);
  engine->RegisterJobEngine(kAsyncJobEngineName, this);
  engine->RegisterJobEngine(kSyncJobEngineName, &sync_);
  registrationPending_ = false;
}

}  // namespace qv
