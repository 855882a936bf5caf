// EngineAsyncJobEngine: the engine's "Async" pose-blend job engine. A submit (BuildPoseBlendJobs)
// copies what it needs of the trackers, makes one scratch block (PoseBlendJobs.h) holding the bind
// pose and the owner bytes, builds in its arena a chain of decode-blend jobs (one per tracker that
// has a plan and selects a bone) ending in an apply-transform job, and pushes the chain's first job
// to the global job queue; the job threads blend, write the output transforms and tell the
// listener status 5 from there.
//
// Handles: {scratch, 0xfee1dead, serial}. A job that cannot run (no skeleton, more than 255 bones,
// no memory) writes nothing, calls nobody and gets {0, -1}; wait answers it with 1.
// - Wait blocks until the job has ended (its output written, its listener told, its scratch
//   handed back), then answers 5; a handle of a job that has ended answers 5 at once.
// - Cancel marks a job that has not ended: its apply step then writes nothing and tells nobody.
//   The caller still waits before it frees what the job reads (the output, the requested bytes
//   the job copied at submit aside, the controller table, the listener).
// - The serial tells a job from a later one that got the same scratch address.
// - WaitForAll blocks until no job is in flight: whoever frees data that jobs may read (plans)
//   calls it first. Animation data needs no wait: jobs read it under the data table's lock, and a
//   plan of replaced data evaluates nothing.
// - Scratch blocks come back to the engine when their job ends; it keeps up to kPooledScratch of
//   them for the next jobs (sparing the allocator a 74 KB block per job) and frees the rest.
// - Job type 2 takes the root bone from the pose; any other type leaves the root's transform as
//   the caller had it.
// - A job submitted from inside a job of this engine (a node controller), or when there is no job
//   queue or it is full, runs at once on the submitting thread. One submitted while two
//   evaluations of these engines run one inside the other on this thread is refused
//   (PoseBlendJobs.h, kPoseBlendMaxNesting).
//
// Threads: Submit, Cancel, Wait and WaitForAll on the main thread (Wait also from any thread that
// is not a job thread); the jobs on the job threads. Destruction waits for every job in flight.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/animation/jobs/AnimationJobEngine.h"

namespace qv {

class IEngineAnimation;

struct PoseBlendScratch;

class EngineAsyncJobEngine final : public AnimationJobEngine {
 public:
  static constexpr uint32_t kPooledScratch = 32;

  explicit EngineAsyncJobEngine(IEngineAnimation* animation = nullptr, IAnimationEngine* engine = nullptr);
  ~EngineAsyncJobEngine() override;

  uint8_t Wait(const AnimationJobHandle& handle) override;
  void Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
              const BoneControllerTable* controllers, void* user, const uint8_t* includeMask, int32_t jobType,
              IPoseJobCallback* callback) override;
  void Cancel(const AnimationJobHandle& handle) override;
  uint32_t RunBatch() override { return 0; }

  // The submit itself: the handle of the job, or {0, -1} when it cannot run.
  AnimationJobHandle BuildPoseBlendJobs(const AnimationTrackerList& trackers, RigidTransform* pose,
                                        const BoneControllerTable* controllers, void* user,
                                        const uint8_t* includeMask, int32_t jobType, IPoseJobCallback* callback);

  void WaitForAll();
  uint32_t JobsInFlight() const;

  void SetAnimation(IEngineAnimation* animation) { animation_ = animation; }
  using AnimationJobEngine::SetEngine;

  // ---- For the apply-transform job ----
  // The job has ended (its scratch comes back): waiters wake.
  void OnJobEnded(uint32_t serial, PoseBlendScratch* scratch);

 private:
  struct InFlight {
    uint32_t serial = 0;
    uintptr_t scratch = 0;
  };

  IEngineAnimation* Animation() const;
  // A scratch block from the pool or the allocator (null when none is had), and back.
  PoseBlendScratch* TakeScratch();
  void ReturnScratch(PoseBlendScratch* scratch);

  IEngineAnimation* animation_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  // The jobs in flight, in no order (a few hundred at most: searched by walking).
  std::vector<InFlight> inFlight_;
  // The entry of the handle's job, or inFlight_.end(); under the lock.
  std::vector<InFlight>::iterator FindInFlight(const AnimationJobHandle& handle);
  uint32_t lastSerial_ = 0;
  std::vector<PoseBlendScratch*> pool_;
};

}  // namespace qv
