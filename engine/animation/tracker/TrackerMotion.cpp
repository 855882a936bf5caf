// Moving a tracker: starting animations, rewinding, setting keys and times, seeking, advancing
// and the per-frame update.
#include <algorithm>
#include <cmath>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/tracker/AnimationTracker.h"

namespace qv {

namespace {

// The largest float below 2^32: scaled milliseconds are clamped to it before they become a u32.
constexpr float kMaxScaledMilliseconds = 4294967040.0f;

uint32_t SaturatingAdd(uint32_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// What one lap costs once a looping advance has just wrapped (time 0, next key 0): the time
// climbs to the highest key time met while stepping to the last key, then the wrap takes 1 ms.
uint32_t LapMilliseconds(const AnimationInfo& info) {
  uint32_t time = 0;
  for (uint32_t k = 1; k < info.keyCount; ++k) time = std::max(time, KeyTime(info.keys[k]));
  return time + 1;
}

}  // namespace

bool AnimationTracker::BeginAnimation(uint32_t animationId, bool crossFade) {
  if (IsLocked() || animationId == 0) return false;
  cursor_.BeginAnimation(animationId);
  time_ = 0;
  remainder_ = 0.0f;
  // A fade needs something to fade from: a tracker that played nothing (or a clip whose set went
  // away) starts the new clip at once, rather than blending from a clip no one can find.
  if (crossFade && ResolveAnimation() != nullptr && ResolvePreviousAnimation() != nullptr) {
    flags_ &= static_cast<uint8_t>(~kStartedWithoutFade);
    transitionTime_ = 0;
  } else {
    flags_ |= kStartedWithoutFade;
    transitionTime_ = kNoTransition;
    cursor_.previousAnimationId = animationId;
    cursor_.previousKey = 0;
  }
  return true;
}

bool AnimationTracker::SetAnimation(uint32_t animationHandle, bool crossFade) {
  if (IsLocked() || setHandle_ == 0) return false;
  IAnimationEngine* engine = GetAnimationEngine();
  const AnimationSet* set = engine != nullptr ? engine->GetAnimationSet(setHandle_) : nullptr;
  if (set == nullptr || !BeginAnimation(set->GetAnimationId(animationHandle), crossFade)) return false;
  animationHandle_ = animationHandle;
  return true;
}

void AnimationTracker::Rewind() {
  if (IsLocked()) return;
  // The fade's source goes with the previous pair; a fade left running would, as it ended, send
  // the tracker back to the start from wherever it had been put since.
  transitionTime_ = kNoTransition;
  cursor_.previousAnimationId = cursor_.animationId;
  cursor_.previousKey = 0;
  cursor_.nextKey = 0;
  cursor_.fraction = 0.0f;
  time_ = 0;
  remainder_ = 0.0f;
}

void AnimationTracker::Reset(uint32_t milliseconds, bool keepPreviousKey) {
  if (IsLocked()) return;
  if (!keepPreviousKey || ResolveAnimation() == nullptr) cursor_.previousKey = 0;
  remainder_ = 0.0f;
  cursor_.nextKey = 0;
  time_ = 0;
  Advance(milliseconds, nullptr);
}

void AnimationTracker::SetKey(uint32_t key) {
  if (IsLocked()) return;
  Rewind();
  const AnimationInfo* info = GetAnimationInfo();
  if (info == nullptr) return;
  const uint32_t last = info->keyCount - 1;
  const uint32_t k = std::min(key, last);
  cursor_.SetKey(k);
  // On the last key the next key stays on it: there is no key after it to blend towards.
  cursor_.nextKey = std::min(cursor_.nextKey, last);
  time_ = KeyTime(info->keys[k]);
}

void AnimationTracker::ToLastKey() {
  const AnimationInfo* info = GetAnimationInfo();
  SetKey(info != nullptr ? info->keyCount - 1 : 0);
}

void AnimationTracker::SetTime(uint32_t milliseconds) {
  if (IsLocked()) return;
  transitionTime_ = kNoTransition;  // as in Rewind
  cursor_.previousAnimationId = cursor_.animationId;
  cursor_.previousKey = 0;
  cursor_.nextKey = 0;
  cursor_.fraction = 0.0f;
  remainder_ = 0.0f;
  time_ = 0;
  const AnimationInfo* info = GetAnimationInfo();
  if (info == nullptr || info->keyCount < 2) return;
  const uint32_t t = std::min(milliseconds, KeyTime(info->keys[info->keyCount - 1]));
  uint32_t prior = 0;
  for (uint32_t k = 0; k < info->keyCount; ++k) {
    const uint32_t keyTime = KeyTime(info->keys[k]);
    if (keyTime >= t) {
      cursor_.previousKey = std::max(k, 1u) - 1;
      cursor_.nextKey = k;
      time_ = t;
      cursor_.SetFraction(t, prior, keyTime);
      return;
    }
    prior = keyTime;
  }
}

void AnimationTracker::EndTransition() {
  cursor_.fraction = 0.0f;
  cursor_.nextKey = 0;
  cursor_.previousAnimationId = cursor_.animationId;
  cursor_.previousKey = 0;
  remainder_ = 0.0f;
  time_ = 0;
  transitionTime_ = kNoTransition;
}

bool AnimationTracker::ReportKeyString(AnimationKeyListener& listener, const QualifiedAnimation* record,
                                       uint32_t key) {
  const char* text = record->Info()->KeyString(key);
  if (text == nullptr) return true;
  flags_ |= kLocked;
  listener.OnKeyString(trackerId_, text);
  flags_ &= static_cast<uint8_t>(~kLocked);
  // The listener may have unregistered the set: the record (and its keys) may be gone.
  return ResolveAnimation() == record;
}

void AnimationTracker::SeekTo(uint32_t milliseconds, AnimationKeyListener* listener) {
  if (IsLocked()) return;
  const QualifiedAnimation* record = ResolveAnimation();
  if (record == nullptr) return;
  const AnimationInfo& info = *record->Info();
  const uint32_t last = info.keyCount - 1;
  const uint32_t lastTime = KeyTime(info.keys[last]);
  const uint32_t t = milliseconds > lastTime ? lastTime + 1 : milliseconds;
  if (transitionTime_ != kNoTransition) EndTransition();
  if (t == time_) return;
  remainder_ = 0.0f;
  if (t > time_) {
    Advance(t - time_, listener);
    return;
  }
  // Backwards: report the key strings of the keys passed, latest first.
  if (time_ < KeyTime(info.keys[cursor_.nextKey])) cursor_.nextKey = std::min(cursor_.previousKey, last);
  cursor_.fraction = 1.0f;
  while (t < KeyTime(info.keys[cursor_.nextKey])) {
    if (listener != nullptr && !ReportKeyString(*listener, record, cursor_.nextKey)) return;
    if (cursor_.nextKey == 0) break;
    --cursor_.nextKey;
  }
  cursor_.StepBackWithin(info.keyCount);
  time_ = t;
  cursor_.SetFraction(t, KeyTime(info.keys[cursor_.previousKey]), KeyTime(info.keys[cursor_.nextKey]));
}

void AnimationTracker::Advance(uint32_t milliseconds, AnimationKeyListener* listener) {
  if (IsLocked()) return;
  wrapCount_ = 0;
  const QualifiedAnimation* record = ResolveAnimation();
  if (record == nullptr) return;
  const AnimationInfo& info = *record->Info();
  const uint32_t last = info.keyCount - 1;
  const uint32_t lastTime = KeyTime(info.keys[last]);
  uint32_t n = milliseconds;

  if (transitionTime_ != kNoTransition) {
    const uint64_t elapsed = uint64_t{transitionTime_} + n;
    if (elapsed <= info.transitionLength && elapsed < kNoTransition) {
      transitionTime_ = static_cast<uint16_t>(elapsed);
      cursor_.fraction = info.transitionLength != 0
                             ? static_cast<float>(transitionTime_) / static_cast<float>(info.transitionLength)
                             : 0.0f;
      return;
    }
    EndTransition();
    n = static_cast<uint32_t>(std::min<uint64_t>(elapsed - info.transitionLength, UINT32_MAX));
  }

  const auto wrap = [&] {
    wrapCount_ = SaturatingAdd(wrapCount_, 1);
    time_ = 0;
    cursor_.fraction = 0.0f;
    cursor_.nextKey = 0;
    cursor_.previousAnimationId = cursor_.animationId;
    cursor_.previousKey = 0;
  };
  // Past the end of a one-shot animation: on the last key, just beyond its time, so that IsDone
  // holds and the last key string is not reported again.
  const auto stopAtEnd = [&] {
    cursor_.previousKey = cursor_.nextKey = last;
    cursor_.fraction = 1.0f;
  };

  if (lastTime < time_) {
    if (!IsLooping()) {
      stopAtEnd();
      return;
    }
    wrap();
  }
  const uint32_t nextTime = KeyTime(info.keys[cursor_.nextKey]);
  if (time_ < nextTime) {
    const uint32_t move = std::min(n, nextTime - time_);
    time_ += move;
    n -= move;
  }

  uint32_t stepwiseWraps = 0;
  AnimationKeyListener* reportTo = listener;
  while (n != 0) {
    if (reportTo != nullptr && KeyHasString(info.keys[cursor_.nextKey])) {
      cursor_.fraction = 1.0f;
      if (!ReportKeyString(*reportTo, record, cursor_.nextKey)) return;
    }
    if (cursor_.nextKey == last) {
      if (!IsLooping()) {
        stopAtEnd();
        time_ = lastTime + 1;
        return;
      }
      wrap();
      --n;
      if (++stepwiseWraps == kMaxStepwiseWraps && n != 0) {
        // Whole laps from here end exactly where they began; count them instead of walking them.
        const uint32_t lap = LapMilliseconds(info);
        const uint32_t laps = n / lap;
        wrapCount_ = SaturatingAdd(wrapCount_, laps);
        n -= laps * lap;
        reportTo = nullptr;
      }
      continue;
    }
    cursor_.Step();
    const uint32_t keyTime = KeyTime(info.keys[cursor_.nextKey]);
    const uint32_t move = keyTime > time_ ? std::min(n, keyTime - time_) : 0;
    time_ += move;
    n -= move;
  }
  cursor_.SetFraction(time_, PreviousKeyTime(), KeyTime(info.keys[cursor_.nextKey]));
}

bool AnimationTracker::Update(uint32_t elapsedMilliseconds, AnimationKeyListener* listener) {
  if (!IsPlaying() || IsLocked()) return false;
  flags_ &= static_cast<uint8_t>(~kRootMovementTaken);
  if (transitionTime_ == kNoTransition) {
    transitionAtUpdate_ = 0;
    if ((flags_ & kRootMovement) != 0) {
      const AnimationInfo* info = GetAnimationInfo();
      if (info != nullptr && info->keyCount >= 2) SampleRoot(rootTransform_, rootBone_);
    }
  } else {
    transitionAtUpdate_ = 1;
  }
  if (rate_ == 0.0f) return true;
  const KeyCursor before = cursor_;
  float scaled = (static_cast<float>(elapsedMilliseconds) + remainder_) * rate_;
  if (!(scaled > 0.0f)) scaled = 0.0f;
  if (scaled > kMaxScaledMilliseconds) scaled = kMaxScaledMilliseconds;
  const uint32_t whole = static_cast<uint32_t>(scaled);
  Advance(whole, listener);
  remainder_ = (scaled - static_cast<float>(whole)) / rate_;
  return !(cursor_ == before);
}

}  // namespace qv
