/*
 * Builds DDS files in two separate steps: a layout is turned into header fields, then the fields
 * are written word by word, followed by the payload. The second step neither checks the fields nor
 * compares them with the payload, so a caller may change fields in between. For a sound file the
 * caller supplies a payload of the size computed from the same layout.
 */
#include "tools/dds/DdsWriter.h"

#include <cstring>

namespace qv::tools {

namespace {

bool IsBlock(const DdsLayout& layout) { return layout.fourCC != nullptr; }

// Needs a block layout, as a null fourCC cannot be compared. Any letters other than DXT1 count as
// 16 bytes a block.
uint32_t BlockSize(const DdsLayout& layout) { return std::strncmp(layout.fourCC, "DXT1", 4) == 0 ? 8 : 16; }

// Halves with rounding down and stops at 1: a side of 5 gives 5, 2, 1, 1 for mips 0 to 3.
uint32_t Shrink(uint32_t side, uint32_t mip) {
  uint32_t s = side;
  for (uint32_t i = 0; i < mip && s > 1; ++i) s /= 2;
  return s;
}

uint64_t SurfaceBytes(const DdsLayout& layout, uint32_t w, uint32_t h) {
  // Partly covered blocks count as whole ones: 5 x 5 in DXT1 takes 2 x 2 blocks, 32 bytes.
  if (IsBlock(layout)) return uint64_t{BlockSize(layout)} * ((w + 3) / 4) * ((h + 3) / 4);
  return uint64_t{layout.bitCount / 8} * w * h;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(static_cast<uint8_t>(word & 0xff));
  out.push_back(static_cast<uint8_t>((word >> 8) & 0xff));
  out.push_back(static_cast<uint8_t>((word >> 16) & 0xff));
  out.push_back(static_cast<uint8_t>((word >> 24) & 0xff));
}

}  // namespace

DdsFields DescribeDds(const DdsLayout& layout) {
  DdsFields f;
  f.flags = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
  f.width = layout.width;
  f.height = layout.height;
  f.caps = 0x1000;  // texture
  if (IsBlock(layout)) {
    f.pixelFormatFlags = 0x4;
    f.fourCC = uint32_t(uint8_t(layout.fourCC[0])) | uint32_t(uint8_t(layout.fourCC[1])) << 8 |
               uint32_t(uint8_t(layout.fourCC[2])) << 16 | uint32_t(uint8_t(layout.fourCC[3])) << 24;
    f.flags |= 0x80000;
    // Block formats store the bytes of the whole top surface here, the other branch the bytes of
    // one row; each sets its own flag to tell them apart.
    f.pitchOrLinearSize = static_cast<uint32_t>(SurfaceBytes(layout, layout.width, layout.height));
  } else {
    f.pixelFormatFlags = 0x40;
    f.rgbBitCount = layout.bitCount;
    f.redMask = layout.masks[0];
    f.greenMask = layout.masks[1];
    f.blueMask = layout.masks[2];
    if (layout.masks[3] != 0) {
      f.pixelFormatFlags |= 0x1;
      f.alphaMask = layout.masks[3];
    }
    f.flags |= 0x8;
    f.pitchOrLinearSize = layout.width * (layout.bitCount / 8);
  }
  // Counts of 0 and 1 both leave the header's count at 0, in line with DdsPayloadBytes, which
  // takes 0 as one mip.
  if (layout.mipCount > 1) {
    f.flags |= 0x20000;
    f.mipMapCount = layout.mipCount;
    f.caps |= 0x400000 | 0x8;
  }
  if (layout.shape == DdsShape::kCube) {
    f.caps |= 0x8;
    f.caps2 = 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
  } else if (layout.shape == DdsShape::kVolume) {
    f.caps |= 0x8;
    f.caps2 = 0x200000;
    f.flags |= 0x800000;
    f.depth = layout.depth;
  }
  return f;
}

uint64_t DdsPayloadBytes(const DdsLayout& layout) {
  const uint32_t mips = layout.mipCount == 0 ? 1 : layout.mipCount;
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < mips; ++mip) {
    uint64_t surfaces = 1;
    if (layout.shape == DdsShape::kCube) surfaces = 6;
    // A volume loses slices with each mip, so a depth of 4 over three mips gives 4 + 2 + 1 slices,
    // while a cube keeps six faces throughout.
    if (layout.shape == DdsShape::kVolume) surfaces = Shrink(layout.depth, mip);
    total += surfaces * SurfaceBytes(layout, Shrink(layout.width, mip), Shrink(layout.height, mip));
  }
  return total;
}

// The order of these calls is the file layout, with height before width. Magic and header take 128
// bytes, whatever headerSize says.
std::vector<uint8_t> WriteDds(const DdsFields& f, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  PutWord(out, f.headerSize);
  PutWord(out, f.flags);
  PutWord(out, f.height);
  PutWord(out, f.width);
  PutWord(out, f.pitchOrLinearSize);
  PutWord(out, f.depth);
  PutWord(out, f.mipMapCount);
  for (int i = 0; i < 11; ++i) PutWord(out, 0);  // reserved
  PutWord(out, f.pixelFormatSize);
  PutWord(out, f.pixelFormatFlags);
  PutWord(out, f.fourCC);
  PutWord(out, f.rgbBitCount);
  PutWord(out, f.redMask);
  PutWord(out, f.greenMask);
  PutWord(out, f.blueMask);
  PutWord(out, f.alphaMask);
  PutWord(out, f.caps);
  PutWord(out, f.caps2);
  PutWord(out, 0);  // caps3
  PutWord(out, 0);  // caps4
  PutWord(out, 0);  // reserved
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace qv::tools
