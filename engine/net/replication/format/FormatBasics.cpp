/*
 * Holds the checked primitives that the record codecs read with: bounded strings, bit windows,
 * packed integers and a test for names that become resource paths. Each reports bad or missing
 * input by returning false, and the codecs pass that up as a failed record. Output counts only
 * after a true result, since a failed string read can leave part of the text in the buffer.
 */
#include "engine/net/replication/format/FormatBits.h"
#include "engine/net/replication/format/ReplicationFormat.h"

namespace qv {
namespace repl_bits {

bool ReadBoundedString(CMessageReader& reader, char* buffer, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t unit = 0;
    if (!Read(reader, 8, unit)) return false;
    buffer[i] = static_cast<char>(unit);
    if (unit == 0) return true;
  }
  // No terminator within the buffer.
  buffer[size - 1] = '\0';
  return false;
}

bool ReadWindow(CMessageReader& reader, uint32_t count, CMessageReader& window) {
  if (reader.GetBitsLeft() < count) return false;
  // The window is taken at the current position, so it must be set up before the reader skips past
  // those bits.
  window.InitRange(reader, reader.GetPosition(), count);
  reader.Skip(count);
  return true;
}

}  // namespace repl_bits

namespace {

// Pieces of 8, 4 and then ten times 2 bits make exactly 32, so the shifts stay within the 32-bit
// result.
constexpr uint32_t kMaxPackedPieces = 12;
constexpr uint32_t PieceBits(uint32_t piece) { return piece == 0 ? 8 : piece == 1 ? 4 : 2; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool ReadRecordMarker(CMessageReader& reader, bool& more) { return repl_bits::ReadFlag(reader, more); }

// Each piece is followed by a flag telling whether another comes. For 300 (0x12C) the first piece
// is 0x2C with the flag set and the second is 1 with it clear: 44 + (1 << 8) = 300. A flag still
// set after the twelfth piece fails. The limit is exclusive, and being 64 bits wide it can also
// admit every 32-bit value.
bool ReadCheckedPackedUInt(CMessageReader& reader, uint32_t& value, uint64_t limit) {
  uint32_t result = 0;
  uint32_t shift = 0;
  for (uint32_t piece = 0; piece < kMaxPackedPieces; ++piece) {
    const uint32_t bits = PieceBits(piece);
    uint32_t chunk = 0;
    bool more = false;
    if (!repl_bits::Read(reader, bits, chunk) || !repl_bits::ReadFlag(reader, more)) return false;
    result |= chunk << shift;
    shift += bits;
    if (!more) {
      // The writer stops as soon as the rest is zero: a zero last piece after the first is padding.
      if (piece > 0 && chunk == 0) return false;
      if (result >= limit) return false;
      value = result;
      return true;
    }
  }
  return false;
}

bool IsSafeResourceName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (IsSeparator(name[0])) return false;
  const char first = name[0];
  if (((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && name[1] == ':') return false;
  const char* segment = name;
  for (const char* p = name;; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0 || IsSeparator(*p)) {
      // Checked at each separator and at the end, so "a/../b" and "a/.." fail while "a..b" passes.
      if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
      if (c == 0) return true;
      segment = p + 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return false;
  }
}

}  // namespace qv
