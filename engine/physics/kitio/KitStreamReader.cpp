/*
 * Wraps a borrowed engine stream and keeps no position of its own, so each read or seek moves the
 * stream's own position. Read clips to what is left, and Seek turns a signed offset and an origin
 * into one absolute target.
 */
#include "engine/physics/kitio/KitStreamReader.h"

#include <cstring>

namespace qv {

int CKitStreamReader::Read(void* buffer, int n) {
  if (stream_ == nullptr || n <= 0) return 0;
  const uint64_t size = stream_->Size();
  const uint64_t position = stream_->Tell();
  // A position past the end counts as nothing left; plain unsigned subtraction would wrap to a
  // huge number.
  const uint64_t remaining = position < size ? size - position : 0;
  size_t count = static_cast<size_t>(n);
  if (count > remaining) {
    // With n = 16 and 6 bytes left, all 16 are zeroed, 6 are read and 6 is returned.
    std::memset(buffer, 0, count);
    count = static_cast<size_t>(remaining);
  }
  if (count == 0) return 0;
  if (stream_->Read(buffer, count) != 0) return 0;
  return static_cast<int>(count);
}

int CKitStreamReader::Seek(int64_t offset, int origin) {
  if (stream_ == nullptr) return 1;
  int64_t base = 0;
  switch (origin) {
    case kSeekSet:
      base = 0;
      break;
    case kSeekCurrent:
      base = static_cast<int64_t>(stream_->Tell());
      break;
    case kSeekFromEnd:
      // size - offset: written as base + (-offset), which cannot overflow for any offset but the
      // most negative one.
      if (offset == INT64_MIN) return 1;
      base = static_cast<int64_t>(stream_->Size());
      offset = -offset;
      break;
    default:
      return 1;
  }
  // Overflow is tested before the sum is formed, because signed overflow is undefined.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return 1;
  return stream_->Seek(static_cast<uint64_t>(base + offset));
}

uint64_t CKitStreamReader::Tell() const { return stream_ != nullptr ? stream_->Tell() : 0; }

bool CKitStreamReader::SeekTellSupported() const { return stream_ != nullptr && stream_->CanSeek(); }

}  // namespace qv
