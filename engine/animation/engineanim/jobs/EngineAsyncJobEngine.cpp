/*
 * Turns one animation submit into a chain of job records that blend into a shared scratch block
 * and finish by writing the caller's transforms. BuildPoseBlendJobs gathers the inputs, fills a
 * scratch block, lists the job in inFlight_ and only then starts the chain. The apply step hands
 * the block back through OnJobEnded, which unlists the job and wakes the waiters. Wait, Cancel and
 * WaitForAll know a job only by its entry in inFlight_. One mutex guards that list, the serial
 * counter and the pool of reusable blocks.
 */
#include "engine/animation/engineanim/jobs/EngineAsyncJobEngine.h"

#include <new>

#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/engineanim/jobs/PoseBlendInputs.h"
#include "engine/animation/engineanim/jobs/PoseBlendJobs.h"
#include "engine/animation/engineanim/jobs/PoseBlendRules.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/job/JobDescriptors.h"
#include "engine/core/job/JobQueue.h"
#include "engine/core/job/JobThreads.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

AnimationJobHandle Refused() { return AnimationJobHandle{}; }

// The block was built by placement new in aligned memory, so the destructor is run by hand before
// the memory goes back; a plain delete would not match the allocation.
void FreeScratch(PoseBlendScratch* scratch) {
  scratch->~PoseBlendScratch();
  EngineFreeAligned(scratch);
}

}  // namespace

// Takes the most recently returned block first and allocates outside the lock when the pool is
// empty. A pooled block still holds its last job's contents, so the caller must reset whatever the
// new job reads.
PoseBlendScratch* EngineAsyncJobEngine::TakeScratch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pool_.empty()) {
      PoseBlendScratch* scratch = pool_.back();
      pool_.pop_back();
      return scratch;
    }
  }
  void* block = EngineAllocAligned(sizeof(PoseBlendScratch), alignof(PoseBlendScratch));
  return block != nullptr ? new (block) PoseBlendScratch : nullptr;
}

// For a block whose job was never listed in inFlight_: it touches no entry and wakes nobody. A
// listed job must go through OnJobEnded instead.
void EngineAsyncJobEngine::ReturnScratch(PoseBlendScratch* scratch) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pool_.size() < kPooledScratch) {
      pool_.push_back(scratch);
      return;
    }
  }
  FreeScratch(scratch);
}

EngineAsyncJobEngine::EngineAsyncJobEngine(IEngineAnimation* animation, IAnimationEngine* engine)
    : AnimationJobEngine(OperationsOnly{}, engine), animation_(animation) {
  InstallDecodeBlendWork(&DecodeBlendJob);
  InstallApplyTransformWork(&ApplyTransformJob);
}

EngineAsyncJobEngine::~EngineAsyncJobEngine() {
  // Running jobs still call OnJobEnded on this object and push blocks into pool_, so the pool can
  // be emptied only after the last one has ended.
  WaitForAll();
  for (PoseBlendScratch* scratch : pool_) FreeScratch(scratch);
  pool_.clear();
}

IEngineAnimation* EngineAsyncJobEngine::Animation() const {
  return animation_;
}

void EngineAsyncJobEngine::Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers,
                                  RigidTransform* pose, const BoneControllerTable* controllers, void* user,
                                  const uint8_t* includeMask, int32_t jobType, IPoseJobCallback* callback) {
  const AnimationJobHandle issued =
      BuildPoseBlendJobs(trackers, pose, controllers, user, includeMask, jobType, callback);
  if (handle != nullptr) *handle = issued;
}

