// Bits of a writer as a '0'/'1' string in write order, and expected layouts built field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/net/message/Message.h"

namespace qv::test {

inline std::string BitsWritten(CMessageWriter& writer) {
  CMessageReader reader(writer);
  std::string out;
  while (reader.GetBitsLeft() > 0) out.push_back(reader.ReadBit() ? '1' : '0');
  return out;
}

// A field of n bits, least significant first.
inline std::string Field(uint32_t value, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(((value >> i) & 1u) != 0 ? '1' : '0');
  return out;
}

inline std::string FloatField(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return Field(bits, 32);
}

inline std::string StringField(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) out += Field(static_cast<uint8_t>(*p), 8);
  return out + Field(0, 8);
}

// Packed integer: pieces of 8, 4, 2, 2, ... bits, each followed by a continuation bit.
inline std::string PackedField(uint32_t value) {
  std::string out;
  for (uint32_t piece = 0;; ++piece) {
    const uint32_t bits = piece == 0 ? 8 : piece == 1 ? 4 : 2;
    out += Field(value, bits);
    value >>= bits;
    out += value != 0 ? "1" : "0";
    if (value == 0) return out;
  }
}

// A reader over a '0'/'1' string.
inline CMessageReader ReaderOf(const std::string& bits) {
  CMessageWriter writer;
  for (char c : bits) writer.WriteBits(c == '1' ? 1 : 0, 1);
  return CMessageReader(writer);
}

}  // namespace qv::test
