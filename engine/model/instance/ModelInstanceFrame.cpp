// The per-frame work of model instances and their asynchronous pose evaluation.
#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/instance/ModelKeyListener.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// pendingJob_ while SubmitJob runs: an engine that finishes the job inside Submit clears it.
constexpr int32_t kSubmitting = -2;

}  // namespace

void CModelInstance::Invalidate() {
  nodeCache_.Invalidate();
  physics_.MarkPoseDirty();
  ++invalidations_;
}

void CModelInstance::InvalidateSubtree(uint32_t /*bone*/) {
  // The cache is evaluated as a whole, so a subtree is as stale as everything.
  Invalidate();
}

void CModelInstance::PreUpdate(uint32_t frameMs, ModelKeyStringCallback keyStringCallback) {
  TakePublishedCompletion();
  if ((!AnimPreUpdateVar().Get() && physicsDriven_ == 0) || frameMs == 0) return;
  // A key-string callback may add or remove trackers (this one included), so the walk goes by id.
  uint8_t ids[kMaxModelTrackers];
  uint32_t count = 0;
  for (AnimationTracker& tracker : trackers_) {
    if (count == kMaxModelTrackers) break;
    ids[count++] = tracker.TrackerId();
  }
  KeyListener listener(this, keyStringCallback);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    AnimationTracker* tracker = FindTracker(ids[i]);
    if (tracker != nullptr && tracker->Update(frameMs, &listener)) changed = true;
    FreeDroppedTrackers(false);
  }
  trackersChanged_ = changed ? 1 : 0;
  if (changed || physicsDriven_ != 0) {
    Invalidate();
    if (AnimEvalDuringPreUpdateVar().Get()) StartPoseJob();
  }
}

void CModelInstance::Update(uint32_t frameMs) {
  TakePublishedCompletion();
  frameMs_ = frameMs;
  if (frameMs == 0 || animating_ == 0) return;
  if (AnimPreUpdateVar().Get() || physicsDriven_ != 0) {
    for (AnimationTracker& tracker : trackers_) {
      if ((tracker.Flags() & AnimationTracker::kRootMovement) == 0 || tracker.Weight() == 0.0f) continue;
      if (tracker.TransitionTime() != AnimationTracker::kNoTransition) continue;
      const AnimationInfo* info = tracker.GetAnimationInfo();
      if (info == nullptr || info->keyCount <= 1) continue;
      RigidTransform motion;
      if ((tracker.Flags() & AnimationTracker::kRootMovementTaken) == 0 &&
          !tracker.GetRootMotion(motion, tracker.RootBone(), tracker.RootTransform())) {
        motion = RigidTransform();
      }
      rootMotion_ = RigidTransform::Compose(motion, rootMotion_);
    }
    if (HasState(kObjectStateClientMade) && owner_ != nullptr) owner_->UpdateAttachments(this);
  }
  StepBodies(frameMs);
  QueueRenderUpdate();
}

void CModelInstance::StepBodies(uint32_t milliseconds) {
  if (trackersChanged_ == 0 || !physics_.HasBodies()) return;
  // The physics evaluates the node cache itself; no job may be writing it meanwhile.
  StopPendingJob();
  if (IsPhysicsAuthority()) {
    if (physics_.IsActive()) {
      physics_.BlendBodiesToPose(milliseconds, InstanceTransform(), nodeCache_, TrackerList());
      return;
    }
  } else if ((engineFlags_ & kEngineFlagServerPhysics) != 0) {
    return;
  }
  if (poseDrivenBodies_ != 0)
    physics_.DriveBodiesToPose(milliseconds, InstanceTransform(), nodeCache_, TrackerList());
}

void CModelInstance::StartPoseJob() {
  TakePublishedCompletion();
  if (!nodeCache_.IsStale() || HasPendingPoseJob() || nodeCache_.BoneCount() == 0) return;
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr) return;
  submitThread_ = std::this_thread::get_id();
  submittedAtInvalidation_ = invalidations_;
  pendingJob_ = AnimationJobHandle{0, kSubmitting};
  AnimationJobHandle handle;
  engine->SubmitJob(&handle, TrackerList(), nodeCache_.Transforms(), nodeCache_.Controllers(), this,
                    nodeCache_.RequestedBytes(), kPoseJobQueuedType, this);
  // Still kSubmitting: the job did not end inside Submit, so it is pending now (unless it got no
  // status slot at all, in which case it never calls back).
  if (pendingJob_.statusIndex == kSubmitting) pendingJob_ = handle;
}

void CModelInstance::OnPoseJobDone(uint8_t status) {
  if (std::this_thread::get_id() == submitThread_) {
    OnPoseJobStatus(status);
    return;
  }
  // A job thread: main-thread state is not ours to touch; the next update finishes the job.
  publishedStatus_.store(status, std::memory_order_release);
}

void CModelInstance::TakePublishedCompletion() {
  const uint8_t status = publishedStatus_.exchange(0, std::memory_order_acq_rel);
  if (status != 0) OnPoseJobStatus(status);
}

void CModelInstance::OnPoseJobStatus(uint8_t status) {
  // Any final status ends the job; only a finished one (5) brings the cache up to date. A failed
  // job leaves the cache stale so the next request evaluates again.
  pendingJob_ = AnimationJobHandle{};
  if (status != kPoseJobDone) return;
  if (submittedAtInvalidation_ == invalidations_) nodeCache_.MarkFresh();
  StepBodies(frameMs_);
  QueueRenderUpdate();
}

void CModelInstance::StopPendingJob() {
  if (HasPendingPoseJob() && pendingJob_.statusIndex != kSubmitting) {
    if (IAnimationEngine* engine = GetAnimationEngine()) {
      // Cancel drops a job that has not run; Wait then returns at once for it, and waits for a
      // job already running on a job thread.
      engine->CancelJob(pendingJob_);
      engine->WaitForJobs(pendingJob_);
    }
    pendingJob_ = AnimationJobHandle{};
  }
  publishedStatus_.store(0, std::memory_order_release);
}

}  // namespace qv
