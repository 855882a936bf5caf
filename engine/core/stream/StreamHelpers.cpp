/*
 * Reads and writes counted strings and little-endian values through the stream interfaces alone,
 * so it works on every stream kind. A counted string is a 16-bit length followed by that many
 * characters with no terminator. One routine reads and one writes both character widths, told
 * apart by the character size. Reading consumes the whole string even when the buffer keeps only
 * part of it, so the next read starts at the following field.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/stream/Stream.h"

namespace qv {
namespace {

constexpr size_t kSkipPiece = 256;
constexpr size_t kMaxCountedChars = 0xffff;

uint32_t ReadTruncated(IStreamIn& stream, void* buffer, uint32_t capacity, size_t charSize) {
  if (buffer == nullptr) capacity = 0;
  uint16_t count = 0;
  stream.Read(&count, sizeof(count));  // a failure leaves count 0
  // One place is kept for the terminator: a count of 10 with capacity 4 keeps 3 characters and
  // skips 7. Capacity 0 is handled apart because capacity - 1 would wrap.
  const uint32_t kept = capacity == 0 ? 0 : std::min<uint32_t>(count, capacity - 1);
  auto* out = static_cast<uint8_t*>(buffer);
  if (kept > 0) stream.Read(out, kept * charSize);
  if (capacity > 0) std::memset(out + kept * charSize, 0, charSize);
  if (count > kept) SkipBytes(stream, static_cast<uint64_t>(count - kept) * charSize);
  return kept;
}

int WriteCounted(IStreamOut& stream, const void* text, size_t count, size_t charSize) {
  // Refused before anything is written, since 65536 would be stored as length 0 and the characters
  // after it would be read as other data.
  if (count > kMaxCountedChars) {
    stream.SetError();
    return 1;
  }
  const auto length = static_cast<uint16_t>(count);
  int failed = stream.Write(&length, sizeof(length));
  if (count > 0) failed |= stream.Write(text, count * charSize);
  return failed;
}

}  // namespace

int SkipBytes(IStreamIn& stream, uint64_t count) {
  uint8_t scratch[kSkipPiece];
  while (count > 0) {
    // 600 bytes go as 256, 256 and 88. Reading them away needs no seekable stream.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, kSkipPiece));
    if (stream.Read(scratch, piece) != 0) return 1;
    count -= piece;
  }
  return 0;
}

uint64_t StreamBytesLeft(IStreamIn& stream) {
  const uint64_t size = stream.Size();
  const uint64_t position = stream.Tell();
  // A position at or past the end gives 0 where the unsigned subtraction would wrap.
  return position < size ? size - position : 0;
}

uint32_t ReadU32LE(IStreamIn& stream) {
  uint8_t bytes[4] = {};
  stream.Read(bytes, sizeof bytes);  // a failure leaves the bytes zero
  // Shifts make the result independent of the host's byte order: 01 02 00 00 gives 513.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

float ReadF32LE(IStreamIn& stream) { return std::bit_cast<float>(ReadU32LE(stream)); }

uint32_t ReadString16(IStreamIn& stream, char* buffer, uint32_t capacity) {
  return ReadTruncated(stream, buffer, capacity, sizeof(char));
}

uint32_t ReadWString16(IStreamIn& stream, char16_t* buffer, uint32_t capacity) {
  return ReadTruncated(stream, buffer, capacity, sizeof(char16_t));
}

int WriteString16(IStreamOut& stream, const char* text) {
  const size_t count = text != nullptr ? std::strlen(text) : 0;
  return WriteCounted(stream, text, count, sizeof(char));
}

int WriteWString16(IStreamOut& stream, const char16_t* text) {
  size_t count = 0;
  if (text != nullptr) {
    while (text[count] != u'\0') ++count;
  }
  return WriteCounted(stream, text, count, sizeof(char16_t));
}

}  // namespace qv
