// Mip chain lengths shared by image creation and the DDS reader.
// Each next level halves each side; a side of 3 or less becomes 1. An uncompressed chain runs
// until both sides are 1; a block-format chain stops at the first level with a side of 4 or less
// (a block never covers fewer texels than it holds).
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/render/image/TexturePixelFormat.h"

namespace qv {

inline uint32_t HalveSide(uint32_t side) { return std::max<uint32_t>(1, side >> 1); }

// The side of `mip` in a chain that starts at `side`.
inline uint32_t SideAtMip(uint32_t side, uint32_t mip) { return mip >= 32 ? 1 : std::max<uint32_t>(1, side >> mip); }

// Levels of the full 2D chain of a format (0 for a zero side).
inline uint32_t FullChain2D(const TexturePixelFormat& format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  uint32_t levels = 1;
  if (format.IsBlockFormat()) {
    while (width > 4 && height > 4) {
      width = HalveSide(width);
      height = HalveSide(height);
      ++levels;
    }
  } else {
    while (width > 1 || height > 1) {
      width = HalveSide(width);
      height = HalveSide(height);
      ++levels;
    }
  }
  return levels;
}

// Levels a side takes to halve down to 1, that level included.
inline uint32_t ChainToOne(uint32_t side) {
  uint32_t levels = 1;
  while (side > 1) {
    side = HalveSide(side);
    ++levels;
  }
  return levels;
}

// The longer of the 2D chain and the depth's chain.
inline uint32_t FullChainVolume(const TexturePixelFormat& format, uint32_t width, uint32_t height, uint32_t depth) {
  if (width == 0 || height == 0 || depth == 0) return 0;
  return std::max(FullChain2D(format, width, height), ChainToOne(depth));
}

}  // namespace qv
