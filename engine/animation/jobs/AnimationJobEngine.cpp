#include "engine/animation/jobs/AnimationJobEngine.h"

namespace qv {

AnimationJobEngine::AnimationJobEngine(IAnimationEngine* engine) : engine_(engine) {}

AnimationJobEngine::~AnimationJobEngine() = default;

int32_t AnimationJobEngine::IssueStatus() {
  ringPosition_ = (ringPosition_ + 1) % kPoseJobStatusCount;
  statuses_[ringPosition_] = kPoseJobQueued;
  return static_cast<int32_t>(ringPosition_);
}

uint8_t AnimationJobEngine::StatusAt(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= kPoseJobStatusCount) return kPoseJobFailed;
  return statuses_[index];
}

void AnimationJobEngine::SetStatus(int32_t index, uint8_t status) {
  if (index >= 0 && static_cast<uint32_t>(index) < kPoseJobStatusCount) statuses_[index] = status;
}

uint8_t AnimationJobEngine::Wait(const AnimationJobHandle& handle) { return StatusAt(handle.statusIndex); }

// Placeholder until pose evaluation is wired in: every job is issued a status and fails at once
// (no pose is written, no callback is called).
void AnimationJobEngine::Submit(AnimationJobHandle* handle, const AnimationTrackerList& /*trackers*/,
                                RigidTransform* /*pose*/, const BoneControllerTable* /*controllers*/, void* /*user*/,
                                const uint8_t* /*includeMask*/, int32_t /*jobType*/, IPoseJobCallback* /*callback*/) {
  const int32_t index = IssueStatus();
  SetStatus(index, kPoseJobFailed);
  if (handle != nullptr) {
    handle->reserved = 0;
    handle->statusIndex = index;
  }
}

// Placeholder: nothing is ever queued yet, so there is nothing to cancel.
void AnimationJobEngine::Cancel(const AnimationJobHandle& /*handle*/) {}

// Placeholder: nothing is queued yet; the job arrays switch as they will once jobs are.
uint32_t AnimationJobEngine::RunBatch() {
  ToggleArray();
  return ArrayIndex();
}

}  // namespace qv
