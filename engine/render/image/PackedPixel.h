// One uncompressed pixel as a little-endian number of its format's byte count: how conversions,
// blurs and level writes read and write texels. Formats made by hand may claim more than 4 bytes;
// the bytes past the fourth hold no channel (read as nothing, written as 0).
#pragma once

#include <cstdint>

namespace qv {

inline uint32_t ReadPackedPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes && i < 4; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

inline void WritePackedPixel(uint8_t* p, uint32_t bytes, uint32_t value) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

}  // namespace qv
