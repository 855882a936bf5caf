// An independent DDS writer: builds DDS files byte by byte from the header's field layout, sharing
// nothing with the engine's DDS reader and writer, so each checks the other. Tests use it for
// sound files and, by changing fields after Describe*, for damaged ones; fuzz seeds come from it.
//
// File layout: "DDS ", then 31 little-endian 32-bit words (the 124-byte header, whose words 19 to
// 26 are the 32-byte pixel format), then the payload as given.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::tools {

// Header words by name; everything the writer stores, checked or not.
struct DdsFields {
  uint32_t headerSize = 124;
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t pitchOrLinearSize = 0;
  uint32_t depth = 0;
  uint32_t mipMapCount = 0;
  uint32_t pixelFormatSize = 32;
  uint32_t pixelFormatFlags = 0;
  uint32_t fourCC = 0;
  uint32_t rgbBitCount = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
};

enum class DdsShape { kFlat, kCube, kVolume };

// What a sound file holds: a block format by its four letters ("DXT1", "DXT3", "DXT5", "DXN "), or
// whole-byte pixels with their masks (alpha 0: no alpha).
struct DdsLayout {
  DdsShape shape = DdsShape::kFlat;
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth = 1;      // volumes
  uint32_t mipCount = 1;   // as stored; 1 writes no count
  const char* fourCC = nullptr;
  uint32_t bitCount = 32;  // pixel formats without fourCC
  uint32_t masks[4] = {0xff0000, 0xff00, 0xff, 0xff000000};
};

// The header of a sound file of that layout.
DdsFields DescribeDds(const DdsLayout& layout);
// The bytes of the payload of that layout: every face (or slice) of every mip.
uint64_t DdsPayloadBytes(const DdsLayout& layout);
// Magic, header and payload.
std::vector<uint8_t> WriteDds(const DdsFields& fields, const std::vector<uint8_t>& payload);

}  // namespace qv::tools
