/*
 * Collects what a pose-blend job needs from a tracker list: the skeleton, and for each tracker its
 * time, weight, mask and evaluation plan. Scalars are copied, while skeleton, mask entries and
 * plans stay borrowed pointers whose data must outlive their use. CopyBindPose supplies the
 * starting pose that blending works on.
 */
#include "engine/animation/engineanim/jobs/PoseBlendInputs.h"

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/animation/tracker/AnimationTracker.h"

namespace qv {

namespace {

// Prefers the set named by the first tracker; failing that, takes the first set found through any
// tracker's animation record. The first count entries must not be null.
AnimationSet* PosedSet(IAnimationEngine& engine, const AnimationTrackerList& list, uint32_t count) {
  if (count == 0) return nullptr;
  if (AnimationSet* set = engine.GetAnimationSet(list.trackers[0]->SetHandle())) return set;
  for (uint32_t i = 0; i < count; ++i) {
    const QualifiedAnimation* record = engine.FindQualifiedAnimation(list.trackers[i]->Cursor().animationId);
    if (record != nullptr && record->UsingSet() != nullptr) return record->UsingSet();
  }
  return nullptr;
}

}  // namespace

// Clears the inputs first, so a refusal leaves them empty.
PoseBlendRefusal GatherPoseBlendInputs(IAnimationEngine& engine, const AnimationTrackerList& list,
                                       PoseBlendInputs* inputs) {
  *inputs = PoseBlendInputs{};
  // Counting stops at the first null entry: a list of a, b, null, c gives 2, and c is ignored.
  uint32_t count = 0;
  if (list.trackers != nullptr) {
    while (count < list.count && count < kPoseBlendMaxTrackers && list.trackers[count] != nullptr) ++count;
  }
  // With no trackers there is no set, so an empty list ends in the kNoSkeleton refusal.
  const AnimationSet* set = PosedSet(engine, list, count);
  const Skeleton* skeleton = set != nullptr ? set->GetSkeleton() : nullptr;
  if (skeleton == nullptr || skeleton->Bones() == nullptr || skeleton->BoneCount() == 0) {
    return PoseBlendRefusal::kNoSkeleton;
  }
  // Callers index fixed-size per-bone arrays with this count, so larger skeletons are refused
  // before anything is filled.
  if (skeleton->BoneCount() > kPoseBlendMaxBones) return PoseBlendRefusal::kTooManyBones;
  inputs->skeleton = skeleton;
  inputs->boneCount = skeleton->BoneCount();
  inputs->trackerCount = count;

  for (uint32_t i = 0; i < count; ++i) {
    const AnimationTracker& tracker = *list.trackers[i];
    PoseBlendTracker& copy = inputs->trackers[i];
    copy.position = i;
    copy.time = tracker.Time();
    copy.weight = tracker.Weight();
    copy.flags = tracker.Flags();
    copy.rootBone = tracker.RootBone();
    if (tracker.BoneMask() != AnimationTracker::kNoBoneMask) {
      // A negative hash means there is none, so the sign is tested before narrowing to 32 bits. If
      // no mask is found, the tracker stays unmasked.
      const int64_t hash = set->GetMaskHash(tracker.BoneMask());
      const BoneMaskRecord* mask = hash >= 0 ? set->FindMask(static_cast<uint32_t>(hash)) : nullptr;
      if (mask != nullptr && mask->entries != nullptr) {
        copy.mask = mask->entries;
        copy.maskEntries = mask->entryCount;
      }
    }
    const QualifiedAnimation* record = engine.FindQualifiedAnimation(tracker.Cursor().animationId);
    const TrackEvaluationPlan* plan = record != nullptr ? record->Binding(0) : nullptr;
    // A plan with more requests than the skeleton has bones is left out, such as 41 requests for
    // 40 bones. The tracker keeps its slot with a null plan, which the engines skip when blending.
    if (plan != nullptr && plan->requestCount <= inputs->boneCount) copy.plan = plan;
  }
  return PoseBlendRefusal::kNone;
}

// The entries are parent-relative, as ApplyPose expects, and pose needs room for boneCount of
// them. The unused fourth translation lane is set to zero.
void CopyBindPose(const Skeleton& skeleton, uint32_t boneCount, PoseBlendEntry* pose) {
  const BoneRecord* bones = skeleton.Bones();
  for (uint32_t bone = 0; bone < boneCount; ++bone) {
    const RigidTransform& bind = bones[bone].localBind;
    pose[bone] = PoseBlendEntry{{bind.position.x, bind.position.y, bind.position.z, 0.0f},
                                {bind.rotation.x, bind.rotation.y, bind.rotation.z, bind.rotation.w}};
  }
}

}  // namespace qv
