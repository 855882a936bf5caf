#include "engine/net/message/Message.h"

namespace qv {
namespace {

// Pieces of 8, 4, then 2 bits: twelve pieces carry all 32 bits of a value.
constexpr uint32_t kMaxPieces = 12;

constexpr uint32_t PieceBits(uint32_t piece) { return piece == 0 ? 8 : piece == 1 ? 4 : 2; }

}  // namespace

// The pieces and their continuation bits (at most 44) are gathered first and written at once.
void WritePackedUInt(uint32_t value, CMessageWriter& writer) {
  if (value < 256) {
    writer.WriteBits(value, 9);  // one piece and a 0
    return;
  }
  uint64_t bits = 0;
  uint32_t count = 0;
  for (uint32_t piece = 0;; ++piece) {
    const uint32_t size = PieceBits(piece);
    bits |= uint64_t{value & ((1u << size) - 1u)} << count;
    value >>= size;
    count += size;
    if (value == 0) break;
    bits |= uint64_t{1} << count;
    ++count;
  }
  writer.WriteBits64(bits, count + 1);  // the last continuation bit is the 0 above the pieces
}

bool ReadPackedUInt(CMessageReader& reader, uint32_t* value) {
  uint32_t result = 0;
  uint32_t shift = 0;
  for (uint32_t piece = 0; piece < kMaxPieces; ++piece) {
    const uint32_t bits = PieceBits(piece);
    result |= reader.ReadBits(bits) << shift;
    shift += bits;
    if (!reader.ReadBit()) {
      *value = result;
      return true;
    }
  }
  // No writer continues after the 32nd bit.
  reader.MarkMalformed();
  *value = 0xFFFFFFFFu;
  return false;
}

}  // namespace qv
