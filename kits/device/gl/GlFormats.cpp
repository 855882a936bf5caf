/*
 * Expands a constant table into GlFormat records on first use and rewrites pixels for the formats
 * GL cannot take as they are. FindGlFormat hands out pointers into that single table, so callers
 * may keep them and need not free them. For a format with a conversion, the caller sizes its
 * buffer with ConvertedBytesPerPixel, fills it row by row with ConvertRow, and uploads the result
 * with the record's upload format and type.
 */
#include "kits/device/gl/GlFormats.h"

#include <cstring>

namespace devicekit::gl {

namespace {

// In these arrays, position is the channel a shader reads (r, g, b, a) and the value is the stored
// channel or constant that supplies it.
constexpr GLint kRgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// Alpha reads 1 whatever the unused X bits hold.
constexpr GLint kRgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kRg11[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};
constexpr GLint kR111[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};
constexpr GLint kLll1[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
// Luminance is stored in red and alpha in green, so stored (0.5, 1) reads as (0.5, 0.5, 0.5, 1).
constexpr GLint kLllA[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
constexpr GLint k000A[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};

// One row of the constant table. It points at a shared swizzle array and has no depth flag; Table
// copies the swizzle and derives the flag.
struct Entry {
  Format format;
  GLenum internalFormat;
  GLenum srgbInternalFormat;
  // 0, like the type, for block-compressed rows, which are uploaded as blocks, and for depth rows,
  // which are not uploaded.
  GLenum uploadFormat;
  GLenum uploadType;
  const GLint* swizzle;
  GlConversion conversion;
  bool renderTarget;
  bool filterable;
  bool compressed;
  // Non-zero is what marks a depth format.
  uint32_t depthBits;
  // Describes the Direct3D format, not the storage: D24X8 is held as GL_DEPTH24_STENCIL8 and still
  // says false.
  bool stencil;
};

// clang-format off
constexpr Entry kEntries[] = {
  // Colour in Direct3D byte order; X formats read alpha 1.
  {Format::A8R8G8B8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::X8R8G8B8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kRgb1, GlConversion::None, true, true, false, 0, false},
  {Format::A8B8G8R8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::X8B8G8R8, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, kRgb1, GlConversion::None, true, true, false, 0, false},
  {Format::R5G6B5, GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kRgb1, GlConversion::None, true, true, false, 0, false},
  {Format::X1R5G5B5, GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRgb1, GlConversion::None, true, true, false, 0, false},
  {Format::A1R5G5B5, GL_RGB5_A1, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::A4R4G4B4, GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::X4R4G4B4, GL_RGBA4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kRgb1, GlConversion::None, false, true, false, 0, false},
  {Format::R3G3B2, GL_R3_G3_B2, 0, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, kRgb1, GlConversion::None, false, true, false, 0, false},
  {Format::A2B10G10R10, GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::A2R10G10B10, GL_RGB10_A2, 0, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::G16R16, GL_RG16, 0, GL_RG, GL_UNSIGNED_SHORT, kRg11, GlConversion::None, true, true, false, 0, false},
  {Format::A16B16G16R16, GL_RGBA16, 0, GL_RGBA, GL_UNSIGNED_SHORT, kRgba, GlConversion::None, true, true, false, 0, false},
  // Luminance and alpha formats live in red (and green) with swizzles. A8 is no target: a shader's
  // alpha would land in the red channel GL stores.
  {Format::A8, GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, k000A, GlConversion::None, false, true, false, 0, false},
  {Format::L8, GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, kLll1, GlConversion::None, true, true, false, 0, false},
  {Format::A8L8, GL_RG8, 0, GL_RG, GL_UNSIGNED_BYTE, kLllA, GlConversion::None, false, true, false, 0, false},
  {Format::L16, GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT, kLll1, GlConversion::None, false, true, false, 0, false},
  // Signed formats read absent channels as 1 as well.
  {Format::V8U8, GL_RG8_SNORM, 0, GL_RG, GL_BYTE, kRg11, GlConversion::None, false, true, false, 0, false},
  {Format::Q8W8V8U8, GL_RGBA8_SNORM, 0, GL_RGBA, GL_BYTE, kRgba, GlConversion::None, false, true, false, 0, false},
  {Format::V16U16, GL_RG16_SNORM, 0, GL_RG, GL_SHORT, kRg11, GlConversion::None, false, true, false, 0, false},
  {Format::Q16W16V16U16, GL_RGBA16_SNORM, 0, GL_RGBA, GL_SHORT, kRgba, GlConversion::None, false, true, false, 0, false},
  // Float formats.
  {Format::R16F, GL_R16F, 0, GL_RED, GL_HALF_FLOAT, kR111, GlConversion::None, true, true, false, 0, false},
  {Format::G16R16F, GL_RG16F, 0, GL_RG, GL_HALF_FLOAT, kRg11, GlConversion::None, true, true, false, 0, false},
  {Format::A16B16G16R16F, GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT, kRgba, GlConversion::None, true, true, false, 0, false},
  {Format::R32F, GL_R32F, 0, GL_RED, GL_FLOAT, kR111, GlConversion::None, true, true, false, 0, false},
  {Format::G32R32F, GL_RG32F, 0, GL_RG, GL_FLOAT, kRg11, GlConversion::None, true, true, false, 0, false},
  {Format::A32B32G32R32F, GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, kRgba, GlConversion::None, true, true, false, 0, false},
  // Converted at upload.
  {Format::R8G8B8, GL_RGBA8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRgb1, GlConversion::R8G8B8ToRgba8, false, true, false, 0, false},
  {Format::A8R3G3B2, GL_RGBA8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRgba, GlConversion::A8R3G3B2ToRgba8, false, true, false, 0, false},
  {Format::A4L4, GL_RGBA8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRgba, GlConversion::A4L4ToRgba8, false, true, false, 0, false},
  {Format::L6V5U5, GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, kRgb1, GlConversion::L6V5U5ToRgba32F, false, true, false, 0, false},
  {Format::X8L8V8U8, GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, kRgb1, GlConversion::X8L8V8U8ToRgba32F, false, true, false, 0, false},
  {Format::A2W10V10U10, GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, kRgba, GlConversion::A2W10V10U10ToRgba32F, false, true, false, 0, false},
  // Block-compressed; the premultiplied forms share their plain twin's blocks.
  {Format::Dxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, kRgba, GlConversion::None, false, true, true, 0, false},
  {Format::Dxt2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, kRgba, GlConversion::None, false, true, true, 0, false},
  {Format::Dxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, kRgba, GlConversion::None, false, true, true, 0, false},
  {Format::Dxt4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, kRgba, GlConversion::None, false, true, true, 0, false},
  {Format::Dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, kRgba, GlConversion::None, false, true, true, 0, false},
  // Depth-stencil surfaces (renderbuffers, never sampled).
  {Format::D24S8, GL_DEPTH24_STENCIL8, 0, 0, 0, kRgba, GlConversion::None, false, false, false, 24, true},
  {Format::D24X8, GL_DEPTH24_STENCIL8, 0, 0, 0, kRgba, GlConversion::None, false, false, false, 24, false},
  {Format::D16, GL_DEPTH_COMPONENT16, 0, 0, 0, kRgba, GlConversion::None, false, false, false, 16, false},
};
// clang-format on

constexpr size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

// Holds the records in the order of kEntries, one for one.
struct Table {
  GlFormat formats[kEntryCount];
  Table() {
    for (size_t i = 0; i < kEntryCount; ++i) {
      const Entry& e = kEntries[i];
      GlFormat& f = formats[i];
      f.format = e.format;
      f.internalFormat = e.internalFormat;
      f.srgbInternalFormat = e.srgbInternalFormat;
      f.uploadFormat = e.uploadFormat;
      f.uploadType = e.uploadType;
      // Copied by value, so the record's array can go straight to glTexParameteriv.
      for (int c = 0; c < 4; ++c) f.swizzle[c] = e.swizzle[c];
      f.conversion = e.conversion;
      f.renderTarget = e.renderTarget;
      f.filterable = e.filterable;
      f.compressed = e.compressed;
      f.depth = e.depthBits != 0;
      f.stencil = e.stencil;
      f.depthBits = e.depthBits;
    }
  }
};

// Built on the first call. C++ lets one thread run the initialisation while others wait, and the
// table is const afterwards, so lookups need no lock.
const Table& GetTable() {
  static const Table table;
  return table;
}

// Signed n-bit field at `shift` as a float in [-1, 1] (the most negative value clamps to -1).
float SignedField(uint32_t value, int shift, int bits) {
  // Callers pass widths of 5, 8 or 10; a width of 32 would make this shift undefined.
  const uint32_t mask = (1u << bits) - 1u;
  uint32_t field = (value >> shift) & mask;
  // Sign extension by subtraction. In 5 bits, 31 has the top bit (16) set and becomes 31 - 32 =
  // -1, while 15 stays 15.
  int32_t signedValue = (field & (1u << (bits - 1))) ? static_cast<int32_t>(field) - (1 << bits)
                                                      : static_cast<int32_t>(field);
  // The largest positive value, 15 for 5 bits, so 15 gives 1.0 and -15 gives -1.0.
  const float scale = static_cast<float>((1 << (bits - 1)) - 1);
  float result = static_cast<float>(signedValue) / scale;
  // Two's complement has one more negative value than positive: -16 / 15 is about -1.07 and is
  // clamped.
  return result < -1.0f ? -1.0f : result;
}

// Maps the field's full range onto 0 to 1: with 2 bits, the values 0 to 3 give 0, 1/3, 2/3 and 1.
float UnsignedField(uint32_t value, int shift, int bits) {
  const uint32_t mask = (1u << bits) - 1u;
  return static_cast<float>((value >> shift) & mask) / static_cast<float>(mask);
}

// Scales a value of `bits` bits to 0..255, rounding to nearest by adding half the divisor. A 3-bit
// 5 gives (1275 + 3) / 7 = 182, and a 3-bit 7 gives 255. The value must already be masked, or the
// result wraps in the cast.
uint8_t Expand(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1u;
  return static_cast<uint8_t>((value * 255u + max / 2) / max);
}

// Writes 16 bytes. The copy goes through memcpy because a byte pointer promises no float
// alignment.
void PutFloats(uint8_t* destination, float r, float g, float b, float a) {
  const float values[4] = {r, g, b, a};
  std::memcpy(destination, values, sizeof values);
}

}  // namespace

// A linear search; each format has one row in the table, so the order of rows does not affect the
// answer.
const GlFormat* FindGlFormat(Format format) {
  for (const GlFormat& f : GetTable().formats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

// Without decode control an sRGB texture would be decoded at every sample, so the plain form is
// used then. With it, A8R8G8B8 gets GL_SRGB8_ALPHA8, while R5G6B5, which has no sRGB form, stays
// GL_RGB565.
GLenum TextureInternalFormat(const GlFormat& format, bool srgbDecodeSupported) {
  return (srgbDecodeSupported && format.srgbInternalFormat != 0) ? format.srgbInternalFormat : format.internalFormat;
}

// These sizes must match the destination steps in ConvertRow: four bytes for RGBA8, four 32-bit
// floats for RGBA32F. An image sizes its upload buffer and counts its device memory from them.
uint32_t ConvertedBytesPerPixel(GlConversion conversion) {
  switch (conversion) {
    case GlConversion::None: return 0;
    case GlConversion::R8G8B8ToRgba8:
    case GlConversion::A8R3G3B2ToRgba8:
    case GlConversion::A4L4ToRgba8: return 4;
    case GlConversion::L6V5U5ToRgba32F:
    case GlConversion::X8L8V8U8ToRgba32F:
    case GlConversion::A2W10V10U10ToRgba32F: return 16;
  }
  return 0;
}

// Each converted pixel is wider than its source pixel, so the two buffers must not overlap: writes
// would run ahead of reads. The destination needs `width` times ConvertedBytesPerPixel bytes. Row
// pitch is the caller's concern.
void ConvertRow(GlConversion conversion, const uint8_t* source, uint8_t* destination, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    switch (conversion) {
      // Writes nothing at all, so a caller with an unconverted format has to upload the source
      // bytes directly.
      case GlConversion::None: return;
      case GlConversion::R8G8B8ToRgba8: {
        const uint8_t* s = source + x * 3;
        uint8_t* d = destination + x * 4;
        // Red and blue change places: source bytes 10, 20, 30 become 30, 20, 10, 255.
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
        break;
      }
      case GlConversion::A8R3G3B2ToRgba8: {
        // Put together low byte first, so the result depends on neither the host's byte order nor
        // the source's alignment.
        const uint32_t v = source[x * 2] | (static_cast<uint32_t>(source[x * 2 + 1]) << 8);
        uint8_t* d = destination + x * 4;
        // The low byte holds red in bits 5 to 7, green in 2 to 4 and blue in 0 and 1. 0xE0 gives
        // red 7, which expands to 255, with green and blue 0.
        d[0] = Expand((v >> 5) & 7, 3);
        d[1] = Expand((v >> 2) & 7, 3);
        d[2] = Expand(v & 3, 2);
        // The high byte is alpha at full 8 bits and needs no scaling.
        d[3] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case GlConversion::A4L4ToRgba8: {
        const uint32_t v = source[x];
        uint8_t* d = destination + x * 4;
        // Luminance is the low nibble and alpha the high one. 0xF8 gives 136 in all three colours
        // and alpha 255.
        d[0] = d[1] = d[2] = Expand(v & 15, 4);
        d[3] = Expand(v >> 4, 4);
        break;
      }
      case GlConversion::L6V5U5ToRgba32F: {
        const uint32_t v = source[x * 2] | (static_cast<uint32_t>(source[x * 2 + 1]) << 8);
        // U is in bits 0 to 4, V in 5 to 9 and luminance in 10 to 15. 0xFC0F gives U 15, V 0 and
        // luminance 63, stored as (1, 0, 1, 1).
        PutFloats(destination + x * 16, SignedField(v, 0, 5), SignedField(v, 5, 5), UnsignedField(v, 10, 6), 1.0f);
        break;
      }
      case GlConversion::X8L8V8U8ToRgba32F: {
        uint32_t v;
        // memcpy allows an unaligned source but keeps the host's byte order, so the bit positions
        // used below assume a little-endian machine.
        std::memcpy(&v, source + x * 4, 4);
        // Bits 24 to 31 are the unused X byte; alpha is written as 1 instead.
        PutFloats(destination + x * 16, SignedField(v, 0, 8), SignedField(v, 8, 8), UnsignedField(v, 16, 8), 1.0f);
        break;
      }
      case GlConversion::A2W10V10U10ToRgba32F: {
        uint32_t v;
        std::memcpy(&v, source + x * 4, 4);
        // The three 10-bit fields are signed and the 2-bit alpha is not. A field of 0x200 is -512,
        // and -512 / 511 clamps to -1.
        PutFloats(destination + x * 16, SignedField(v, 0, 10), SignedField(v, 10, 10), SignedField(v, 20, 10),
                  UnsignedField(v, 30, 2));
        break;
      }
    }
  }
}

}  // namespace devicekit::gl
