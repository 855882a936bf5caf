/*
 * Moves the rows of one image level into locked device memory, either unchanged or blurred. Both
 * forms check the pitch before writing the first byte, so a false result leaves the destination
 * untouched.
 */
#include "engine/render/texture/TextureLevelWrite.h"

#include <cstring>

#include "engine/render/image/PackedPixel.h"

namespace qv {

uint32_t LevelRowCount(const TexturePixelFormat& format, uint32_t height) {
  // Rounds up, since a partly filled block still takes a whole row: height 5 gives 2 rows and
  // height 1 gives 1.
  return format.IsBlockFormat() ? (height + 3) / 4 : height;
}

bool CopyLevelRows(const TexturePixelFormat& format, const LevelBytes& source, uint8_t* destination,
                   int64_t pitch) {
  // The sign is tested first, as a negative pitch cast to unsigned would pass for a very large
  // one.
  if (pitch < 0 || static_cast<uint64_t>(pitch) < source.rowBytes) return false;
  const uint32_t rows = LevelRowCount(format, source.height);
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(destination + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                source.data + static_cast<size_t>(y) * source.rowBytes, source.rowBytes);
  }
  return true;
}

// Neighbours are read from the source alone, so texels already blurred do not feed into later
// ones; source and destination must not overlap.
bool BlurLevelRows(const TexturePixelFormat& format, const LevelBytes& source, uint8_t* destination,
                   int64_t pitch) {
  const uint32_t bytes = format.bytesPerPixel;
  if (format.IsBlockFormat() || bytes < 1 || bytes > 4) return false;
  if (static_cast<uint64_t>(source.width) * bytes > source.rowBytes) return false;
  if (pitch < 0 || static_cast<uint64_t>(pitch) < static_cast<uint64_t>(source.width) * bytes) return false;
  uint32_t covered = 0;
  for (uint32_t mask : format.masks) covered |= mask;
  const uint32_t width = source.width;
  const uint32_t height = source.height;
  auto at = [&](uint32_t x, uint32_t y) {
    return ReadPackedPixel(source.data + static_cast<size_t>(y) * source.rowBytes + static_cast<size_t>(x) * bytes,
                     bytes);
  };
  for (uint32_t y = 0; y < height; ++y) {
    // At an edge the texel stands in for its missing neighbour, so a corner texel counts three
    // times in its own average.
    const uint32_t up = y > 0 ? y - 1 : 0;
    const uint32_t down = y + 1 < height ? y + 1 : y;
    uint8_t* row = destination + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t left = x > 0 ? x - 1 : 0;
      const uint32_t right = x + 1 < width ? x + 1 : x;
      const uint32_t texels[5] = {at(x, y), at(x, up), at(x, down), at(right, y), at(left, y)};
      uint32_t result = texels[0] & ~covered;
      for (uint32_t mask : format.masks) {
        // An empty mask has no set bit, and the shift search below would not end on it.
        if (mask == 0) continue;
        uint32_t shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        // Five values of a full 32-bit channel would overflow 32 bits. Channel values 10, 20, 30,
        // 40 and 50 sum to 150 and give 30.
        uint64_t sum = 0;
        for (uint32_t texel : texels) sum += (texel & mask) >> shift;
        result |= (static_cast<uint32_t>(sum / 5) << shift) & mask;
      }
      WritePackedPixel(row + static_cast<size_t>(x) * bytes, bytes, result);
    }
  }
  return true;
}

}  // namespace qv
