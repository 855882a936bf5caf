// Little-endian field encoding of the timer save format (internal to the timer folder).
#pragma once

#include <bit>
#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv::timer_bytes {

// Shifts place each byte, so the layout does not depend on the host's byte order and `at` needs no
// alignment: 0x01020304 is stored as 04 03 02 01.
inline void PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline void PutU64(uint8_t* at, uint64_t value) {
  PutU32(at, static_cast<uint32_t>(value));
  PutU32(at + 4, static_cast<uint32_t>(value >> 32));
}

inline uint32_t GetU32(const uint8_t* at) {
  // Each byte is widened before its shift; left as uint8_t it would promote to signed int, and a
  // top byte of 0x80 or more would reach the sign bit.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

inline uint64_t GetU64(const uint8_t* at) {
  return static_cast<uint64_t>(GetU32(at)) | static_cast<uint64_t>(GetU32(at + 4)) << 32;
}

// Stores the bit pattern rather than a converted number, so 1.0f becomes 0x3f800000 and is written
// as 00 00 80 3f.
inline void PutF32(uint8_t* at, float value) { PutU32(at, std::bit_cast<uint32_t>(value)); }
inline void PutF64(uint8_t* at, double value) { PutU64(at, std::bit_cast<uint64_t>(value)); }
inline float GetF32(const uint8_t* at) { return std::bit_cast<float>(GetU32(at)); }
inline double GetF64(const uint8_t* at) { return std::bit_cast<double>(GetU64(at)); }

inline bool WriteU32(IStreamOut& out, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  // Write reports success as 0.
  return out.Write(bytes, sizeof bytes) == 0;
}

// False when the read failed (value 0).
inline bool ReadU32(IStreamIn& in, uint32_t& value) {
  value = ReadU32LE(in);
  return !in.HasError();
}

}  // namespace qv::timer_bytes
