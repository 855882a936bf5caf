// Round-trip time from the last four ping samples. The average starts at 200 ms.
#pragma once

#include <cstdint>

namespace qv {

class CRoundTripRing {
 public:
  static constexpr float kInitialAverage = 200.0f;

  void AddSample(uint32_t sampleMs);
  float GetAverage() const { return average_; }
  uint32_t GetSampleCount() const { return count_; }

 private:
  uint32_t samples_[4] = {};
  uint32_t count_ = 0;
  uint32_t next_ = 0;
  float average_ = kInitialAverage;
};

}  // namespace qv
