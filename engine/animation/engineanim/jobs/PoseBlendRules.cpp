/*
 * Decides, bone by bone, how the trackers of a job combine. Ownership is worked out first over the
 * whole list; selection then compares each tracker's position with the owner bytes, so that bones
 * a later tracker replaces are not sampled for nothing. Each selected sample is finally blended
 * into the pose. No state is kept here: the caller's arrays carry the results from one step to the
 * next.
 */
#include "engine/animation/engineanim/jobs/PoseBlendRules.h"

#include <cmath>
#include <cstring>

#include "engine/animation/pose/PoseLanes.h"

namespace qv {

namespace {

constexpr uint32_t kOwnerBytes = 256;
constexpr float kSlerpLinearCosine = 0.99999f;

bool IsFullWeight(float w) { return std::fabs(w - 1.0f) <= kWeightEpsilon; }
bool IsZeroWeight(float w) { return std::fabs(w) <= kWeightEpsilon; }

}  // namespace

BoneMaskEntry MaskEntryAt(const BoneMaskEntry* mask, uint32_t entries, uint32_t bone) {
  if (mask != nullptr && bone < entries) return mask[bone];
  return BoneMaskEntry{kMaskSkipWeighted | kMaskSkipUnweighted, 0.0f};
}

void ComputeBoneOwners(const PoseBlendTracker* trackers, uint32_t count, uint32_t boneCount,
                       const uint8_t* requested, uint8_t* owners) {
  std::memset(owners, 0, kOwnerBytes);
  if (boneCount > kOwnerBytes) boneCount = kOwnerBytes;
  // Later trackers overwrite earlier claims, so the highest position wins: if full-weight trackers
  // 1 and 3 both claim a bone, its byte ends as 3 and trackers 0 to 2 skip it.
  for (uint32_t r = 1; r < count; ++r) {
    const PoseBlendTracker& tracker = trackers[r];
    if (!IsFullWeight(tracker.weight)) continue;
    if (tracker.mask != nullptr) {
      for (uint32_t bone = 0; bone < boneCount; ++bone) {
        const uint32_t flags = MaskEntryAt(tracker.mask, tracker.maskEntries, bone).flags & 0xff;
        if ((flags & kMaskReplaceWhenFull) != 0) owners[bone] = static_cast<uint8_t>(r);
      }
    }
    const bool mainTracker = (tracker.flags & 0x08) != 0;
    if (mainTracker && tracker.rootBone >= 0 && tracker.rootBone < static_cast<int32_t>(kOwnerBytes)) {
      owners[tracker.rootBone] = static_cast<uint8_t>(r);
    }
  }
  if (requested == nullptr) return;
  // Must come after the claims above, so that a claimed bone that was not requested is still left
  // out.
  for (uint32_t bone = 0; bone < boneCount; ++bone) {
    if (requested[bone] == 0) owners[bone] = kBoneNotRequested;
  }
}

uint32_t SelectTrackerBones(const PoseBlendTracker& tracker, uint32_t boneCount, const uint8_t* owners,
                            uint8_t* selected) {
  const bool zero = IsZeroWeight(tracker.weight);
  uint32_t count = 0;
  for (uint32_t bone = 0; bone < boneCount; ++bone) {
    // Strictly less: the owner itself passes, and so do later trackers, which blend on top of it.
    bool skip = tracker.position < owners[bone];
    if (!skip && tracker.mask != nullptr) {
      const uint32_t flags = MaskEntryAt(tracker.mask, tracker.maskEntries, bone).flags & 0xff;
      // At zero weight a plain blend would move nothing, whereas BlendBone adds or replaces a
      // position whatever the weight, so such entries stay selected.
      const uint32_t keepAtZero = kMaskAdditive | kMaskReplacePosition | kMaskReplaceWhenFull;
      if (zero && (flags & keepAtZero) == 0) skip = true;
      const uint32_t excluded = zero ? (kMaskSkipWeighted | kMaskSkipUnweighted) : kMaskSkipWeighted;
      if ((flags & excluded) != 0) skip = true;
    }
    selected[bone] = skip ? 0 : 1;
    if (!skip) ++count;
  }
  return count;
}

void SlerpRotation(const float* a, const float* b, float t, float* out) {
  float to[4] = {b[0], b[1], b[2], b[3]};
  float cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // A quaternion and its negation are the same rotation; flipping the copy takes the shorter arc
  // and leaves b untouched.
  if (cosine < 0.0f) {
    cosine = -cosine;
    for (float& c : to) c = -c;
  }
  float wa = 1.0f - t;
  float wb = t;
  // Near cosine 1 the sine nears zero and its inverse grows without bound, so the plain weights
  // stay. For cosine 0 and t 0.5, both weights become about 0.707.
  if (cosine < kSlerpLinearCosine) {
    const float angle = std::acos(cosine);
    const float inverseSine = 1.0f / std::sin(angle);
    wa = std::sin((1.0f - t) * angle) * inverseSine;
    wb = std::sin(t * angle) * inverseSine;
  }
  for (int i = 0; i < 4; ++i) out[i] = a[i] * wa + to[i] * wb;
}

void BlendBone(PoseBlendEntry& pose, const PoseBlendEntry& sample, const BoneMaskEntry* mask, float weight) {
  if (mask == nullptr) {
    pose = sample;
    return;
  }
  const uint32_t flags = mask->flags & 0xff;
  // Mask weight 0.5 under tracker weight 0.5 gives t = 0.25.
  const float t = mask->weight * weight;
  const uint32_t effective = IsFullWeight(weight) ? flags : (flags & ~uint32_t{kMaskReplaceWhenFull});
  const bool additive = (flags & kMaskAdditive) != 0;
  // Tests the tracker's weight, not t, so a small mask weight alone does not stop the blend.
  const bool blends = weight > kBlendWeightFloor;

  if ((effective & (kMaskReplacePosition | kMaskReplaceWhenFull)) != 0) {
    std::memcpy(pose.translation, sample.translation, sizeof pose.translation);
  } else if (additive) {
    LaneSimd::Add(pose.translation, sample.translation, pose.translation);
  } else if (blends) {
    LaneSimd::Lerp(pose.translation, sample.translation, t, pose.translation);
  }

  // Chosen separately from the translation: an entry with only kMaskReplacePosition copies the
  // position but still slerps the rotation.
  if ((effective & (kMaskReplaceRotation | kMaskReplaceWhenFull)) != 0) {
    std::memcpy(pose.rotation, sample.rotation, sizeof pose.rotation);
  } else if (additive) {
    LaneSimd::Multiply(pose.rotation, sample.rotation, pose.rotation);
  } else if (blends) {
    SlerpRotation(pose.rotation, sample.rotation, t, pose.rotation);
  }
}

}  // namespace qv
