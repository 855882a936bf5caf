/*
 * Keeps fixed-size rings that overwrite their oldest entry once full. Bandwidth bits merge into
 * the newest entry until it is 100 ms old, while the delivery and drop rings store one value per
 * push. Queries rescan the stored entries, so no running totals need to be kept in step.
 */
#include "engine/net/reliable/Histories.h"

#include "engine/net/reliable/PacingBucket.h"

namespace qv {

void CBandwidthHistory::Add(uint32_t bits, uint32_t nowMs) {
  // Unsigned subtraction keeps the age right when the millisecond clock wraps.
  if (count_ != 0 && nowMs - entries_[newest_].start < kEntryMs) {
    entries_[newest_].bits += bits;
    return;
  }
  newest_ = count_ == 0 ? 0 : (newest_ + 1) % kEntries;
  if (count_ < kEntries) ++count_;
  entries_[newest_] = Entry{bits, nowMs};
}

uint32_t CBandwidthHistory::GetRate(uint32_t nowMs) const {
  if (count_ == 0) return 0;
  // In a full ring with newest_ 3 this gives (3 + 16 + 1 - 16) % 16 = 4, the slot overwritten
  // next.
  const uint32_t oldest = (newest_ + kEntries + 1 - count_) % kEntries;
  uint64_t bits = 0;
  for (uint32_t i = 0; i < count_; ++i) bits += entries_[(oldest + i) % kEntries].bits;
  const uint32_t span = nowMs - entries_[oldest].start;
  if (span == 0) return 0;
  return ClampToU32(bits * 1000 / span);
}

void CDeliveryHistory::Push(bool acknowledged) {
  outcomes_[next_] = acknowledged ? 1 : 0;
  next_ = (next_ + 1) % kEntries;
  if (count_ < kEntries) ++count_;
}

float CDeliveryHistory::GetLossRatio() const {
  uint32_t acks = 0;
  uint32_t resends = 0;
  for (uint32_t i = 0; i < count_; ++i) (outcomes_[i] != 0 ? acks : resends)++;
  if (resends == 0) return 0.0f;
  return static_cast<float>(resends) / static_cast<float>(acks + resends);
}

void CDropHistory::Push(float value) {
  values_[next_] = value;
  next_ = (next_ + 1) % kEntries;
  if (count_ < kEntries) ++count_;
}

float CDropHistory::GetMean() const {
  if (count_ == 0) return 0.0f;
  double sum = 0;
  for (uint32_t i = 0; i < count_; ++i) sum += values_[i];
  return static_cast<float>(sum / count_);
}

}  // namespace qv
