#include "engine/net/reliable/PacingBucket.h"

#include <algorithm>

namespace qv {

CPacingBucket::CPacingBucket(uint32_t rate) : rate_(rate) { DeriveBurst(); }

void CPacingBucket::DeriveBurst() {
  burst_ = ClampToU32(uint64_t{rate_} * kBurstMs / 1000);
  backlog_ = std::min(backlog_, burst_);
  fill_ = std::min(fill_, burst_);
}

void CPacingBucket::SetRate(uint32_t bitsPerSecond) {
  rate_ = bitsPerSecond;
  DeriveBurst();
}

void CPacingBucket::Drain(uint32_t nowMs) {
  if (!initialised_) {
    initialised_ = true;
    DeriveBurst();
    drainTime_ = nowMs;
    return;
  }
  const uint32_t elapsed = nowMs - drainTime_;
  if (elapsed <= kDrainStepMs) return;
  const uint32_t drained = ClampToU32(uint64_t{elapsed} * rate_ / 1000);
  if (backlog_ >= drained) {
    backlog_ -= drained;
  } else {
    backlog_ = 0;
    fill_ = fill_ > drained ? fill_ - drained : 0;
  }
  drainTime_ = nowMs;
}

void CPacingBucket::Charge(uint32_t bits) {
  const uint32_t room = fill_ < burst_ ? burst_ - fill_ : 0;
  const uint32_t taken = std::min(bits, room);
  fill_ += taken;
  backlog_ = ClampToU32(uint64_t{backlog_} + (bits - taken));
}

bool CPacingBucket::Refuses(uint32_t nowMs, uint64_t bits) {
  Drain(nowMs);
  const uint64_t used = uint64_t{fill_} + backlog_;
  // An empty bucket takes any one datagram: a node sized at a higher rate than today's would
  // otherwise never fit again. The rate still holds over time, as its backlog drains first.
  if (used == 0) return false;
  return used + bits > 2 * uint64_t{burst_};
}

}  // namespace qv
