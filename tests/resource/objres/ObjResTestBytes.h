// Byte-level helpers for the object-resource format tests: little-endian fields written into a
// built file (to damage it) and a memory stream over a byte vector.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/core/stream/Stream.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

inline uint32_t U32At(const Bytes& bytes, uint64_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

inline void PutU32At(Bytes& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutFloatAt(Bytes& bytes, uint64_t offset, float value) {
  PutU32At(bytes, offset, std::bit_cast<uint32_t>(value));
}

inline StreamInPtr MemoryStream(const Bytes& bytes) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_NE(stream, nullptr);
  return stream;
}

}  // namespace qv::test
