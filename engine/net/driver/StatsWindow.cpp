/*
 * Keeps a connection's samples in a ring and carries their sum along, so that reading a rate needs
 * no pass over them. Indexes wrap at the capacity, not at the larger rounded storage size. An
 * index is valid only against the capacity it was made with, so a resize copies the samples back
 * to index 0.
 */
#include "engine/net/driver/StatsWindow.h"

#include <algorithm>

namespace qv {

namespace {
constexpr uint32_t kStorageGranule = 32;

uint32_t RoundStorage(uint32_t capacity) {
  return static_cast<uint32_t>((static_cast<uint64_t>(capacity) + kStorageGranule - 1) / kStorageGranule *
                               kStorageGranule);
}
}  // namespace

void CStatsWindow::SetCapacity(uint32_t capacity) {
  // Keep the newest samples that still fit, oldest first, in fresh storage.
  const uint32_t kept = std::min(count_, capacity);
  std::vector<Sample> storage(RoundStorage(capacity));
  uint64_t sum = 0;
  for (uint32_t i = 0; i < kept; ++i) {
    // Uses the old capacity. With capacity 4, head 3, count 4 and a new capacity of 2, this reads
    // indexes 1 and 2, the two newest.
    const Sample& sample = samples_[(head_ + (count_ - kept) + i) % capacity_];
    storage[i] = sample;
    sum += sample.value;
  }
  samples_.swap(storage);
  capacity_ = capacity;
  head_ = 0;
  count_ = kept;
  sum_ = sum;
}

void CStatsWindow::Add(uint32_t value, uint32_t timeMs) {
  // A window without capacity takes no samples; the modulo below would divide by zero.
  if (capacity_ == 0) return;
  if (count_ == capacity_) {
    sum_ -= samples_[head_].value;
    head_ = (head_ + 1) % capacity_;
    --count_;
  }
  samples_[(head_ + count_) % capacity_] = {value, timeMs};
  ++count_;
  sum_ += value;
}

void CStatsWindow::Clear() {
  head_ = 0;
  count_ = 0;
  sum_ = 0;
}

uint32_t CStatsWindow::GetSpanMs() const {
  if (count_ < 2) return 0;
  const uint32_t oldest = samples_[head_].timeMs;
  const uint32_t newest = samples_[(head_ + count_ - 1) % capacity_].timeMs;
  return newest - oldest;  // the clock wraps; the difference does not
}

float CStatsWindow::GetRate() const {
  const uint32_t span = GetSpanMs();
  if (span == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(sum_) / (static_cast<double>(span) / 1000.0));
}

}  // namespace qv
