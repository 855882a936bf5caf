// The tracker's 43-byte saved state, read and written field by field in one routine for both
// directions so that the two cannot drift apart.
#include "engine/animation/tracker/AnimationTracker.h"

namespace qv {

namespace {

struct TrackerStateFields {
  uint8_t flags = 0;
  uint16_t transitionTime = 0;
  float rate = 0.0f;
  uint32_t time = 0;
  float weight = 0.0f;
  int32_t boneMask = 0;
  float fraction = 0.0f;
  uint32_t previousAnimationId = 0;
  uint32_t previousKey = 0;
  uint32_t animationId = 0;
  uint32_t nextKey = 0;
  float remainder = 0.0f;
};

// Each field in the stored order; the engine's streams and hosts are little-endian. 0 or 1.
template <StreamDirection Stream>
int TransferState(Stream& stream, TrackerStateFields& s) {
  int failed = TransferBytes(stream, &s.flags, 1);
  failed |= TransferBytes(stream, &s.transitionTime, 2);
  failed |= TransferBytes(stream, &s.rate, 4);
  failed |= TransferBytes(stream, &s.time, 4);
  failed |= TransferBytes(stream, &s.weight, 4);
  failed |= TransferBytes(stream, &s.boneMask, 4);
  failed |= TransferBytes(stream, &s.fraction, 4);
  failed |= TransferBytes(stream, &s.previousAnimationId, 4);
  failed |= TransferBytes(stream, &s.previousKey, 4);
  failed |= TransferBytes(stream, &s.animationId, 4);
  failed |= TransferBytes(stream, &s.nextKey, 4);
  failed |= TransferBytes(stream, &s.remainder, 4);
  return failed;
}

}  // namespace

bool AnimationTracker::Save(IStreamOut& stream) const {
  TrackerStateFields s;
  s.flags = flags_;
  s.transitionTime = transitionTime_;
  s.rate = rate_;
  s.time = time_;
  s.weight = weight_;
  s.boneMask = boneMask_;
  s.fraction = cursor_.fraction;
  s.previousAnimationId = cursor_.previousAnimationId;
  s.previousKey = cursor_.previousKey;
  s.animationId = cursor_.animationId;
  s.nextKey = cursor_.nextKey;
  s.remainder = remainder_;
  return TransferState(stream, s) == 0;
}

bool AnimationTracker::Load(IStreamIn& stream) {
  TrackerStateFields s;
  if (TransferState(stream, s) != 0) return false;
  // A report in progress keeps its lock; a stored lock is never taken over (FitLoadedState).
  const uint8_t locked = flags_ & kLocked;
  flags_ = s.flags;
  transitionTime_ = s.transitionTime;
  rate_ = s.rate;
  time_ = s.time;
  weight_ = s.weight;
  boneMask_ = s.boneMask;
  cursor_.fraction = s.fraction;
  cursor_.previousAnimationId = s.previousAnimationId;
  cursor_.previousKey = s.previousKey;
  cursor_.animationId = s.animationId;
  cursor_.nextKey = s.nextKey;
  remainder_ = s.remainder;
  FitLoadedState();
  flags_ |= locked;
  return true;
}

}  // namespace qv
