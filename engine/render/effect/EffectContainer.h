// The ".fxo" container around an effect payload (the layout is in ShaderEffect.h): the reader
// that checks it and applies its annotations, kept apart from the effect so that the byte
// handling can be tested and fuzzed without a device.
//
// Every length is checked against the bytes that remain: an annotation's name and value, and the
// payload size of version 4 (a size larger than the rest is refused; bytes after the payload are
// ignored). An annotation value is read from a terminated copy of its first 127 bytes.
//
// Threads: any; no state.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint16_t kDefaultSolidSortIndex = 4;
inline constexpr uint16_t kMaxSolidSortIndex = 9;
// Of an annotation: the name bytes and value bytes kept (the rest is skipped).
inline constexpr uint32_t kAnnotationNameKept = 63;
inline constexpr uint32_t kAnnotationValueKept = 127;

struct EffectContainer {
  uint32_t version = 0;
  uint8_t header[16] = {};
  uint16_t solidSortIndex = kDefaultSolidSortIndex;
  uint16_t unsupported = 0;
  const uint8_t* payload = nullptr;  // inside the bytes read
  uint32_t payloadSize = 0;
};

// Reads the container; false with a reason (a static text) when it is damaged.
bool ReadEffectContainer(const uint8_t* bytes, uint32_t size, EffectContainer* container, const char** error);

// The solid sort index of a "k_nSolidSortIndex" value: its first 127 bytes read as an integer
// (base 0: decimal, 0x hexadecimal, 0 octal; reading stops at the first byte that does not
// belong), clamped to 0..9; an empty value gives 0.
uint16_t ParseSolidSortIndex(const uint8_t* value, uint32_t length);
// Whether a "k_bUnsupportedShader" value marks the effect unsupported: "true", ignoring case.
bool IsUnsupportedShaderValue(const uint8_t* value, uint32_t length);

}  // namespace qv
