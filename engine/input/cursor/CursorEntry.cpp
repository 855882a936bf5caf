// One cursor entry: a PNG stream or a bitmap with its AND mask.
#include <array>
#include <cstring>

#include "engine/input/cursor/CursorBytes.h"
#include "engine/input/cursor/CursorFile.h"
#include "engine/input/cursor/CursorPng.h"

namespace qv {
namespace {

using cursorfile::Fits;
using cursorfile::I32;
using cursorfile::U16;
using cursorfile::U32;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;

bool Fail(std::string& error, const char* text) {
  error = text;
  return false;
}

// Rounds a row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, and (72 + 31) / 32 * 4
// gives 12 bytes.
uint64_t RowBytes(uint32_t width, uint32_t bits) { return (uint64_t{width} * bits + 31) / 32 * 4; }

// Checks the header, palette, pixels and mask against the entry before the picture is allocated,
// so the pixel loops need no checks of their own. The first pass writes colours, the second lets
// the mask settle alpha.
bool DecodeBitmap(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  if (bytes.size() < kInfoHeaderSize) return Fail(error, "cursor bitmap: shorter than its header");
  const uint32_t headerSize = U32(bytes, 0);
  // The palette or pixels start right after the header, so a longer header is skipped by its
  // stated size, which must therefore lie inside the entry.
  if (headerSize < kInfoHeaderSize || headerSize > bytes.size()) {
    return Fail(error, "cursor bitmap: bad header size");
  }
  const int32_t width = I32(bytes, 4);
  const int32_t doubledHeight = I32(bytes, 8);
  const uint16_t bits = U16(bytes, 14);
  // The stored height covers picture and mask, so 64 means 32 rows of each; it must be even to
  // halve exactly. Negative heights are refused with the rest.
  if (width < 1 || width > static_cast<int32_t>(kMaxCursorDimension) || doubledHeight < 2 ||
      doubledHeight > static_cast<int32_t>(2 * kMaxCursorDimension) || doubledHeight % 2 != 0) {
    return Fail(error, "cursor bitmap: dimensions outside 1 to 256");
  }
  if (U16(bytes, 12) != 1) return Fail(error, "cursor bitmap: plane count is not 1");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return Fail(error, "cursor bitmap: unsupported bit depth");
  }
  if (U32(bytes, 16) != kUncompressed) return Fail(error, "cursor bitmap: compressed bitmaps are not supported");
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(doubledHeight) / 2;

  std::array<uint32_t, 256> palette{};
  uint64_t at = headerSize;
  if (bits <= 8) {
    uint32_t colours = U32(bytes, 32);
    // A count of 0 stands for the full palette, such as 16 colours at 4 bits.
    if (colours == 0) colours = 1u << bits;
    if (colours > (1u << bits)) return Fail(error, "cursor bitmap: palette larger than its bit depth allows");
    if (!Fits(bytes, at, uint64_t{colours} * 4)) return Fail(error, "cursor bitmap: palette runs past the entry");
    // Slots past the stored colours stay 0, so a pixel whose index exceeds a short palette comes
    // out black and never reads outside the array.
    for (uint32_t i = 0; i < colours; ++i) palette[i] = U32(bytes, at + i * 4);
    at += uint64_t{colours} * 4;
  }
  const uint64_t colourRow = RowBytes(w, bits);
  const uint64_t maskRow = RowBytes(w, 1);
  const uint64_t colourAt = at;
  const uint64_t maskAt = colourAt + colourRow * h;
  // One check covers both planes. Sides of at most 256 keep these products far below the 64-bit
  // limit.
  if (!Fits(bytes, colourAt, colourRow * h + maskRow * h)) {
    return Fail(error, "cursor bitmap: pixels or mask run past the entry");
  }

  out.width = w;
  out.height = h;
  out.rgba.assign(uint64_t{w} * h * 4, 0);
  bool anyAlpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    // Output row 0 comes from the last stored row, which turns the picture top row first.
    const uint8_t* row = bytes.data() + colourAt + colourRow * (h - 1 - y);  // bottom-up
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &out.rgba[(uint64_t{y} * w + x) * 4];
      uint32_t bgra;
      if (bits == 32) {
        bgra = U32(std::span<const uint8_t>(row + x * 4, 4), 0);
      } else if (bits == 24) {
        const uint8_t* p = row + x * 3;
        bgra = p[0] | (p[1] << 8) | (p[2] << 16) | 0xff000000u;
      } else {
        const uint32_t bit = x * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, so the low half of that byte.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        bgra = (palette[index] & 0x00ffffffu) | 0xff000000u;
      }
      // The value holds alpha in its top byte, then red, green and blue, and is stored as R, G, B,
      // A.
      px[0] = static_cast<uint8_t>(bgra >> 16);
      px[1] = static_cast<uint8_t>(bgra >> 8);
      px[2] = static_cast<uint8_t>(bgra);
      px[3] = static_cast<uint8_t>(bgra >> 24);
      if (px[3] != 0) anyAlpha = true;
    }
  }
  // Pixels with their own alpha ignore the mask; older 32-bit entries leave alpha 0 everywhere.
  if (bits == 32 && anyAlpha) return true;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = bytes.data() + maskAt + maskRow * (h - 1 - y);
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &out.rgba[(uint64_t{y} * w + x) * 4];
      // The highest bit is the leftmost pixel. A clear bit has to set alpha to 255, because a
      // 32-bit entry that gets here has alpha 0 in every pixel.
      if ((row[x / 8] >> (7 - x % 8)) & 1) {
        std::memset(px, 0, 4);
      } else {
        px[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

// Chooses the decoder by the PNG signature and treats anything else, even an entry too short to
// hold one, as a bitmap. The second reset drops a picture that a decoder had partly filled before
// it failed.
bool DecodeCursorEntry(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  out = CursorImage{};
  bool ok;
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
    ok = DecodeCursorPng(bytes, out, error);
  } else {
    ok = DecodeBitmap(bytes, out, error);
  }
  if (!ok) out = CursorImage{};
  return ok;
}

}  // namespace qv
