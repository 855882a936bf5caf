// The block decoders. Every block is decoded into a 4 x 4 texel array first and then copied into
// the level, clipped at its right and bottom edges.
#include <algorithm>
#include <cstring>

#include "engine/render/image/ImageConversion.h"

namespace qv {

namespace {

using Texels = uint32_t[16];  // 0xAARRGGBB, row by row

// Each channel must already be in 0 to 255: nothing is masked, so a larger value would spill into
// the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Built byte by byte, so the result is the same on any host byte order and the block needs no
// alignment.
uint32_t Load16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

// The 8-byte colour block. `fourColour` forces the four-colour mode (DXT3 and DXT5 blocks);
// colours 0 to 2 carry `alpha`.
void DecodeColourBlock(const uint8_t* block, bool fourColour, uint32_t alpha, Texels out) {
  const uint32_t c0 = Load16(block);
  const uint32_t c1 = Load16(block + 2);
  uint32_t r[4], g[4], b[4], a[4];
  // Each 5 or 6 bit channel is stretched to 0 to 255 with truncating division: 31 gives 255, 16
  // gives 131.
  r[0] = ((c0 >> 11) & 0x1f) * 255 / 31;
  g[0] = ((c0 >> 5) & 0x3f) * 255 / 63;
  b[0] = (c0 & 0x1f) * 255 / 31;
  r[1] = ((c1 >> 11) & 0x1f) * 255 / 31;
  g[1] = ((c1 >> 5) & 0x3f) * 255 / 63;
  b[1] = (c1 & 0x1f) * 255 / 31;
  a[0] = a[1] = a[2] = alpha;
  // Without `fourColour`, the order of the two stored colours picks the mode; equal colours take
  // the three-colour branch. The raw 16-bit values are compared, not the expanded channels.
  if (fourColour || c0 > c1) {
    // Colours 2 and 3 lie one and two thirds of the way to colour 1: with red 255 and 0 they
    // become 170 and 85.
    r[2] = (2 * r[0] + r[1]) / 3;
    g[2] = (2 * g[0] + g[1]) / 3;
    b[2] = (2 * b[0] + b[1]) / 3;
    r[3] = (r[0] + 2 * r[1]) / 3;
    g[3] = (g[0] + 2 * g[1]) / 3;
    b[3] = (b[0] + 2 * b[1]) / 3;
    a[3] = alpha;
  } else {
    r[2] = (r[0] + r[1]) / 2;
    g[2] = (g[0] + g[1]) / 2;
    b[2] = (b[0] + b[1]) / 2;
    // In this mode index 3 means transparent black, whatever `alpha` was passed.
    r[3] = g[3] = b[3] = a[3] = 0;
  }
  uint32_t palette[4];
  for (int i = 0; i < 4; ++i) palette[i] = Argb(a[i], r[i], g[i], b[i]);
  // Two bits per texel, lowest bits first, so texel 0 is the left one of the top row and the shift
  // walks the block in row order.
  uint32_t indices = Load16(block + 4) | (Load16(block + 6) << 16);
  for (int i = 0; i < 16; ++i, indices >>= 2) out[i] = palette[indices & 3];
}

// An 8-byte interpolated alpha block (DXT5 alpha, each DXN channel): the 16 values.
void DecodeAlphaBlock(const uint8_t* block, uint8_t values[16]) {
  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  uint32_t table[8] = {a0, a1};
  if (a0 > a1) {
    // Six steps between the ends: for 255 and 0, entry 2 is 218 and entry 7 is 36.
    for (uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    // With a0 not above a1 there are four steps, and the last two entries are fixed at 0 and 255.
    // For 0 and 255, entries 2 to 5 are 51, 102, 153 and 204.
    for (uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  // The sixteen 3-bit indices fill 48 bits and cross byte borders, so they are gathered into one
  // 64-bit number before being shifted out.
  uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i, indices >>= 3) values[i] = static_cast<uint8_t>(table[indices & 7]);
}

void DecodeBlock(PixelFormatKind kind, const uint8_t* block, Texels out) {
  switch (kind) {
    case PixelFormatKind::kDxt1:
      DecodeColourBlock(block, false, 255, out);
      break;
    case PixelFormatKind::kDxt3: {
      // Colour follows the 8 alpha bytes. It is decoded with alpha 0 because the real alpha is
      // ORed in afterwards; any other value would mix with it.
      DecodeColourBlock(block + 8, true, 0, out);
      for (int row = 0; row < 4; ++row) {
        const uint32_t bits = Load16(block + 2 * row);
        // Each row has 16 bits, four per texel, and n becomes n * 17: 8 gives 136, 15 gives 255.
        for (int x = 0; x < 4; ++x) out[row * 4 + x] |= (((bits >> (4 * x)) & 0xf) * 255 / 15) << 24;
      }
      break;
    }
    case PixelFormatKind::kDxt5: {
      DecodeColourBlock(block + 8, true, 0, out);
      uint8_t alpha[16];
      DecodeAlphaBlock(block, alpha);
      for (int i = 0; i < 16; ++i) out[i] |= static_cast<uint32_t>(alpha[i]) << 24;
      break;
    }
    // The first half of the block fills red and the second green; blue and alpha stay 0, so a
    // caller that needs them must derive them.
    case PixelFormatKind::kDxn: {
      uint8_t red[16], green[16];
      DecodeAlphaBlock(block, red);
      DecodeAlphaBlock(block + 8, green);
      for (int i = 0; i < 16; ++i) out[i] = Argb(0, red[i], green[i], 0);
      break;
    }
    // Not reached from this file's two entry points, which pass block kinds only.
    case PixelFormatKind::kUncompressed:
      break;
  }
}

// `blockRowBytes` is the distance between rows of blocks, while `argbRowBytes` is the distance
// between rows of texels.
void DecodeLevel(PixelFormatKind kind, uint32_t blockBytes, uint32_t width, uint32_t height, const void* blocks,
                 uint32_t blockRowBytes, void* argb, uint32_t argbRowBytes) {
  const auto* source = static_cast<const uint8_t*>(blocks);
  auto* target = static_cast<uint8_t*>(argb);
  for (uint32_t by = 0; by < height; by += 4) {
    const uint8_t* block = source + static_cast<size_t>(by / 4) * blockRowBytes;
    const uint32_t rows = std::min<uint32_t>(4, height - by);
    for (uint32_t bx = 0; bx < width; bx += 4, block += blockBytes) {
      Texels texels;
      DecodeBlock(kind, block, texels);
      // A 6 texel wide level has two blocks per row; the second, at bx 4, writes 2 columns and its
      // other texels are dropped.
      const uint32_t columns = std::min<uint32_t>(4, width - bx);
      for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = target + static_cast<size_t>(by + y) * argbRowBytes + static_cast<size_t>(bx) * 4;
        for (uint32_t x = 0; x < columns; ++x) {
          const uint32_t texel = texels[y * 4 + x];
          // Lowest byte first, so memory holds B, G, R, A.
          row[4 * x + 0] = static_cast<uint8_t>(texel);
          row[4 * x + 1] = static_cast<uint8_t>(texel >> 8);
          row[4 * x + 2] = static_cast<uint8_t>(texel >> 16);
          row[4 * x + 3] = static_cast<uint8_t>(texel >> 24);
        }
      }
    }
  }
}

}  // namespace

bool DecodeDxtLevel(uint32_t width, uint32_t height, const TexturePixelFormat& sourceFormat, const void* blocks,
                    uint32_t blockRowBytes, void* argb, uint32_t argbRowBytes) {
  // DXN is refused here too, as it has its own entry point below. On false the target is
  // untouched.
  if (sourceFormat.kind != PixelFormatKind::kDxt1 && sourceFormat.kind != PixelFormatKind::kDxt3 &&
      sourceFormat.kind != PixelFormatKind::kDxt5) {
    return false;
  }
  DecodeLevel(sourceFormat.kind, sourceFormat.BlockBytes(), width, height, blocks, blockRowBytes, argb, argbRowBytes);
  return true;
}

void DecodeDxnLevel(uint32_t width, uint32_t height, const void* blocks, uint32_t blockRowBytes, void* argb,
                    uint32_t argbRowBytes) {
  // A DXN block is 16 bytes: two 8-byte channel blocks.
  DecodeLevel(PixelFormatKind::kDxn, 16, width, height, blocks, blockRowBytes, argb, argbRowBytes);
}

}  // namespace qv
