// EngineJobEngineSet: the engine's pose-blend job engines and the dispatcher between them, owned by
// the engine animation interface (CEngineAnimationImpl) and registered with the animation engine
// once (Register).
//
// - The set itself is the dispatcher, registered as "Async": job type 1 goes to the synchronous
//   engine, every other type to the asynchronous one (jobs/EngineAsyncJobEngine.h). Wait and
//   Cancel go by the handle's marker: 0xbaadd00d to the synchronous engine, anything else to the
//   asynchronous one. Run batch is the asynchronous engine's (nothing).
// - The synchronous engine (jobs/EngineSyncJobEngine.h) is registered as "Sync" on its own.
// - Registering selects neither: the animation library's "Default" stays selected until someone
//   (the game module) calls SelectJobEngine.
// - WaitForJobs waits until no asynchronous job is in flight; releasing data that jobs read
//   (plans) calls it first.
//
// Threads: main thread (the jobs themselves run on the job threads).
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/jobs/EngineAsyncJobEngine.h"
#include "engine/animation/engineanim/jobs/EngineSyncJobEngine.h"
#include "engine/animation/jobs/AnimationJobEngine.h"

namespace qv {

class IAnimationEngine;
class IEngineAnimation;

inline constexpr char kAsyncJobEngineName[] = "Async";
inline constexpr char kSyncJobEngineName[] = "Sync";

class EngineJobEngineSet final : public AnimationJobEngine {
 public:
  // animation: the interface whose plans the jobs evaluate (the registered one when null).
  explicit EngineJobEngineSet(IEngineAnimation* animation = nullptr);
  // Waits for every asynchronous job in flight.
  ~EngineJobEngineSet() override;

  uint8_t Wait(const AnimationJobHandle& handle) override;
  void Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
              const BoneControllerTable* controllers, void* user, const uint8_t* includeMask, int32_t jobType,
              IPoseJobCallback* callback) override;
  void Cancel(const AnimationJobHandle& handle) override;
  uint32_t RunBatch() override;
  // Waits for every asynchronous job in flight (synchronous ones have ended at their submit).
  void FinishPendingJobs() override { async_.WaitForAll(); }
  // Only while registration is pending (and the engine is not null): registers the dispatcher as
  // "Async" and the synchronous engine as "Sync" with the engine, whose tables the jobs then read.
  void Register(IAnimationEngine* engine);

  bool IsRegistered() const { return !registrationPending_; }
  void WaitForJobs() { async_.WaitForAll(); }
  EngineSyncJobEngine& Sync() { return sync_; }
  EngineAsyncJobEngine& AsyncEngine() { return async_; }

 private:
  bool registrationPending_ = true;
  EngineSyncJobEngine sync_;
  EngineAsyncJobEngine async_;
};

}  // namespace qv
