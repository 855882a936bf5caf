// Shader parameter keys: 32 bits, the parameter's type in the top 4 bits and the 28-bit id of its
// name below (the name hash, seed 0, masked). Keys compare as unsigned numbers, so every texture
// entry (type 1) sorts before the others, and one name with two types gives two keys ordered by
// type. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "engine/core/string/NameHash.h"

namespace qv {

inline constexpr uint32_t kParameterTypeNone = 0;
inline constexpr uint32_t kParameterTypeTexture = 1;  // a CParameterValue
inline constexpr uint32_t kParameterTypeFloat3 = 2;
inline constexpr uint32_t kParameterTypeFloat4 = 3;
inline constexpr uint32_t kParameterTypeInt = 4;
inline constexpr uint32_t kParameterTypeFloat = 5;
inline constexpr uint32_t kParameterTypeBool = 6;  // a 32-bit 0 or 1
inline constexpr uint32_t kParameterTypeFloat4x4 = 9;
inline constexpr uint32_t kParameterTypeFloat4x3 = 10;
inline constexpr uint32_t kParameterTypeFloat2 = 11;

inline constexpr uint32_t kParameterIdMask = 0x0FFFFFFF;
inline constexpr uint32_t kParameterTypeShift = 28;

// Bytes of a texture value. The value keeps a full pointer, so on 64-bit targets it takes 16
// bytes where a 32-bit layout took 12; the packed entries only live in this process.
inline constexpr uint32_t kParameterTextureValueSize = sizeof(void*) == 8 ? 16 : 12;

constexpr uint32_t MakeParameterKey(uint32_t type, uint32_t id) {
  return (type << kParameterTypeShift) | (id & kParameterIdMask);
}
constexpr uint32_t GetParameterKeyType(uint32_t key) { return key >> kParameterTypeShift; }
constexpr uint32_t GetParameterKeyId(uint32_t key) { return key & kParameterIdMask; }

// The 28-bit id of a parameter name.
constexpr uint32_t GetParameterNameId(const char* name) { return ComputeNameHash(name, 0) & kParameterIdMask; }

// Bytes of a value of the type; 0 for types without a value (0, 7, 8) and for the unused 12-15.
constexpr uint32_t GetParameterValueSize(uint32_t type) {
  switch (type) {
    case kParameterTypeTexture: return kParameterTextureValueSize;
    case kParameterTypeFloat3: return 12;
    case kParameterTypeFloat4: return 16;
    case kParameterTypeInt:
    case kParameterTypeFloat:
    case kParameterTypeBool: return 4;
    case kParameterTypeFloat4x4: return 64;
    case kParameterTypeFloat4x3: return 48;
    case kParameterTypeFloat2: return 8;
    default: return 0;
  }
}

// The matrix values as one argument, so a posted setter copies them into its command.
struct ParameterFloat4x3 {
  float values[12];
};
struct ParameterFloat4x4 {
  float values[16];
};

}  // namespace qv
