// TGA: an 18-byte header (no identification field, no colour map, image type 2: uncompressed true
// colour), 32 bits per pixel with 8 attribute (alpha) bits and the top-left origin, so the rows go
// out top-down as they come; then the 26-byte version-2 footer without extension or developer areas.
#include <cstdint>
#include <cstring>

#include "engine/render/imagefiles/ImageWriters.h"

namespace qv {

namespace {

constexpr uint8_t kTrueColour = 2;
constexpr uint8_t kAlphaBits = 8;
constexpr uint8_t kTopLeftOrigin = 0x20;
constexpr uint32_t kMaxSide = 0xffff;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // written with its terminating zero

}  // namespace

bool WriteTga(CFileStreamAdapter& out, const BgraPixels& pixels) {
  if (pixels.width > kMaxSide || pixels.height > kMaxSide) return false;

  out.WriteByte(0);  // identification field length
  out.WriteByte(0);  // no colour map
  out.WriteByte(kTrueColour);
  out.WriteUInt16(0).WriteUInt16(0).WriteByte(0);  // colour map: first entry, length, entry size
  out.WriteUInt16(0).WriteUInt16(0);               // x and y origin
  out.WriteUInt16(static_cast<uint16_t>(pixels.width));
  out.WriteUInt16(static_cast<uint16_t>(pixels.height));
  out.WriteByte(32);
  out.WriteByte(kAlphaBits | kTopLeftOrigin);

  const uint64_t rowBytes = static_cast<uint64_t>(pixels.width) * 4;
  for (uint32_t y = 0; y < pixels.height; ++y) {
    if (!out.WriteBytesChecked(pixels.Row(y), rowBytes)) return false;
  }

  out.WriteUInt32(0).WriteUInt32(0);  // extension and developer area offsets: none
  out.WriteBytes(kSignature, sizeof(kSignature));
  return !out.Failed();
}

}  // namespace qv
