/*
 * Copies each write into memory the caller owns, at a position that Seek may move back to
 * overwrite earlier bytes. The position never passes the capacity, so the room left cannot wrap.
 * The buffer is never freed here, neither on Release nor when SetBuffer replaces it.
 */
#include "engine/core/stream/MemoryStreamOut.h"

#include <cstring>

#include "engine/core/stream/StreamPool.h"

namespace qv {

void CMemoryStreamOut::Release() { TStreamPool<CMemoryStreamOut>::Delete(this); }

int CMemoryStreamOut::Write(const void* data, size_t length) {
  // A later, shorter write may still fit and return 0, but the error stays set.
  if (length > capacity_ - position_) return FailWrite();
  if (length > 0) std::memcpy(buffer_ + position_, data, length);
  position_ += length;
  return 0;
}

int CMemoryStreamOut::Seek(uint64_t position) {
  if (position > capacity_) return FailWrite();
  position_ = position;
  return 0;
}

bool CMemoryStreamOut::SetBuffer(void* buffer, uint64_t capacity) {
  if (buffer == nullptr && capacity > 0) return false;
  buffer_ = static_cast<uint8_t*>(buffer);
  capacity_ = capacity;
  position_ = 0;
  ClearError();
  return true;
}

CMemoryStreamOut* CreateMemoryOutStream(void* buffer, uint64_t capacity) {
  if (buffer == nullptr && capacity > 0) return nullptr;
  return TStreamPool<CMemoryStreamOut>::New(static_cast<uint8_t*>(buffer), capacity);
}

}  // namespace qv
