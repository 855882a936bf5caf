#include "engine/net/message/Message.h"

namespace qv {
namespace {

// Pieces of 8, 4, then 2 bits: twelve pieces carry all 32 bits of a value.
constexpr uint32_t kMaxPieces = 12;

constexpr uint32_t PieceBits(uint32_t piece) { return piece == 0 ? 8 : piece == 1 ? 4 : 2; }

}  // namespace

void WritePackedUInt(uint32_t value, CMessageWriter& writer) {
  for (uint32_t piece = 0;; ++piece) {
    const uint32_t bits = PieceBits(piece);
    writer.WriteBits(value, bits);
    value >>= bits;
    writer.WriteBits(value != 0 ? 1 : 0, 1);
    if (value == 0) return;
  }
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
