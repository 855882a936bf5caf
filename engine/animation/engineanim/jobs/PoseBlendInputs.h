// What a pose-blend job takes from its caller at submit: the skeleton it poses and a copy of each
// tracker's fields (its animation's plan, its mask, time, weight, flags and root bone), so that the
// caller may change or delete its trackers once the submit has returned.
//
// - Skeleton and masks: the animation set of the first tracker (its set handle), else the using set
//   of the first tracker whose animation resolves.
// - A tracker's plan: binding 0 (the bones' tracks) of the qualified animation of the tracker's
//   animation id, found in the engine's sorted id table; none when the id does not resolve, or when
//   the plan names more bones than the skeleton has (it was made for another skeleton).
// - A tracker's mask: the set's mask record at the tracker's mask index; none for index -1 or a
//   mask the set does not have.
//
// Threads: the submitting thread (the main thread); it reads the engine's tables.
#pragma once

#include <cstdint>

#include "engine/animation/engineanim/jobs/PoseBlendTypes.h"

namespace qv {

class IAnimationEngine;
class Skeleton;
struct AnimationTrackerList;

struct PoseBlendInputs {
  const Skeleton* skeleton = nullptr;
  uint32_t boneCount = 0;
  PoseBlendTracker trackers[kPoseBlendMaxTrackers];
  uint32_t trackerCount = 0;
};

enum class PoseBlendRefusal { kNone, kNoSkeleton, kTooManyBones };

// Fills `inputs`; kNone when the job can run.
PoseBlendRefusal GatherPoseBlendInputs(IAnimationEngine& engine, const AnimationTrackerList& list,
                                       PoseBlendInputs* inputs);

// Every bone's local bind into pose[0 .. boneCount).
void CopyBindPose(const Skeleton& skeleton, uint32_t boneCount, PoseBlendEntry* pose);

}  // namespace qv
