// The tracker list of model instances: lookup, insertion in id order, removal, binding, seeking.
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/instance/ModelKeyListener.h"

namespace qv {

AnimationTracker* CModelInstance::FindTracker(uint32_t id) {
  const uint8_t wanted = static_cast<uint8_t>(id & 0xFF);
  for (AnimationTracker& tracker : trackers_)
    if (tracker.TrackerId() == wanted) return &tracker;
  return nullptr;
}

AnimationTracker* CModelInstance::AddTracker(uint32_t id) {
  if (AnimationTracker* existing = FindTracker(id)) return existing;
  // Callers check the limit with their own answers; the instance still never holds more than its
  // pose jobs and pre-update walk can carry.
  if (trackerCount_ >= kMaxModelTrackers) return nullptr;
  AnimationTracker* tracker = NewAnimationTracker();
  if (tracker == nullptr) return nullptr;
  tracker->SetTrackerId(static_cast<uint8_t>(id & 0xFF));
  BindTracker(*tracker);
  // The built-in tracker stays first; the rest ascend by id.
  AnimationTracker* before = nullptr;
  for (AnimationTracker* t = trackers_.Next(builtInTracker_); t != nullptr; t = trackers_.Next(*t)) {
    if (t->TrackerId() > tracker->TrackerId()) {
      before = t;
      break;
    }
  }
  if (before != nullptr) {
    IntrusiveList<AnimationTracker, AnimationTrackerListTag>::InsertBefore(*before, *tracker);
  } else {
    trackers_.PushBack(*tracker);
  }
  ++trackerCount_;
  return tracker;
}

bool CModelInstance::RemoveTracker(uint32_t id) {
  AnimationTracker* tracker = FindTracker(id);
  if (tracker == nullptr || tracker == &builtInTracker_) return false;
  DropTracker(*tracker);
  Invalidate();
  return true;
}

void CModelInstance::DropTracker(AnimationTracker& tracker) {
  tracker.Unlink();
  --trackerCount_;
  // A tracker reporting a key string is inside its own update (or seek), which goes on with it
  // once the callback returns: its storage must outlive that, or the next tracker the pool hands
  // out would take the rest of the update.
  if (tracker.IsLocked()) {
    droppedTrackers_.PushBack(tracker);
  } else {
    DeleteAnimationTracker(&tracker);
  }
}

void CModelInstance::FreeDroppedTrackers(bool all) {
  for (AnimationTracker* t = droppedTrackers_.First(); t != nullptr;) {
    AnimationTracker* next = droppedTrackers_.Next(*t);
    if (all || !t->IsLocked()) {
      t->Unlink();
      DeleteAnimationTracker(t);
    }
    t = next;
  }
}

void CModelInstance::DeleteTrackers() {
  for (AnimationTracker* t = trackers_.First(); t != nullptr;) {
    AnimationTracker* next = trackers_.Next(*t);
    if (t != &builtInTracker_) DropTracker(*t);
    t = next;
  }
}

void CModelInstance::BindTracker(AnimationTracker& tracker) {
  // Binding starts the tracker over on the set; what the owner chose for it (rate, weight, mask,
  // the main-tracker and root bits, its other flags) carries over.
  const float rate = tracker.Rate();
  const float weight = tracker.Weight();
  const int32_t mask = tracker.BoneMask();
  const int32_t rootBone = tracker.RootBone();
  const uint8_t kept = tracker.Flags() & static_cast<uint8_t>(AnimationTracker::kRootMovement |
                                                            AnimationTracker::kRootMovementTaken | AnimationTracker::kExpired |
                                                            AnimationTracker::kLocalOnly);
  const uint8_t id = tracker.TrackerId();
  const uint32_t set = modelFile_ != nullptr ? animationSet_ : 0;
  if (id == AnimationTracker::kBaseTrackerId && tracker.AnimationHandle() == 0 && set != 0) {
    // The pose starts from the built-in tracker: until it is told otherwise it holds the set's
    // resting animation, so an instance is posed as soon as it has a model.
    tracker.InitWorldPhysics(set);
  } else {
    tracker.InitFromSet(set, tracker.AnimationHandle());
  }
  tracker.SetTrackerId(id);
  tracker.SetRate(rate);
  tracker.SetWeight(weight);
  tracker.SetBoneMask(mask);
  tracker.SetRootBone(rootBone);
  tracker.SetRootMovement((kept & AnimationTracker::kRootMovement) != 0);
  tracker.SetRootMovementTaken((kept & AnimationTracker::kRootMovementTaken) != 0);
  tracker.SetExpired((kept & AnimationTracker::kExpired) != 0);
  tracker.SetLocalOnly((kept & AnimationTracker::kLocalOnly) != 0);
}

void CModelInstance::RemoveExpiredTrackers() {
  for (AnimationTracker* t = trackers_.First(); t != nullptr;) {
    AnimationTracker* next = trackers_.Next(*t);
    const uint8_t flags = t->Flags();
    if (t != &builtInTracker_ && t->TrackerId() != AnimationTracker::kBaseTrackerId &&
        (flags & AnimationTracker::kExpired) != 0 && (flags & AnimationTracker::kLocalOnly) == 0) {
      DropTracker(*t);
    }
    t = next;
  }
  Invalidate();
}

int32_t CModelInstance::SetTrackerAnimation(uint32_t id, uint32_t animationHandle, bool crossFade) {
  AnimationTracker* tracker = FindTracker(id);
  if (tracker == nullptr) return 1;
  const bool accepted = tracker->SetAnimation(animationHandle, crossFade);
  Invalidate();
  return accepted ? 0 : 1;
}

bool CModelInstance::SeekTracker(uint32_t milliseconds, uint32_t id, ModelKeyStringCallback callback) {
  AnimationTracker* tracker = FindTracker(id);
  if (tracker == nullptr) return false;
  const bool main = (tracker->Flags() & AnimationTracker::kRootMovement) != 0;
  RigidTransform before;
  if (main) tracker->SampleRoot(before, tracker->RootBone());
  KeyListener listener(this, callback);
  tracker->SeekTo(milliseconds, &listener);
  FreeDroppedTrackers(false);
  // The tracker may have been removed by a key-string callback.
  tracker = FindTracker(id);
  if (main && tracker != nullptr) {
    RigidTransform motion;
    if (tracker->GetRootMotion(motion, tracker->RootBone(), before))
      rootMotion_ = RigidTransform::Compose(motion, rootMotion_);
  }
  Invalidate();
  Notify(kChangeTrackers);
  return true;
}

bool CModelInstance::SetMainTracker(uint32_t id) {
  const uint8_t wanted = static_cast<uint8_t>(id & 0xFF);
  bool matched = false;
  for (AnimationTracker& tracker : trackers_) {
    if (tracker.TrackerId() == wanted) {
      tracker.SetRootMovement(true);
      tracker.SetRootMovementTaken(true);
      tracker.SetRootBone(0);
      matched = true;
    } else {
      tracker.SetRootMovement(false);
    }
  }
  return matched;
}

AnimationTrackerList CModelInstance::TrackerList() {
  // The job copies what it needs from the trackers when it is submitted.
  uint32_t count = 0;
  for (AnimationTracker& tracker : trackers_) {
    if (count == kMaxModelTrackers) break;
    trackerPointers_[count++] = &tracker;
  }
  return AnimationTrackerList{trackerPointers_, count};
}

}  // namespace qv
