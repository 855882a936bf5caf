/*
 * Writes and reads message lengths in a code that takes 8 bits, 12 bits or more as the value
 * grows. The size function has to match the writer's flags bit for bit. The reader checks the bits
 * left before each group and, on failure, rewinds and leaves *n untouched.
 */
#include "engine/net/reliable/LengthCode.h"

#include "engine/net/message/Message.h"

namespace qv {

uint32_t LengthCodeBits(uint32_t n) {
  if (n < 128) return 8;
  if (n < 1024) return 12;
  uint32_t bits = 12;
  // For n = 5000, n >> 10 is 4, which has three significant bits, so the code takes 12 + 6 = 18
  // bits.
  for (uint32_t rest = n >> 10; rest != 0; rest >>= 1) bits += 2;
  return bits;
}

void WriteLengthCode(uint32_t n, CMessageWriter& writer) {
  writer.WriteBits(n & 127u, 7);
  writer.WriteBits(n >= 128 ? 1u : 0u, 1);
  if (n < 128) return;
  writer.WriteBits((n >> 7) & 7u, 3);
  writer.WriteBits(n >= 1024 ? 1u : 0u, 1);
  if (n < 1024) return;
  for (uint32_t rest = n >> 10; rest != 0;) {
    writer.WriteBits(rest & 1u, 1);
    rest >>= 1;
    writer.WriteBits(rest != 0 ? 1u : 0u, 1);
  }
}

LengthCodeRead ReadLengthCode(CMessageReader& reader, uint32_t* n) {
  const uint32_t start = reader.GetPosition();
  auto fail = [&](LengthCodeRead why) {
    reader.Seek(start);
    return why;
  };
  if (reader.GetBitsLeft() < 8) return fail(LengthCodeRead::kShort);
  uint32_t value = reader.ReadBits(7);
  if (!reader.ReadBit()) {
    *n = value;
    return LengthCodeRead::kOk;
  }
  if (reader.GetBitsLeft() < 4) return fail(LengthCodeRead::kShort);
  value |= reader.ReadBits(3) << 7;
  if (!reader.ReadBit()) {
    *n = value;
    return LengthCodeRead::kOk;
  }
  for (uint32_t i = 0;; ++i) {
    // The cap keeps the shift below at 31 or less, within the 32-bit value.
    if (i == kMaxLengthCodeExtensionBits) return fail(LengthCodeRead::kMalformed);
    if (reader.GetBitsLeft() < 2) return fail(LengthCodeRead::kShort);
    value |= reader.ReadBits(1) << (10 + i);
    if (!reader.ReadBit()) break;
  }
  *n = value;
  return LengthCodeRead::kOk;
}

}  // namespace qv
