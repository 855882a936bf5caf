// Reading an archive's bytes field by field in tests: little-endian fields and names of the name
// block, so layout checks do not go through the reader under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

inline uint32_t U32At(const std::vector<uint8_t>& bytes, uint64_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

inline uint64_t U64At(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return U32At(bytes, offset) | (uint64_t{U32At(bytes, offset + 4)} << 32);
}

inline void PutU32At(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutU64At(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value) {
  PutU32At(bytes, offset, static_cast<uint32_t>(value));
  PutU32At(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

// The name at offset in the name block that follows the 48-byte header.
inline std::string NameAt(const std::vector<uint8_t>& bytes, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + 48 + offset));
}

// Bytes that no compressor shrinks, the same for a seed.
inline std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// Text-like bytes that compress well, varying with the seed.
inline std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  static const char kWords[] = "arena team spawn tower lane shield mana ";
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(kWords[(i * 7 + seed + i / 97) % (sizeof(kWords) - 1)]);
  return bytes;
}

}  // namespace qv::test
