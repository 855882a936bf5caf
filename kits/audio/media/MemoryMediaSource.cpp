/*
 * Copies reads out of the source's own vector, with position_ marking the next byte.
 */
#include <algorithm>
#include <cstring>

#include "kits/audio/media/MediaSource.h"

namespace audiokit {

CMemoryMediaSource::CMemoryMediaSource(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

CMemoryMediaSource::CMemoryMediaSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

size_t CMemoryMediaSource::Read(void* dst, size_t bytes) {
  // The subtraction cannot underflow because Seek and Read keep position_ at or below the size; at
  // the end n is 0.
  const size_t n = std::min(bytes, bytes_.size() - position_);
  if (n > 0) std::memcpy(dst, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool CMemoryMediaSource::Seek(uint64_t offset) {
  if (offset > bytes_.size()) return false;
  position_ = static_cast<size_t>(offset);
  return true;
}

}  // namespace audiokit
