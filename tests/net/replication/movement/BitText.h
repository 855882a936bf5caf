// Bits as text ("0"/"1" in stream order) for golden layouts, and readers made from such text.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "engine/net/message/Message.h"

namespace qv::test {

// Builds the expected bits of a layout field by field, least significant bit first per field.
class BitText {
 public:
  BitText& Put(uint64_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) text_ += ((value >> i) & 1) ? '1' : '0';
    return *this;
  }
  BitText& Flag(bool on) { return Put(on ? 1 : 0, 1); }
  BitText& Float(float value) { return Put(std::bit_cast<uint32_t>(value), 32); }
  BitText& Append(const std::string& bits) {
    text_ += bits;
    return *this;
  }
  const std::string& Str() const { return text_; }

 private:
  std::string text_;
};

inline std::string BitsOf(CMessageWriter& writer) {
  CMessageReader reader(writer);
  std::string text;
  while (reader.GetBitsLeft() > 0) text += reader.ReadBit() ? '1' : '0';
  return text;
}

inline CMessageReader ReaderOf(const std::string& bits) {
  CMessageWriter writer;
  for (char c : bits) writer.WriteBits(c == '1' ? 1 : 0, 1);
  return CMessageReader(writer);
}

}  // namespace qv::test
