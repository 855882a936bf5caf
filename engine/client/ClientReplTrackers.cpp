#include "engine/client/ClientReplTrackers.h"

#include <bitset>
#include <cmath>
#include <cstdint>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/interface/ModelObjectDims.h"
#include "engine/net/replication/client/ReplClientWorld.h"

namespace qv {

namespace {

constexpr uint8_t kMainTracker = AnimationTracker::kBaseTrackerId;
constexpr uint8_t kWholeSkeletonSlot = 255;

const char* CheckList(const ReplTrackerState* trackers, uint32_t count) {
  if (count == 0) return nullptr;
  if (trackers == nullptr) return "tracker list: no trackers given";
  if (count > kMaxModelTrackers) return "tracker list: more trackers than an instance holds";
  if (trackers[0].id != kMainTracker) return "tracker list: the first tracker is not the main one";
  std::bitset<256> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const ReplTrackerState& t = trackers[i];
    if (seen.test(t.id)) return "tracker list: a tracker id named twice";
    seen.set(t.id);
    if (!std::isfinite(t.rate) || !std::isfinite(t.weight))
      return "tracker list: a rate or weight not finite";
  }
  return nullptr;
}

// Whether the instance's own copy of the model can play the tracker as the server describes it.
bool Playable(const CModelInstance& instance, const ReplTrackerState& t) {
  if (instance.GetAnimationId(t.animation) == 0) return false;
  return t.id == kMainTracker || t.blendSlot == kWholeSkeletonSlot ||
         t.blendSlot < instance.GetBoneMaskCount();
}

uint32_t LastKeyTime(AnimationTracker& tracker) {
  const AnimationInfo* info = tracker.GetAnimationInfo();
  return info != nullptr && info->keys != nullptr && info->keyCount != 0
             ? KeyTime(info->keys[info->keyCount - 1])
             : UINT32_MAX;
}

void ApplyOne(CModelInstance& instance, const ReplTrackerState& t, bool initial) {
  AnimationTracker* tracker = instance.FindTracker(t.id);
  const bool added = tracker == nullptr;
  if (added) tracker = instance.AddTracker(t.id);
  if (tracker == nullptr) return;  // the tracker pool is exhausted: it stays unlisted
  tracker->SetExpired(false);
  tracker->SetPlaying(t.playing);
  tracker->SetLooping(t.looping);
  tracker->SetRate(t.rate);
  tracker->SetWeight(t.weight);
  if (added || tracker->AnimationHandle() != t.animation || !tracker->IsResolved()) {
    instance.SetTrackerAnimation(t.id, t.animation, t.restartBlend && !initial);
    UpdateModelObjectDims(&instance);
  }
  if (t.looping) {
    tracker->Reset(t.timeMs, t.restartBlend);
  } else if (t.timeMs > LastKeyTime(*tracker)) {
    // A finished clip stands one millisecond past its last key on the server, which is what makes
    // it done; moving there keeps the mirror done too (moving to a time clamps to the last key).
    tracker->SeekTo(t.timeMs, nullptr);
  } else {
    tracker->SetTime(t.timeMs);
  }
  // The main tracker's record carries no blend slot: its mask stays the client's.
  if (t.id != kMainTracker) {
    tracker->SetBoneMask(t.blendSlot == kWholeSkeletonSlot ? AnimationTracker::kNoBoneMask
                                                           : static_cast<int32_t>(t.blendSlot));
  }
}

}  // namespace

const char* ApplyReplTrackers(CModelInstance& instance, const ReplTrackerState* trackers, uint32_t count,
                              bool initial) {
  if (const char* refused = CheckList(trackers, count)) return refused;
  for (AnimationTracker& tracker : instance.Trackers()) tracker.SetExpired(true);
  for (uint32_t i = 0; i < count; ++i) {
    if (Playable(instance, trackers[i])) ApplyOne(instance, trackers[i], initial);
  }
  instance.RemoveExpiredTrackers();
  // What stays marked is the main tracker and the local-only ones, which are not the server's to
  // expire.
  for (AnimationTracker& tracker : instance.Trackers()) tracker.SetExpired(false);
  instance.Invalidate();
  return nullptr;
}

}  // namespace qv
