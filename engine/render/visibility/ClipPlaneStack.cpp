/*
 * Keeps plane records in a vector that only grows; the live part is the first size_ entries, so
 * truncating just lowers size_ and leaves the old records behind to be overwritten.
 */
#include "engine/render/visibility/ClipPlaneStack.h"

namespace qv {

ClipPlaneStack::ClipPlaneStack() { records_.resize(kGrowStep); }

void ClipPlaneStack::Reserve(uint32_t size) {
  if (size <= records_.size()) return;
  // Rounds up to whole steps: a size of 257 gives (257 + 255) / 256 = 2 steps, so 512 records.
  const uint32_t steps = (size + kGrowStep - 1) / kGrowStep;
  records_.resize(static_cast<std::size_t>(steps) * kGrowStep);
}

void ClipPlaneStack::Load(uint32_t count, const Vec4* planes) {
  Reserve(count);
  for (uint32_t i = 0; i < count; ++i) records_[i] = MakePlaneRecord(planes[i]);
  size_ = count;
}

void ClipPlaneStack::Push(const PlaneRecord& record) {
  // Copied first: the record may be one of the stack's own, which growing moves.
  const PlaneRecord copy = record;
  Reserve(size_ + 1);
  records_[size_++] = copy;
}

void ClipPlaneStack::PushCopy(uint32_t first, uint32_t count) {
  Reserve(size_ + count);
  for (uint32_t i = 0; i < count; ++i) records_[size_ + i] = records_[first + i];
  size_ += count;
}

void ClipPlaneStack::Truncate(uint32_t size) {
  if (size < size_) size_ = size;
}

}  // namespace qv
