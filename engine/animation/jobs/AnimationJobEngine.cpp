#include "engine/animation/jobs/AnimationJobEngine.h"

#include <algorithm>
#include <new>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/pose/LayerEvaluation.h"
#include "engine/animation/pose/LayerSelect.h"
#include "engine/animation/pose/PoseCompose.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

constexpr char kCompletionCounterName[] = "Animation";
// The configured number of batch contexts; a batch binds the smaller of this and the contexts had.
constexpr uint32_t kConfiguredContextCount = 128;
// Immediate jobs nest (one started from a bone controller of another) this deep; each level has a
// context and kPoseJobMaxLayers of the engine's fixed layers.
constexpr uint32_t kImmediateLevels = 2;
static_assert(kImmediateLevels * kPoseJobMaxLayers <= kFixedPoseLayerCount);
constexpr uint32_t kContextCount = kPoseJobBatchContexts + kImmediateLevels;  // batch contexts first

// Every batch is prepared on the calling thread, so the compose step always runs inside the batch
// whatever this says; it stays for the console's sake.
CConsoleVarBool g_transformDuringJob("Anim.TransformDuringJob", true,
                                     "if true, execute ApplyTransforms step during Job execution");

bool HasAnyController(const BoneControllerTable* controllers) {
  if (controllers == nullptr) return false;
  for (uint32_t bone = 0; bone < controllers->BoneCount(); ++bone) {
    if (controllers->HasControllers(bone)) return true;
  }
  return false;
}

}  // namespace

AnimationJobEngine::AnimationJobEngine(IAnimationEngine* engine) : engine_(engine) {
  completion_.Init(kCompletionCounterName);
  jobs_ = static_cast<PoseJob*>(MemAlloc(sizeof(PoseJob) * 2 * kPoseJobCapacity));
  if (jobs_ != nullptr) {
    for (uint32_t i = 0; i < 2 * kPoseJobCapacity; ++i) new (&jobs_[i]) PoseJob();
    capacity_ = kPoseJobCapacity;
  }
  void* block = EngineAllocAligned(sizeof(PoseContext) * kContextCount, alignof(PoseContext));
  if (block != nullptr) {
    contexts_ = static_cast<PoseContext*>(block);
    for (uint32_t i = 0; i < kContextCount; ++i) new (&contexts_[i]) PoseContext();
    batchSize_ = std::min(kPoseJobBatchContexts, kConfiguredContextCount);
  }
}

AnimationJobEngine::AnimationJobEngine(OperationsOnly, IAnimationEngine* engine) : engine_(engine) {
  completion_.Init(kCompletionCounterName);
}

AnimationJobEngine::~AnimationJobEngine() {
  if (contexts_ != nullptr) {
    for (uint32_t i = 0; i < kContextCount; ++i) contexts_[i].~PoseContext();
    EngineFreeAligned(contexts_);
    contexts_ = nullptr;
  }
  MemFree(jobs_);
  jobs_ = nullptr;
  capacity_ = 0;
}

IAnimationEngine* AnimationJobEngine::Engine() const { return engine_ != nullptr ? engine_ : GetAnimationEngine(); }

int32_t AnimationJobEngine::IssueStatus() {
  ringPosition_ = (ringPosition_ + 1) % kPoseJobStatusCount;
  statuses_[ringPosition_] = kPoseJobQueued;
  uint32_t& generation = generations_[ringPosition_];
  if (++generation == 0) generation = 1;
  return static_cast<int32_t>(ringPosition_);
}

uint8_t AnimationJobEngine::StatusAt(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= kPoseJobStatusCount) return kPoseJobFailed;
  return statuses_[index];
}

void AnimationJobEngine::SetStatus(int32_t index, uint8_t status) {
  if (index >= 0 && static_cast<uint32_t>(index) < kPoseJobStatusCount) statuses_[index] = status;
}

