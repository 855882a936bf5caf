#include <cstdint>

#include "engine/core/math/Scalar.h"
#include "engine/core/timer/Timer.h"

namespace qv {
namespace {

// The low 32 bits of `value` truncated toward zero to a 64-bit integer. Values that have no 64-bit
// integer (out of range, NaN) give the processor's "integer indefinite" 0x8000000000000000, whose
// low bits are 0.
uint32_t TruncateToLow32(double value) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(value >= -kTwo63 && value < kTwo63)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

}  // namespace

void CEngineTimer::Step(double elapsedMs) {
  // The scale is rational: a quotient of whole numbers, taken in double so that scales below 1
  // (1/2) still advance.
  const double rate =
      paused_ != 0 ? 0.0 : static_cast<double>(numerator_) / static_cast<double>(denominator_);
  const double scaled = rate * elapsedMs;
  childElapsedMs_ = ClampDouble(scaled, static_cast<double>(minFrameMs_), static_cast<double>(maxFrameMs_));

  const double sum = scaled + fraction_;
  uint32_t frameMs = TruncateToLow32(sum);
  fraction_ = sum - static_cast<double>(frameMs);
  if (frameMs < minFrameMs_) {
    frameMs = minFrameMs_;
    fraction_ = 0.0;
  }
  if (frameMs >= maxFrameMs_) {
    frameMs = maxFrameMs_;
    fraction_ = 0.0;
  }
  frameMs_ = frameMs;
  totalMs_ += frameMs;
  totalSeconds_ = static_cast<double>(totalMs_) / 1000.0;
  frameSeconds_ = static_cast<float>(static_cast<double>(frameMs) / 1000.0);
}

// A child's elapsed time depends only on its parent's scale, pause flag and limits, which a step
// never changes; so stepping a timer before its children gives what stepping the children first
// would. The walk goes down through first children and across through next siblings, climbing
// through parent pointers, so it needs no stack however deep the tree.
void CEngineTimer::Update(double elapsedMs) {
  Step(elapsedMs);
  CEngineTimer* timer = this;
  for (;;) {
    if (CEngineTimer* child = timer->children_.First()) {
      child->Step(timer->childElapsedMs_);
      timer = child;
      continue;
    }
    for (;;) {
      if (timer == this) return;
      CEngineTimer* parent = timer->Parent();
      if (CEngineTimer* next = timer->ring_->Next(*timer)) {
        next->Step(parent->childElapsedMs_);
        timer = next;
        break;
      }
      timer = parent;
    }
  }
}

}  // namespace qv
