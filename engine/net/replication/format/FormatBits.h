// Checked bit reads and float writes shared by the record codecs of this folder. Every read
// checks that the bits are there first: a record cut short fails instead of reading zeros.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "engine/net/message/Message.h"

namespace qv::repl_bits {

// Reads `n` bits into `value`; false (nothing read) when fewer are left.
inline bool Read(CMessageReader& reader, uint32_t n, uint32_t& value) {
  if (reader.GetBitsLeft() < n) return false;
  value = reader.ReadBits(n);
  return true;
}

template <typename T>
inline bool ReadAs(CMessageReader& reader, uint32_t n, T& value) {
  uint32_t raw = 0;
  if (!Read(reader, n, raw)) return false;
  value = static_cast<T>(raw);
  return true;
}

inline bool ReadFlag(CMessageReader& reader, bool& value) {
  uint32_t raw = 0;
  if (!Read(reader, 1, raw)) return false;
  value = raw != 0;
  return true;
}

inline uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline void WriteFloat(CMessageWriter& writer, float value) { writer.WriteBits(FloatBits(value), 32); }

// A finite 32-bit float.
inline bool ReadFloat(CMessageReader& reader, float& value) {
  uint32_t raw = 0;
  if (!Read(reader, 32, raw)) return false;
  std::memcpy(&value, &raw, sizeof value);
  return std::isfinite(value);
}

inline void WriteVec3(CMessageWriter& writer, const Vec3& v) {
  WriteFloat(writer, v.x);
  WriteFloat(writer, v.y);
  WriteFloat(writer, v.z);
}

inline bool ReadVec3(CMessageReader& reader, Vec3& v) {
  return ReadFloat(reader, v.x) && ReadFloat(reader, v.y) && ReadFloat(reader, v.z);
}

inline void WriteQuat(CMessageWriter& writer, const Quaternion& q) {
  WriteFloat(writer, q.x);
  WriteFloat(writer, q.y);
  WriteFloat(writer, q.z);
  WriteFloat(writer, q.w);
}

inline bool ReadQuat(CMessageReader& reader, Quaternion& q) {
  return ReadFloat(reader, q.x) && ReadFloat(reader, q.y) && ReadFloat(reader, q.z) && ReadFloat(reader, q.w);
}

// An 8-bit string into a buffer of `size` bytes: fails when the terminator is missing or the
// string needs more than size - 1 characters.
bool ReadBoundedString(CMessageReader& reader, char* buffer, uint32_t size);

// `count` bits of the reader as a window (no copy); fails when fewer are left.
bool ReadWindow(CMessageReader& reader, uint32_t count, CMessageReader& window);

}  // namespace qv::repl_bits