void AnimationJobEngine::SetJobStatus(const PoseJob& job, uint8_t status) {
  // More than a ring of statuses issued while the job waited hands its slot to a later job, whose
  // status this job must not overwrite.
  if (IsCurrent(AnimationJobHandle{job.reserved, job.statusIndex})) SetStatus(job.statusIndex, status);
}

bool AnimationJobEngine::IsCurrent(const AnimationJobHandle& handle) const {
  if (handle.statusIndex < 0 || static_cast<uint32_t>(handle.statusIndex) >= kPoseJobStatusCount) return false;
  return handle.reserved == 0 || handle.reserved == generations_[handle.statusIndex];
}

uint8_t AnimationJobEngine::Wait(const AnimationJobHandle& handle) {
  // A stale handle's slot now belongs to another job, whose status says nothing of this one.
  if (!IsCurrent(handle)) return kPoseJobFailed;
  return StatusAt(handle.statusIndex);
}

bool AnimationJobEngine::TakesAnyLayer(const AnimationTrackerList& trackers) {
  if (trackers.trackers == nullptr || trackers.count == 0 || trackers.trackers[0] == nullptr) return false;
  const AnimationTracker& first = *trackers.trackers[0];
  return first.TrackerId() == AnimationTracker::kBaseTrackerId || first.BoneMask() != AnimationTracker::kNoBoneMask;
}

uint16_t AnimationJobEngine::BuildLayers(const AnimationTrackerList& trackers, PoseLayer* layers, uint32_t room) {
  if (layers == nullptr || trackers.trackers == nullptr) return 0;
  const uint32_t count = std::min(trackers.count, room);
  uint16_t taken = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const AnimationTracker* tracker = trackers.trackers[i];
    if (tracker == nullptr) break;
    // A layer tracker without a mask would blend nothing; it ends the job's layers.
    if (tracker->TrackerId() != AnimationTracker::kBaseTrackerId && tracker->BoneMask() == AnimationTracker::kNoBoneMask) {
      break;
    }
    const KeyCursor& cursor = tracker->Cursor();
    PoseLayer& layer = layers[taken++];
    layer.previousAnimationId = cursor.previousAnimationId;
    layer.previousKey = cursor.previousKey;
    layer.animationId = cursor.animationId;
    layer.nextKey = cursor.nextKey;
    layer.fraction = cursor.fraction;
    layer.boneMask = tracker->BoneMask();
    layer.rootValue = tracker->RootValue();
    layer.weight = tracker->Weight();
  }
  return taken;
}

void AnimationJobEngine::Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers, RigidTransform* pose,
                                const BoneControllerTable* controllers, void* user, const uint8_t* includeMask,
                                int32_t jobType, IPoseJobCallback* callback) {
  const int32_t index = IssueStatus();
  AnimationJobHandle issued{generations_[index], index};
  IAnimationEngine* engine = Engine();

  PoseJob job;
  job.pose = pose;
  job.controllers = controllers;
  job.includeMask = includeMask;
  job.user = user;
  job.reserved = generations_[index];
  job.statusIndex = index;
  job.callback = callback;

  if (jobType != kPoseJobImmediate && jobType != kPoseJobImmediateWithRoot) {
    if (CurrentJobs() == nullptr || count_ + 1 >= capacity_) {
      issued.statusIndex = -1;
    } else {
      const uint32_t wanted = std::min(trackers.count, kPoseJobMaxLayers);
      // A store too full for the layers leaves the job without any: it fails at EndFrame.
      job.layers = wanted != 0 && engine != nullptr ? engine->AllocateFrameLayers(wanted) : nullptr;
      job.layerCount = BuildLayers(trackers, job.layers, wanted);
      CurrentJobs()[count_++] = job;
    }
  } else {
    job.includeRoot = jobType == kPoseJobImmediateWithRoot ? 1 : 0;
    // A job started from a bone controller of an immediate job runs while that one is still
    // composing: each level of nesting has its own context and its own part of the fixed layers.
    const uint32_t level = immediateDepth_;
    PoseLayer* fixed = engine != nullptr ? engine->FixedLayers() : nullptr;
    if (contexts_ == nullptr || fixed == nullptr || level >= kImmediateLevels) {
      SetStatus(index, kPoseJobFailed);
      if (callback != nullptr && TakesAnyLayer(trackers)) callback->OnPoseJobDone(kPoseJobFailed);
    } else {
      job.layers = fixed + level * kPoseJobMaxLayers;
      job.layerCount = BuildLayers(trackers, job.layers, kPoseJobMaxLayers);
      PoseContext& context = contexts_[kPoseJobBatchContexts + level];
      ++immediateDepth_;
      const bool prepared = PrepareAndEvaluate(context, job);
      const uint8_t status = Finish(context, job, prepared);
      --immediateDepth_;
      Report(job, status);
    }
  }
  if (handle != nullptr) *handle = issued;
}

