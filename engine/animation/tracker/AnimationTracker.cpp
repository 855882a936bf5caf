// Construction, binding, resolution and the fitting of a tracker's state to its animations.
#include "engine/animation/tracker/AnimationTracker.h"

#include <cmath>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"

namespace qv {

AnimationTracker::AnimationTracker() : ownerWord_(reinterpret_cast<uintptr_t>(this)) {}

AnimationTracker::AnimationTracker(uint32_t setHandle, uint32_t animationHandle) : AnimationTracker() {
  InitFromSet(setHandle, animationHandle);
}

// The links leave the records' user rings and the list link leaves the instance's list as members
// and base go away.
AnimationTracker::~AnimationTracker() = default;

void AnimationTracker::Init(uint32_t animationId) {
  rate_ = 1.0f;
  weight_ = 1.0f;
  transitionTime_ = kNoTransition;
  time_ = 0;
  remainder_ = 0.0f;
  boneMask_ = kNoBoneMask;
  flags_ = animationId != 0 ? (kPlaying | kLooping) : kLooping;
  cursor_.InitTo(animationId);
}

void AnimationTracker::InitFromSet(uint32_t setHandle, uint32_t animationHandle) {
  uint32_t id = 0;
  if (IAnimationEngine* engine = GetAnimationEngine()) {
    if (const AnimationSet* set = engine->GetAnimationSet(setHandle)) id = set->GetAnimationId(animationHandle);
  }
  Init(id);
  setHandle_ = setHandle;
  animationHandle_ = animationHandle;
}

void AnimationTracker::InitWorldPhysics(uint32_t setHandle) {
  const QualifiedAnimation* record = nullptr;
  if (IAnimationEngine* engine = GetAnimationEngine()) record = engine->GetWorldPhysicsAnimation(setHandle);
  Init(record != nullptr ? record->Id() : 0);
  setHandle_ = setHandle;
  animationHandle_ = record != nullptr && record->Info() != nullptr ? record->Info()->nameHash : 0;
}

void AnimationTracker::CopyFrom(const AnimationTracker& other) {
  // The source may be inside a key-string report: its lock is not ours to take over, and ours stays.
  flags_ = static_cast<uint8_t>((other.flags_ & ~(kRootMovement | kLocked)) | kStartedWithoutFade | (flags_ & kLocked));
  transitionTime_ = other.transitionTime_;
  rate_ = other.rate_;
  weight_ = other.weight_;
  cursor_ = other.cursor_;
  time_ = other.time_;
  animationHandle_ = other.animationHandle_;
  rootBone_ = other.rootBone_;
  setHandle_ = other.setHandle_;
  RefitCursor();
}

void AnimationTracker::SetRate(float rate) {
  if (!std::isfinite(rate)) return;
  rate_ = rate > 0.0f ? rate : 0.0f;
}

void AnimationTracker::SetWeight(float weight) {
  if (std::isfinite(weight)) weight_ = weight;
}

QualifiedAnimation* AnimationTracker::ResolveAnimation() { return Resolve(current_, cursor_.animationId, true); }

QualifiedAnimation* AnimationTracker::ResolvePreviousAnimation() {
  return Resolve(previous_, cursor_.previousAnimationId, false);
}

QualifiedAnimation* AnimationTracker::Resolve(QualifiedAnimationLink& link, uint32_t id, bool current) {
  QualifiedAnimation* cached = link.Get();
  if (cached != nullptr && cached->Id() == id) return cached;
  QualifiedAnimation* found = nullptr;
  if (IAnimationEngine* engine = GetAnimationEngine(); engine != nullptr && id != 0) {
    found = engine->FindQualifiedAnimation(id);
  }
  // Loaders refuse animations without keys; one that slips through would leave no last key.
  if (found != nullptr && (found->Info() == nullptr || found->Info()->keyCount == 0)) found = nullptr;
  if (found != cached) {
    link.Set(found);
    if (found != nullptr) FitToAnimation(*found, current);
  }
  return found;
}

void AnimationTracker::FitToAnimation(const QualifiedAnimation& record, bool current) {
  const uint32_t last = record.Info()->keyCount - 1;
  if (!current) {
    if (cursor_.previousKey > last) cursor_.previousKey = last;
    return;
  }
  if (cursor_.nextKey > last) cursor_.nextKey = last;
  // Outside a cross-fade the previous key is a key of this animation too.
  if (cursor_.previousAnimationId == cursor_.animationId && cursor_.previousKey > last) cursor_.previousKey = last;
  const AnimationSet* set = record.UsingSet();
  const int64_t maskCount = set != nullptr ? set->MaskCount() : 0;
  if (boneMask_ < kNoBoneMask || boneMask_ >= maskCount) boneMask_ = kNoBoneMask;
}

void AnimationTracker::FitLoadedState() {
  flags_ &= static_cast<uint8_t>(~kLocked);
  if (!std::isfinite(rate_)) rate_ = 1.0f;
  if (rate_ < 0.0f) rate_ = 0.0f;
  if (!std::isfinite(weight_)) weight_ = 1.0f;
  if (!std::isfinite(cursor_.fraction)) cursor_.fraction = 0.0f;
  if (cursor_.fraction < 0.0f) cursor_.fraction = 0.0f;
  if (cursor_.fraction > 1.0f) cursor_.fraction = 1.0f;
  if (!std::isfinite(remainder_) || remainder_ < 0.0f) remainder_ = 0.0f;
  // The upper bound needs the set, checked once the animation resolves.
  if (boneMask_ < kNoBoneMask) boneMask_ = kNoBoneMask;
  // Only a cross-fade blends from another animation; a state that claims otherwise was not saved
  // by a tracker, and its previous key would index the wrong key array.
  if (transitionTime_ == kNoTransition) cursor_.previousAnimationId = cursor_.animationId;
  RefitCursor();
}

// The cached records may stay the same while the cursor takes new indexes: fit them again.
void AnimationTracker::RefitCursor() {
  if (const QualifiedAnimation* record = ResolveAnimation()) FitToAnimation(*record, true);
  if (const QualifiedAnimation* record = ResolvePreviousAnimation()) FitToAnimation(*record, false);
}

const AnimationInfo* AnimationTracker::GetAnimationInfo() {
  const QualifiedAnimation* record = ResolveAnimation();
  return record != nullptr ? record->Info() : nullptr;
}

uint32_t AnimationTracker::PreviousKeyTime() {
  const QualifiedAnimation* record = ResolvePreviousAnimation();
  if (record == nullptr) return 0;
  const AnimationInfo& info = *record->Info();
  const uint32_t key = cursor_.previousKey < info.keyCount ? cursor_.previousKey : info.keyCount - 1;
  return KeyTime(info.keys[key]);
}

bool AnimationTracker::IsDone() {
  const AnimationInfo* info = GetAnimationInfo();
  if (info == nullptr || !IsPlaying()) return true;
  if (IsLooping()) return false;
  if (info->keyCount == 1) return true;
  return KeyTime(info->keys[info->keyCount - 1]) < time_;
}

}  // namespace qv
