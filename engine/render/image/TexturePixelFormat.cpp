/*
 * Builds pixel format descriptors, computes row and level sizes from them, and maps them to and
 * from device formats. FromMasks and FromBlockKind fill the descriptors here, both the shared
 * built-in ones and those in the device format table. The size functions and the comparison first
 * ask whether the kind is a block format, because bytesPerPixel and the masks stay zero for those.
 * Both device lookups scan one table in order, so a row added there serves both directions.
 */
#include "engine/render/image/TexturePixelFormat.h"

#include <bit>
#include <cstddef>

namespace qv {

// The masks are stored as given; only shifts and bitCounts reflect the overlap rule. R5G6B5, with
// masks 0xf800, 0x7e0 and 0x1f, gets shifts 11, 5 and 0 and bit counts 5, 6 and 5.
TexturePixelFormat TexturePixelFormat::FromMasks(uint16_t bytes, uint32_t red, uint32_t green, uint32_t blue,
                                                 uint32_t alpha) {
  TexturePixelFormat format;
  format.kind = PixelFormatKind::kUncompressed;
  format.bytesPerPixel = bytes;
  format.masks[0] = red;
  format.masks[1] = green;
  format.masks[2] = blue;
  format.masks[3] = alpha;
  // Each channel owns only the bits no earlier channel took, so overlapping masks (possible in
  // files) still give every channel a shift below 32.
  uint32_t taken = 0;
  for (int channel = 0; channel < 4; ++channel) {
    // With red 0xff and green 0xffff, green keeps 0xff00 and so gets shift 8 and 8 bits.
    const uint32_t own = format.masks[channel] & ~taken;
    // countr_zero of 0 is 32, so a channel without bits of its own takes shift 0 instead; its bit
    // count of 0 is what tells it from a channel that starts at bit 0.
    format.shifts[channel] = own != 0 ? static_cast<uint8_t>(std::countr_zero(own)) : 0;
    format.bitCounts[channel] = static_cast<uint8_t>(std::popcount(own));
    taken |= format.masks[channel];
  }
  return format;
}

TexturePixelFormat TexturePixelFormat::FromBlockKind(PixelFormatKind kind) {
  TexturePixelFormat format;
  format.kind = kind;
  return format;
}

// DXT1 counts as having alpha whatever its blocks hold, since the descriptor knows the kind and
// not the pixels. A kind outside the enum falls through to false.
bool TexturePixelFormat::HasAlpha() const {
  switch (kind) {
    case PixelFormatKind::kDxt1:
    case PixelFormatKind::kDxt3:
    case PixelFormatKind::kDxt5:
      return true;
    case PixelFormatKind::kDxn:
      return false;
    case PixelFormatKind::kUncompressed:
      return masks[3] != 0;
  }
  return false;
}

uint32_t TexturePixelFormat::BlockBytes() const {
  switch (kind) {
    case PixelFormatKind::kDxt1:
      return 8;
    case PixelFormatKind::kDxt3:
    case PixelFormatKind::kDxt5:
    case PixelFormatKind::kDxn:
      return 16;
    case PixelFormatKind::kUncompressed:
      return 0;
  }
  return 0;
}

// The width is widened before the addition and the product, so neither can wrap in 32 bits. A DXT1
// row 5 texels wide takes (5 + 3) / 4 = 2 blocks, or 16 bytes, and a width of 1 still takes a
// whole block of 8.
uint64_t TexturePixelFormat::RowBytes(uint32_t width) const {
  if (IsBlockFormat()) return ((static_cast<uint64_t>(width) + 3) / 4) * BlockBytes();
  return static_cast<uint64_t>(width) * bytesPerPixel;
}

uint64_t TexturePixelFormat::LevelBytes(uint32_t width, uint32_t height) const {
  // For block formats a row is a row of blocks, four texels high: a 5 x 5 DXT5 level is 32 bytes x
  // 2 rows = 64 bytes.
  if (IsBlockFormat()) return RowBytes(width) * ((static_cast<uint64_t>(height) + 3) / 4);
  return RowBytes(width) * height;
}

// Shifts and bit counts are left out because FromMasks derives them from the masks, so equal masks
// imply equal values.
bool operator==(const TexturePixelFormat& a, const TexturePixelFormat& b) {
  if (a.kind != b.kind) return false;
  if (a.IsBlockFormat()) return true;
  return a.bytesPerPixel == b.bytesPerPixel && a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] &&
         a.masks[2] == b.masks[2] && a.masks[3] == b.masks[3];
}

