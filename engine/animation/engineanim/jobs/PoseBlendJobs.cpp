/*
 * Folds the sampled trackers of one evaluation into a shared local pose, then turns that pose into
 * output transforms. Each decode-blend record blends over what the earlier records left, so the
 * records must run in tracker order, with the apply-transform record last because it gives up the
 * scratch. Two thread-local counters let code on the same thread ask whether a body is running and
 * how deeply evaluations are nested.
 */
#include "engine/animation/engineanim/jobs/PoseBlendJobs.h"

#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/engineanim/jobs/EngineAsyncJobEngine.h"
#include "engine/animation/engineanim/jobs/PoseApply.h"
#include "engine/animation/engineanim/jobs/PoseBlendRules.h"
#include "engine/animation/skeleton/Skeleton.h"

namespace qv {

namespace {

// A count rather than a flag: if one body runs inside another on this thread, the outer one still
// counts as running after the inner one ends.
thread_local uint32_t tPoseBlendDepth = 0;
thread_local uint32_t tPoseBlendNesting = 0;

struct InJobScope {
  InJobScope() { ++tPoseBlendDepth; }
  ~InJobScope() { --tPoseBlendDepth; }
};

void SetBind(PoseBlendEntry& entry, const BoneRecord& bone) {
  const RigidTransform& bind = bone.localBind;
  entry = PoseBlendEntry{{bind.position.x, bind.position.y, bind.position.z, 0.0f},
                         {bind.rotation.x, bind.rotation.y, bind.rotation.z, bind.rotation.w}};
}

}  // namespace

bool InPoseBlendJob() { return tPoseBlendDepth != 0; }

bool PoseBlendNestingFull() { return tPoseBlendNesting >= kPoseBlendMaxNesting; }
PoseBlendNestingScope::PoseBlendNestingScope() { ++tPoseBlendNesting; }
PoseBlendNestingScope::~PoseBlendNestingScope() { --tPoseBlendNesting; }

void DecodeBlendJob(void* argument) {
  InJobScope scope;
  const DecodeBlendRecord& job = *static_cast<const DecodeBlendRecord*>(argument);
  const PoseBlendTracker& tracker = job.tracker;
  uint8_t selected[256];
  // With nothing selected, for example when later trackers own every bone, the pose stays as the
  // earlier trackers left it.
  if (SelectTrackerBones(tracker, job.boneCount, job.owners, selected) == 0) return;
  if (tracker.mask == nullptr) {
    // The tracker replaces what it selects: a bone its clip has no track for goes back to its bind.
    for (uint32_t bone = 0; bone < job.boneCount; ++bone) {
      if (selected[bone] != 0) SetBind(job.pose[bone], job.bones[bone]);
    }
    job.animation->EvaluateRange(tracker.plan, tracker.time, tracker.time, selected, job.pose);
    return;
  }
  // The sample is kept apart because BlendBone needs the earlier pose and this tracker's result
  // together. Starting from bind means a selected bone without a track blends toward its bind, not
  // toward uninitialised values.
  PoseBlendEntry sample[kPoseBlendEntries];
  for (uint32_t bone = 0; bone < job.boneCount; ++bone) SetBind(sample[bone], job.bones[bone]);
  job.animation->EvaluateRange(tracker.plan, tracker.time, tracker.time, selected, sample);
  for (uint32_t bone = 0; bone < job.boneCount; ++bone) {
    if (selected[bone] == 0) continue;
    const BoneMaskEntry entry = MaskEntryAt(tracker.mask, tracker.maskEntries, bone);
    BlendBone(job.pose[bone], sample[bone], &entry, tracker.weight);
  }
}

void ApplyTransformJob(void* argument) {
  InJobScope scope;
  // The record lives in the scratch this job frees.
  const ApplyTransformRecord job = *static_cast<const ApplyTransformRecord*>(argument);
  const auto cancelled = [&] { return job.scratch->cancelled.load(std::memory_order_acquire); };
  if (!cancelled()) {
    // Lives to the end of this block, so a submit made from the listener also counts as nested.
    PoseBlendNestingScope nesting;
    PoseApplyJob apply;
    apply.skeleton = job.skeleton;
    apply.boneCount = job.boneCount;
    apply.controllers = job.controllers;
    apply.user = job.user;
    apply.context = job.scratch;
    apply.requested = job.requested;
    apply.pose = job.pose;
    apply.output = job.output;
    apply.rootFromPose = job.rootFromPose;
    ApplyPose(apply);
    if (job.listener != nullptr && !cancelled()) job.listener->OnPoseJobDone(kPoseJobDone);
  }
  // Also reached when cancelled, so the scratch goes back either way.
  job.engine->OnJobEnded(job.serial, job.scratch);
}

}  // namespace qv
