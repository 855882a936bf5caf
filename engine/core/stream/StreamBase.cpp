#include "engine/core/stream/StreamBase.h"

#include <bit>
#include <cstring>

namespace qv {

// Characters travel as raw 16-bit units; the engine's formats are little-endian.
static_assert(std::endian::native == std::endian::little);

int CStreamInBase::FailRead(void* buffer, size_t length) {
  if (buffer != nullptr && length > 0) std::memset(buffer, 0, length);
  error_ = true;
  return 1;
}

uint32_t CStreamInBase::ReadCounted(void* buffer, uint32_t capacity, size_t charSize) {
  if (buffer == nullptr) capacity = 0;
  uint16_t count = 0;
  Read(&count, sizeof(count));  // a failure leaves count 0 and the error set
  auto* out = static_cast<uint8_t*>(buffer);
  if (static_cast<uint32_t>(count) + 1 > capacity) {
    // The caller learns the length it needs; the characters stay in the stream for it to read
    // some other way (or skip). Nothing is left unterminated behind.
    if (capacity > 0) std::memset(out, 0, charSize);
    return count;
  }
  if (count > 0) Read(out, count * charSize);  // a failure zero-fills the characters
  std::memset(out + count * charSize, 0, charSize);
  return count;
}

uint32_t CStreamInBase::ReadWString16(char16_t* buffer, uint32_t capacity) {
  return ReadCounted(buffer, capacity, sizeof(char16_t));
}

uint32_t CStreamInBase::ReadString16(char* buffer, uint32_t capacity) {
  return ReadCounted(buffer, capacity, sizeof(char));
}

}  // namespace qv
