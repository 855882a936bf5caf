// One statistics window of a connection: the last `capacity` (value, time) samples, their sum and
// the time they span; its rate is sum per second over that span. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class CStatsWindow {
 public:
  explicit CStatsWindow(uint32_t capacity = 15) { SetCapacity(capacity); }

  // Storage is rounded up to a multiple of 32 pairs; samples are kept when they still fit.
  void SetCapacity(uint32_t capacity);
  uint32_t GetCapacity() const { return capacity_; }
  // Pairs of storage held: the capacity rounded up to a multiple of 32.
  uint32_t GetStorageSize() const { return static_cast<uint32_t>(samples_.size()); }
  // Adds one sample taken at `timeMs`; the oldest leaves when the window is full.
  void Add(uint32_t value, uint32_t timeMs);
  void Clear();

  uint64_t GetSum() const { return sum_; }
  // Milliseconds between the oldest and the newest sample.
  uint32_t GetSpanMs() const;
  // sum / (span / 1000) per second; 0 when the span is 0.
  float GetRate() const;
  uint32_t GetCount() const { return count_; }

 private:
  struct Sample {
    uint32_t value;
    uint32_t timeMs;
  };
  std::vector<Sample> samples_;
  uint32_t capacity_ = 0;
  uint32_t head_ = 0;  // index of the oldest sample
  uint32_t count_ = 0;
  uint64_t sum_ = 0;
};

}  // namespace qv