AnimationJobHandle EngineAsyncJobEngine::BuildPoseBlendJobs(const AnimationTrackerList& trackers,
                                                            RigidTransform* pose,
                                                            const BoneControllerTable* controllers, void* user,
                                                            const uint8_t* includeMask, int32_t jobType,
                                                            IPoseJobCallback* callback) {
  IAnimationEngine* engine = Engine();
  IEngineAnimation* animation = Animation();
  // These refusals come before a scratch block is taken, so there is nothing to hand back.
  if (engine == nullptr || animation == nullptr || pose == nullptr || PoseBlendNestingFull())
    return Refused();
  PoseBlendInputs inputs;
  if (GatherPoseBlendInputs(*engine, trackers, &inputs) != PoseBlendRefusal::kNone) return Refused();
  const uint32_t bones = inputs.boneCount;

  PoseBlendScratch* scratch = TakeScratch();
  if (scratch == nullptr) return Refused();
  // A reused block may carry the flag of a cancelled job. Relaxed order is enough here because the
  // block is not in inFlight_ yet, so Cancel cannot reach it.
  scratch->cancelled.store(false, std::memory_order_relaxed);
  scratch->arena.Init(scratch->arenaBytes, sizeof scratch->arenaBytes);
  scratch->boneCount = bones;
  CopyBindPose(*inputs.skeleton, bones, scratch->pose);
  // The caller may change its requested bytes once the submit has returned: the job keeps a copy.
  for (uint32_t bone = 0; bone < bones; ++bone) scratch->requested[bone] = includeMask != nullptr ? includeMask[bone] : 1;
  ComputeBoneOwners(inputs.trackers, inputs.trackerCount, bones, includeMask, scratch->owners);

  // One slot per tracker plus one for the closing apply job.
  JobRecord* chain[kPoseBlendMaxTrackers + 1];
  uint32_t length = 0;
  bool built = true;
  uint8_t selected[256];
  for (uint32_t i = 0; i < inputs.trackerCount && built; ++i) {
    const PoseBlendTracker& tracker = inputs.trackers[i];
    // Skipped trackers leave no gap in the chain: of three trackers with the second lacking a
    // plan, the decode jobs take slots 0 and 1 and the apply job slot 2. The selected bytes serve
    // only this test; the record points at the owner bytes in the scratch, since this stack frame
    // may be gone when the job runs.
    if (tracker.plan == nullptr || SelectTrackerBones(tracker, bones, scratch->owners, selected) == 0) continue;
    auto* record = static_cast<DecodeBlendRecord*>(scratch->arena.Alloc(sizeof(DecodeBlendRecord)));
    if (record == nullptr) {
      built = false;
      break;
    }
    new (record) DecodeBlendRecord{animation, tracker, scratch->owners, inputs.skeleton->Bones(), scratch->pose, bones};
    chain[length] = MakeDecodeBlendJob(scratch->arena, nullptr, record);
    if (chain[length] == nullptr) built = false;
    ++length;
  }
  // Reached with length 0 too: the chain is then the apply job alone, and the output is composed
  // from the bind pose.
  auto* apply = built ? static_cast<ApplyTransformRecord*>(scratch->arena.Alloc(sizeof(ApplyTransformRecord))) : nullptr;
  if (apply == nullptr) {
    // The arena holds 32 trackers' records many times over; this is only for safety's sake.
    ReturnScratch(scratch);
    return Refused();
  }

  AnimationJobHandle issued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Serial 0 is skipped when the counter wraps: after 0xffffffff comes 1.
    if (++lastSerial_ == 0) lastSerial_ = 1;
    issued = AnimationJobHandle{reinterpret_cast<uintptr_t>(scratch), static_cast<int32_t>(kAsyncJobMarker), lastSerial_};
    // Listed before the chain starts, so that a job ending at once on another thread finds its
    // entry to remove.
    inFlight_.push_back(InFlight{lastSerial_, issued.reserved});
  }
  // The record carries the copied requested bytes, or null when the caller gave no mask, which the
  // apply step takes as all bones.
  new (apply) ApplyTransformRecord{inputs.skeleton, controllers, user, includeMask != nullptr ? scratch->requested : nullptr,
                                    scratch->pose, pose, bones, callback, scratch, this, issued.serial,
                                    jobType == kPoseJobImmediateWithRoot};
  chain[length] = MakeApplyTransformJob(scratch->arena, nullptr, apply);
  // The job is listed by now, so it has to be ended and not merely have its block returned; a
  // leftover entry would keep WaitForAll blocked for good.
  if (chain[length] == nullptr) {
    OnJobEnded(issued.serial, scratch);
    return Refused();
  }

  JobQueue* queue = GetGlobalJobQueue();
  // All links are set before the push, because a job thread may start on the first record as soon
  // as it is queued.
  for (uint32_t i = 0; i < length; ++i) SetFollowUp(*chain[i], *chain[i + 1], queue);
  // From inside a job of this engine the chain runs here: a job thread must not wait for its ring.
  if (InPoseBlendJob() || queue == nullptr || !queue->Push(chain[0], 1, kJobRecordSize)) {
    RunJobRecord(chain[0], kJobRecordSize, kJobRecordSize);
  }
  // Returned from the local copy: the job may have ended already, and its scratch may belong to
  // another job.
  return issued;
}

// The serial decides and the scratch address must agree with it. If job 7 used a block that job 9
// now has, a handle for 7 finds nothing rather than job 9. The iterator holds only while the lock
// is held.
std::vector<EngineAsyncJobEngine::InFlight>::iterator EngineAsyncJobEngine::FindInFlight(
    const AnimationJobHandle& handle) {
  for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
    if (it->serial == handle.serial) return it->scratch == handle.reserved ? it : inFlight_.end();
  }
  return inFlight_.end();
}

// Done means no longer listed, so a cancelled job answers the same as a finished one. The
// condition is checked again under the lock at each wakeup, which covers wakeups meant for other
// jobs.
uint8_t EngineAsyncJobEngine::Wait(const AnimationJobHandle& handle) {
  if (handle.statusIndex == -1) return kPoseJobFailed;
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return FindInFlight(handle) == inFlight_.end(); });
  return kPoseJobDone;
}

// Only raises a flag; the entry stays listed until the job ends. A handle whose job has ended
// finds no entry and changes nothing.
void EngineAsyncJobEngine::Cancel(const AnimationJobHandle& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The job's scratch stays its own while its entry is listed (the entry goes under this lock).
  const auto found = FindInFlight(handle);
  if (found != inFlight_.end()) {
    reinterpret_cast<PoseBlendScratch*>(found->scratch)->cancelled.store(true, std::memory_order_release);
  }
}

// Waits for an empty list, not for the jobs present at the call, so a job submitted meanwhile
// prolongs the wait.
void EngineAsyncJobEngine::WaitForAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return inFlight_.empty(); });
}

uint32_t EngineAsyncJobEngine::JobsInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(inFlight_.size());
}

void EngineAsyncJobEngine::OnJobEnded(uint32_t serial, PoseBlendScratch* scratch) {
  bool pooled = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (InFlight& entry : inFlight_) {
      if (entry.serial != serial) continue;
      // The last entry fills the hole, as order does not matter: with serials 7, 8, 9 listed,
      // ending 7 leaves 9, 8.
      entry = inFlight_.back();
      inFlight_.pop_back();
      break;
    }
    if (pool_.size() < kPooledScratch) {
      pool_.push_back(scratch);
      pooled = true;
    }
    // Under the lock: a waiter that then destroys the engine cannot do so while this still uses
    // it. The block is pooled or freed before the job counts as ended.
    if (!pooled) FreeScratch(scratch);
    // Wakes all waiters because they wait for different things: one handle's job in Wait, an empty
    // list in WaitForAll.
    ended_.notify_all();
  }
}

}  // namespace qv
