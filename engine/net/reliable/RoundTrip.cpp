/*
 * Keeps samples in a four-slot ring and recomputes the mean from the filled slots on each add.
 */
#include "engine/net/reliable/RoundTrip.h"

namespace qv {

void CRoundTripRing::AddSample(uint32_t sampleMs) {
  samples_[next_] = sampleMs;
  next_ = (next_ + 1) & 3u;
  if (count_ < 4) ++count_;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count_; ++i) sum += samples_[i];
  average_ = static_cast<float>(static_cast<double>(sum) / count_);
}

}  // namespace qv
