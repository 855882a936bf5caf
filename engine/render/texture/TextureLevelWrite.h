// Writing one level of a system-memory image into a locked level of a device texture: the kit has
// no surface-loading helper, so the bytes go row by row (rows of 4 x 4 blocks for block formats)
// from the image's row size to the lock's pitch, in the same format. The blurred form softens an
// uncompressed level as it is written: each channel of each texel becomes the average (integer
// division by 5) of that channel in the texel and its four neighbours, coordinates clamped to the
// level; bits no channel mask covers keep the texel's own.
//
// Pure functions; any thread (the caller holds the lock).
#pragma once

#include <cstdint>

#include "engine/render/image/TexturePixelFormat.h"

namespace qv {

struct LevelBytes {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
};

// Rows of a level as the device lays them out: height, or ceil(height / 4) for block formats.
uint32_t LevelRowCount(const TexturePixelFormat& format, uint32_t height);

// Copies the level to `destination` (rows `pitch` bytes apart). False when the pitch is shorter
// than a row of the level.
bool CopyLevelRows(const TexturePixelFormat& format, const LevelBytes& source, uint8_t* destination,
                   int64_t pitch);

// The blurred copy of an uncompressed level (1 to 4 bytes per pixel); false for block formats or
// a pitch shorter than a row.
bool BlurLevelRows(const TexturePixelFormat& format, const LevelBytes& source, uint8_t* destination,
                   int64_t pitch);

}  // namespace qv
