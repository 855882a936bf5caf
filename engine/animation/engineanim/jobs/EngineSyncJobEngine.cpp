/*
 * Evaluates, blends and applies a pose within the submit call itself. Submit issues a fixed marker
 * handle and runs EvaluatePoseSync, which works in stack buffers from gathered inputs to the
 * listener call. Because nothing outlives the call, there is no list of jobs, and Wait needs only
 * the handle to answer.
 */
#include "engine/animation/engineanim/jobs/EngineSyncJobEngine.h"

#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/engineanim/jobs/PoseApply.h"
#include "engine/animation/engineanim/jobs/PoseBlendInputs.h"
#include "engine/animation/engineanim/jobs/PoseBlendJobs.h"
#include "engine/animation/engineanim/jobs/PoseBlendRules.h"

namespace qv {

EngineSyncJobEngine::EngineSyncJobEngine(IEngineAnimation* animation, IAnimationEngine* engine)
    : AnimationJobEngine(OperationsOnly{}, engine), animation_(animation) {}

IEngineAnimation* EngineSyncJobEngine::Animation() const {
  return animation_;
}

uint8_t EngineSyncJobEngine::Wait(const AnimationJobHandle& handle) {
  return handle.statusIndex == -1 ? kPoseJobFailed : kPoseJobDone;
}

void EngineSyncJobEngine::Submit(AnimationJobHandle* handle, const AnimationTrackerList& trackers,
                                 RigidTransform* pose, const BoneControllerTable* controllers, void* user,
                                 const uint8_t* includeMask, int32_t jobType, IPoseJobCallback* callback) {
  // The handle is final before the listener hears of the job.
  AnimationJobHandle issued{0, static_cast<int32_t>(kSyncJobMarker)};
  if (handle != nullptr) *handle = issued;
  // A false result comes only from the checks ahead of the blending, before the listener could be
  // called, so no listener has seen the handle that is withdrawn here.
  if (!EvaluatePoseSync(trackers, pose, controllers, user, includeMask, jobType, callback) && handle != nullptr) {
    *handle = AnimationJobHandle{};
  }
}

// Starts from the bind pose and blends each tracker over the result of those before it, so the
// tracker order matters. ApplyPose then composes the local pose into the output.
bool EngineSyncJobEngine::EvaluatePoseSync(const AnimationTrackerList& trackers, RigidTransform* pose,
                                           const BoneControllerTable* controllers, void* user,
                                           const uint8_t* includeMask, int32_t jobType,
                                           IPoseJobCallback* callback) {
  IAnimationEngine* engine = Engine();
  IEngineAnimation* animation = Animation();
  if (engine == nullptr || animation == nullptr || pose == nullptr || PoseBlendNestingFull()) return false;
  // Opened after the nesting test, so this evaluation does not count itself, and kept until
  // return, so that controllers and the listener run inside it if they submit again.
  const PoseBlendNestingScope nesting;
  PoseBlendInputs inputs;
  if (GatherPoseBlendInputs(*engine, trackers, &inputs) != PoseBlendRefusal::kNone) return false;
  const uint32_t bones = inputs.boneCount;

  PoseBlendEntry local[kPoseBlendEntries];
  CopyBindPose(*inputs.skeleton, bones, local);
  uint8_t owners[256];
  ComputeBoneOwners(inputs.trackers, inputs.trackerCount, bones, includeMask, owners);

  PoseBlendEntry sample[kPoseBlendEntries];
  uint8_t selected[256] = {};
  for (uint32_t i = 0; i < inputs.trackerCount; ++i) {
    const PoseBlendTracker& tracker = inputs.trackers[i];
    if (tracker.plan == nullptr || SelectTrackerBones(tracker, bones, owners, selected) == 0) continue;
    // Refilled for each tracker: a selected bone that the evaluation leaves unwritten then blends
    // as its bind pose and not as the previous tracker's sample.
    CopyBindPose(*inputs.skeleton, bones, sample);
    // Start and end are the same time, so the range is a single moment.
    animation->EvaluateRange(tracker.plan, tracker.time, tracker.time, selected, sample);
    for (uint32_t bone = 0; bone < bones; ++bone) {
      if (selected[bone] == 0) continue;
      const BoneMaskEntry entry = MaskEntryAt(tracker.mask, tracker.maskEntries, bone);
      // A tracker without a mask passes null instead of an entry, leaving its weight as the only
      // factor given.
      BlendBone(local[bone], sample[bone], tracker.mask != nullptr ? &entry : nullptr, tracker.weight);
    }
  }

  PoseApplyJob apply;
  apply.skeleton = inputs.skeleton;
  apply.boneCount = bones;
  apply.controllers = controllers;
  apply.user = user;
  // The caller's bytes are used directly, with no copy, since the apply step ends before this call
  // returns.
  apply.requested = includeMask;
  apply.pose = local;
  apply.output = pose;
  apply.rootFromPose = jobType == kPoseJobImmediateWithRoot;
  ApplyPose(apply);
  // Told last, when the output is fully written.
  if (callback != nullptr) callback->OnPoseJobDone(kPoseJobDone);
  return true;
}

}  // namespace qv
