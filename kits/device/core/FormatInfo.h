// What the device kit knows of each pixel format: its memory layout (bytes per pixel or per 4x4
// block), whether it is a depth or compressed format, and the pitch and size of a level. Both
// back-ends size their CPU memory with it, so a Lock answers the same layout on either.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

struct FormatInfo {
  Format format = Format::Unknown;
  uint8_t bytesPerBlock = 0;  // bytes of one pixel, or of one 4x4 block when compressed
  uint8_t blockSize = 1;      // 1, or 4 for compressed formats
  bool depth = false;
  bool stencil = false;
  bool compressed = false;
  bool alpha = false;  // has an alpha channel of its own
  const char* name = "";
};

// Null for a format the kit does not know.
const FormatInfo* FindFormatInfo(Format format);

// Bytes of one row of pixels (compressed: of one row of blocks); 0 for an unknown format.
uint32_t FormatRowPitch(Format format, uint32_t width);
// Rows of a level (compressed: rows of blocks).
uint32_t FormatRowCount(Format format, uint32_t height);
// Bytes of a whole level; 0 for an unknown format or an overflow past 4 GB.
uint64_t FormatLevelSize(Format format, uint32_t width, uint32_t height);
// The size of mip level `level` of an edge (never below 1).
inline uint32_t MipExtent(uint32_t extent, uint32_t level) {
  const uint32_t shifted = level >= 32 ? 0 : extent >> level;
  return shifted == 0 ? 1 : shifted;
}
// Levels of a full chain down to 1 x 1.
uint32_t FullMipCount(uint32_t width, uint32_t height, uint32_t depth = 1);

}  // namespace devicekit
