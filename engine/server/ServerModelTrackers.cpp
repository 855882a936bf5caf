/*
 * Copies the animation trackers of a model instance into plain TrackerState records and hands them
 * to the movement stream's list writer. Each call builds the records afresh from the instance, so
 * nothing is kept between sends.
 */
#include "engine/server/ServerModelTrackers.h"

#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/model/instance/ModelInstance.h"

namespace qv {

namespace {

uint32_t WireFlags(const AnimationTracker& tracker) {
  // The tracker keeps playing in bit 0 and looping in bit 1; the wire names them the other way.
  uint32_t flags = 0;
  if (tracker.IsLooping()) flags |= kTrackerFlagLooping;
  if (tracker.IsPlaying()) flags |= kTrackerFlagPlaying;
  if ((tracker.Flags() & AnimationTracker::kStartedWithoutFade) != 0) flags |= kTrackerFlagNoRestartBlend;
  if ((tracker.Flags() & AnimationTracker::kLocalOnly) != 0) flags |= kTrackerFlagNotSent;
  return flags;
}

uint8_t BlendSlot(const AnimationTracker& tracker) {
  const int32_t mask = tracker.BoneMask();
  // Out-of-range masks become 255 instead of being cut to a byte: -1 and 300 both give 255, where
  // a plain cast would turn 300 into 44, a different mask. A mask of 3 stays 3.
  return mask < 0 || mask >= kTrackerSlotWholeSkeleton ? kTrackerSlotWholeSkeleton
                                                       : static_cast<uint8_t>(mask);
}

}  // namespace

void CollectModelTrackerStates(CEngineObject* object, std::vector<TrackerState>& out) {
  // Cleared before the kind test, so a reused vector cannot keep the trackers of an earlier
  // object.
  out.clear();
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return;
  auto& instance = static_cast<CModelInstance&>(*object);
  for (AnimationTracker& tracker : instance.Trackers()) {
    TrackerState state;
    state.id = tracker.TrackerId();
    state.animation = tracker.AnimationHandle();
    state.animationResolved = tracker.IsResolved();
    state.hasAnimationInfo = tracker.GetAnimationInfo() != nullptr;
    state.flags = WireFlags(tracker);
    state.timeMs = tracker.Time();
    state.blendSlot = BlendSlot(tracker);
    state.rate = tracker.Rate();
    state.weight = tracker.Weight();
    out.push_back(state);
  }
}

// The writer is called even when nothing was collected, so the stream still gets a list, an empty
// one.
void WriteModelTrackerList(CEngineObject* object, CMessageWriter& writer) {
  std::vector<TrackerState> trackers;
  CollectModelTrackerStates(object, trackers);
  WriteTrackerList(trackers, writer);
}

}  // namespace qv
