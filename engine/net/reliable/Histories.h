// The small histories behind a connection's rate and ratio queries.
#pragma once

#include <cstdint>

namespace qv {

// Bits sent or received over time, in up to 16 entries of about 100 ms each (about the last
// 1.6 seconds).
class CBandwidthHistory {
 public:
  static constexpr uint32_t kEntries = 16;
  static constexpr uint32_t kEntryMs = 100;

  void Add(uint32_t bits, uint32_t nowMs);
  // Bits per second over the span of the entries up to now; 0 when it spans no time.
  uint32_t GetRate(uint32_t nowMs) const;

 private:
  struct Entry {
    uint64_t bits = 0;
    uint32_t start = 0;
  };
  Entry entries_[kEntries];
  uint32_t count_ = 0;
  uint32_t newest_ = 0;
};

// Outcomes of window nodes: 1 = acknowledged, 0 = resent. The last 64.
class CDeliveryHistory {
 public:
  static constexpr uint32_t kEntries = 64;
  void Push(bool acknowledged);
  // resends / (acknowledgements + resends); 0 when both are 0.
  float GetLossRatio() const;

 private:
  uint8_t outcomes_[kEntries] = {};
  uint32_t count_ = 0;
  uint32_t next_ = 0;
};

// Unreliable-drop figures of the last 101 datagram builds.
class CDropHistory {
 public:
  static constexpr uint32_t kEntries = 101;
  void Push(float value);
  float GetMean() const;

 private:
  float values_[kEntries] = {};
  uint32_t count_ = 0;
  uint32_t next_ = 0;
};

}  // namespace qv