void AnimationJobEngine::Cancel(const AnimationJobHandle& handle) {
  if (!IsCurrent(handle)) return;
  // A job of the running batch that has not begun is as good as queued: it is cancelled too.
  if (CancelIn(CurrentJobs(), 0, count_, handle)) return;
  if (CancelIn(running_, runningNext_, runningCount_, handle)) return;
  // The batch job composing now, cancelled from one of its bone controllers (its owner going
  // away, say): it stops composing as the controller returns and calls nobody back.
  if (composing_ != nullptr && CancelIn(composing_, 0, 1, handle)) composingContext_->cancelled = 1;
}

bool AnimationJobEngine::CancelIn(PoseJob* jobs, uint32_t begin, uint32_t end, const AnimationJobHandle& handle) {
  for (uint32_t i = begin; jobs != nullptr && i < end; ++i) {
    PoseJob& job = jobs[i];
    if (job.statusIndex != handle.statusIndex || (handle.reserved != 0 && job.reserved != handle.reserved)) continue;
    // An unchecked handle (reserved word 0) names the slot's current job, which this one is not.
    if (!IsCurrent(AnimationJobHandle{job.reserved, job.statusIndex})) continue;
    SetStatus(job.statusIndex, kPoseJobCancelled);
    // The owner may free these once it has cancelled: nothing of the job is read again.
    job.layerCount = 0;
    job.callback = nullptr;
    job.statusIndex = -1;
    job.pose = nullptr;
    job.controllers = nullptr;
    job.includeMask = nullptr;
    job.user = nullptr;
    return true;
  }
  return false;
}

bool AnimationJobEngine::PrepareAndEvaluate(PoseContext& context, const PoseJob& job) {
  context.Reset();
  context.job = &job;
  IAnimationEngine* engine = Engine();
  const uint32_t layerCount = std::min<uint32_t>(job.layerCount, kPoseMaxLayers);
  if (engine == nullptr || layerCount == 0 || job.layers == nullptr) return false;
  QualifiedAnimation* base = engine->FindQualifiedAnimation(job.layers[0].animationId);
  AnimationSet* set = base != nullptr ? base->UsingSet() : nullptr;
  const Skeleton* skeleton = set != nullptr ? set->GetSkeleton() : nullptr;
  if (skeleton == nullptr || skeleton->Bones() == nullptr) return false;
  context.baseSet = set;
  context.baseAnimation = base;
  context.includeRoot = job.includeRoot;
  context.runControllers = HasAnyController(job.controllers) ? 1 : 0;

  // The using skeleton first of all, so that every request has its bind pose whatever else fits.
  const uint8_t usingBones =
      context.RegisterBlock(skeleton->Bones(), skeleton->BoneCount() * static_cast<uint32_t>(sizeof(BoneRecord)));
  for (uint32_t n = 0; n < layerCount; ++n) {
    for (KeyRequest& request : context.requests[n]) {
      request.usingBones = usingBones;
      request.usingBoneCount = skeleton->BoneCount();
    }
  }
  if (!context.ComputeOrder(*skeleton, job.controllers, job.includeMask)) return false;

  for (uint32_t n = 1; n < layerCount; ++n) {
    const int64_t maskHash = set->GetMaskHash(job.layers[n].boneMask);
    const BoneMaskRecord* mask = maskHash >= 0 ? set->FindMask(static_cast<uint32_t>(maskHash)) : nullptr;
    if (mask == nullptr || mask->entries == nullptr) continue;
    context.maskSlot[n] =
        context.RegisterBlock(mask->entries, mask->entryCount * static_cast<uint32_t>(sizeof(BoneMaskEntry)));
    context.additive[n] = mask->additive;
  }
  BuildOverrideTable(context, job.layers, layerCount);

  for (uint32_t n = 0; n < layerCount; ++n) {
    // A layer without a registered mask contributes nothing: its keys are not needed.
    if (n != 0 && context.maskSlot[n] == kNoSlot) continue;
    LocateLayerKeys(*engine, job.layers[n], context, context.requests[n][kNextKeyRequest],
                    context.requests[n][kPreviousKeyRequest]);
  }
  context.success = 1;
  EvaluateLayers(context, job.layers, layerCount);
  return true;
}