// A function-local static is built on the first call, so a CTextureImage constructed during static
// initialisation already finds it ready for its default format.
const TexturePixelFormat& GetDefaultPixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(4, 0xff0000, 0xff00, 0xff, 0xff000000);
  return format;
}
const TexturePixelFormat& GetX8R8G8B8PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(4, 0xff0000, 0xff00, 0xff, 0);
  return format;
}
// The masks equal those of X8R8G8B8; only the byte count separates the two, which is why the
// comparison includes it.
const TexturePixelFormat& GetR8G8B8PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(3, 0xff0000, 0xff00, 0xff, 0);
  return format;
}
const TexturePixelFormat& GetR5G6B5PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(2, 0xf800, 0x7e0, 0x1f, 0);
  return format;
}
const TexturePixelFormat& GetX1R5G5B5PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(2, 0x7c00, 0x3e0, 0x1f, 0);
  return format;
}
const TexturePixelFormat& GetA1R5G5B5PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(2, 0x7c00, 0x3e0, 0x1f, 0x8000);
  return format;
}
// The colour masks are zero, so red, green and blue have bit count 0 and the whole byte is alpha.
const TexturePixelFormat& GetA8PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromMasks(1, 0, 0, 0, 0xff);
  return format;
}
const TexturePixelFormat& GetDxt1PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromBlockKind(PixelFormatKind::kDxt1);
  return format;
}
const TexturePixelFormat& GetDxt3PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromBlockKind(PixelFormatKind::kDxt3);
  return format;
}
const TexturePixelFormat& GetDxt5PixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromBlockKind(PixelFormatKind::kDxt5);
  return format;
}
const TexturePixelFormat& GetDxnPixelFormat() {
  static const TexturePixelFormat format = TexturePixelFormat::FromBlockKind(PixelFormatKind::kDxn);
  return format;
}

namespace {

struct D3DFormatEntry {
  devicekit::Format d3dFormat;
  TexturePixelFormat format;
};

// Must match the number of rows in the table. Too small a count does not compile; too large a one
// leaves value-initialised rows at the end, which would match an uncompressed descriptor with zero
// bytes and masks.
constexpr size_t kD3DFormatCount = 19;

struct D3DFormatTable {
  D3DFormatEntry entries[kD3DFormatCount];
};

// Made once, on first use from any thread; the order decides which device format a descriptor
// gets when two would match (none do today).
const D3DFormatTable& GetD3DFormatTable() {
  using devicekit::Format;
  using F = TexturePixelFormat;
  // Masks apply to the pixel read as a little-endian number, so red 0xff0000 in A8R8G8B8 is the
  // third byte in memory. Rows such as A8R8G8B8 and X8R8G8B8 differ only in the alpha mask, which
  // is enough to keep them unequal.
  static const D3DFormatTable table = {{
      {Format::Dxt1, F::FromBlockKind(PixelFormatKind::kDxt1)},
      {Format::Dxt3, F::FromBlockKind(PixelFormatKind::kDxt3)},
      {Format::Dxt5, F::FromBlockKind(PixelFormatKind::kDxt5)},
      {Format::A8R8G8B8, F::FromMasks(4, 0xff0000, 0xff00, 0xff, 0xff000000)},
      {Format::X8R8G8B8, F::FromMasks(4, 0xff0000, 0xff00, 0xff, 0)},
      {Format::A2B10G10R10, F::FromMasks(4, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000)},
      {Format::A2R10G10B10, F::FromMasks(4, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000)},
      {Format::A8B8G8R8, F::FromMasks(4, 0xff, 0xff00, 0xff0000, 0xff000000)},
      {Format::X8B8G8R8, F::FromMasks(4, 0xff, 0xff00, 0xff0000, 0)},
      {Format::G16R16, F::FromMasks(4, 0xffff, 0xffff0000, 0, 0)},
      {Format::R8G8B8, F::FromMasks(3, 0xff0000, 0xff00, 0xff, 0)},
      {Format::R5G6B5, F::FromMasks(2, 0xf800, 0x7e0, 0x1f, 0)},
      {Format::X1R5G5B5, F::FromMasks(2, 0x7c00, 0x3e0, 0x1f, 0)},
      {Format::A1R5G5B5, F::FromMasks(2, 0x7c00, 0x3e0, 0x1f, 0x8000)},
      {Format::A8R3G3B2, F::FromMasks(2, 0xe0, 0x1c, 0x3, 0xff00)},
      {Format::A4R4G4B4, F::FromMasks(2, 0xf00, 0xf0, 0xf, 0xf000)},
      {Format::X4R4G4B4, F::FromMasks(2, 0xf00, 0xf0, 0xf, 0)},
      {Format::R3G3B2, F::FromMasks(1, 0xe0, 0x1c, 0x3, 0)},
      {Format::A8, F::FromMasks(1, 0, 0, 0, 0xff)},
  }};
  return table;
}

}  // namespace

devicekit::Format GetD3DFormat(const TexturePixelFormat& format) {
  for (const D3DFormatEntry& entry : GetD3DFormatTable().entries) {
    if (entry.format == format) return entry.d3dFormat;
  }
  return devicekit::Format::Unknown;
}

// A null `format` only asks whether the device format is known. When the answer is false, the
// caller's descriptor is left untouched.
bool GetPixelFormatOf(devicekit::Format d3dFormat, TexturePixelFormat* format) {
  for (const D3DFormatEntry& entry : GetD3DFormatTable().entries) {
    if (entry.d3dFormat == d3dFormat) {
      if (format != nullptr) *format = entry.format;
      return true;
    }
  }
  return false;
}

}  // namespace qv
