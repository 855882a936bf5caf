// A parameter block's packed entries read plainly from its buffer (key, value size, value bytes),
// so tests look at what the block holds without its own walk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/params/ParameterBlock.h"

namespace qv::test {

struct RawEntry {
  uint32_t key = 0;
  uint32_t size = 0;
  std::vector<uint8_t> value;
};

inline std::vector<RawEntry> ReadEntries(const CParameterBlock& block) {
  std::vector<RawEntry> entries;
  const uint8_t* at = block.GetBuffer();
  const uint8_t* end = at + block.GetByteSize();
  while (at < end) {
    RawEntry entry;
    std::memcpy(&entry.key, at, 4);
    std::memcpy(&entry.size, at + 4, 4);
    entry.value.assign(at + 8, at + 8 + entry.size);
    at += 8 + entry.size;
    entries.push_back(entry);
  }
  EXPECT_EQ(at, end) << "the last entry runs past the byte size";
  return entries;
}

inline std::vector<uint32_t> Keys(const CParameterBlock& block) {
  std::vector<uint32_t> keys;
  for (const RawEntry& entry : ReadEntries(block)) keys.push_back(entry.key);
  return keys;
}

// The fields of a texture value: kind (u16), index (u16), extra (u32), then the object pointer.
inline uint16_t KindAt(const std::vector<uint8_t>& value) {
  uint16_t kind = 0;
  std::memcpy(&kind, value.data(), 2);
  return kind;
}
inline uint32_t ExtraAt(const std::vector<uint8_t>& value) {
  uint32_t extra = 0;
  std::memcpy(&extra, value.data() + 4, 4);
  return extra;
}
inline const void* ObjectAt(const std::vector<uint8_t>& value) {
  const void* object = nullptr;
  std::memcpy(&object, value.data() + 8, sizeof(object));
  return object;
}

inline float FloatAt(const std::vector<uint8_t>& value, size_t index = 0) {
  float f = 0;
  std::memcpy(&f, value.data() + 4 * index, 4);
  return f;
}

}  // namespace qv::test