uint8_t AnimationJobEngine::Finish(PoseContext& context, const PoseJob& job, bool prepared) {
  if (prepared && job.pose != nullptr) {
    const Skeleton* skeleton = context.baseSet->GetSkeleton();
    const uint32_t boneCount = std::min<uint32_t>(skeleton->BoneCount(), kPoseMaxBones);
    if (context.runControllers != 0) {
      ComposePoseWithControllers(context, *job.controllers, *skeleton, job.user, job.pose, boneCount);
    } else {
      ComposePose(context, job.pose, boneCount);
    }
  }
  // A job cancelled while composing has its status (6) already, and no longer owns the slot.
  const uint8_t status = context.cancelled != 0 ? kPoseJobCancelled : prepared ? kPoseJobDone : kPoseJobFailed;
  SetJobStatus(job, status);
  ReleaseKeyRequests(context);
  context.job = nullptr;
  return status;
}

void AnimationJobEngine::Report(const PoseJob& job, uint8_t status) {
  if (job.callback != nullptr && job.layerCount != 0) job.callback->OnPoseJobDone(status);
}

uint32_t AnimationJobEngine::RunBatch() {
  // Called again from a callback or controller of the batch (an EndFrame there): the frame ends
  // once, from the outside, and the jobs queued meanwhile wait for the next one.
  if (running_ != nullptr) return ArrayIndex();
  completion_.Clear();
  (void)g_transformDuringJob.Get();
  PoseJob* jobs = CurrentJobs();
  const uint32_t count = count_;
  // Switch first: a callback that queues a job queues it for the next frame, not into this batch.
  count_ = 0;
  ToggleArray();
  if (jobs == nullptr) return ArrayIndex();
  // Each job is finished, its callback included, before the next one is prepared: a callback may
  // delete a set, and a job prepared before that would go on to read the freed skeleton, blocks
  // and records. Prepared in turn, a later job of that set finds its animation gone and fails.
  running_ = jobs;
  runningCount_ = count;
  for (uint32_t i = 0; i < count; ++i) {
    runningNext_ = i + 1;  // job i has begun: Cancel reaches it only while it composes
    if (contexts_ == nullptr) {
      SetJobStatus(jobs[i], kPoseJobFailed);
      Report(jobs[i], kPoseJobFailed);
      continue;
    }
    PoseContext& context = contexts_[i % batchSize_];
    const bool prepared = PrepareAndEvaluate(context, jobs[i]);
    composing_ = &jobs[i];
    composingContext_ = &context;
    const uint8_t status = Finish(context, jobs[i], prepared);
    composing_ = nullptr;
    composingContext_ = nullptr;
    Report(jobs[i], status);
  }
  running_ = nullptr;
  runningCount_ = runningNext_ = 0;
  return ArrayIndex();
}

}  // namespace qv
