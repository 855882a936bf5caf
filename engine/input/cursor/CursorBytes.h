// Little-endian reads with bounds checks for the cursor decoder (internal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::cursorfile {

// The offset is tested first, so the subtraction cannot wrap and no sum is formed that could
// overflow. An offset equal to the size fits only with length 0.
inline bool Fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}
// No bounds check here: the caller must know that both bytes exist.
inline uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// The caller must likewise vouch for four bytes. The casts keep the top byte's shift out of signed
// arithmetic.
inline uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline int32_t I32(std::span<const uint8_t> b, size_t at) { return static_cast<int32_t>(U32(b, at)); }

}  // namespace qv::cursorfile
