// The shared input shape of the block-decoder fuzz targets: byte 0 picks the format (DXT targets),
// bytes 1 and 2 the level's width and height (1 to 64, odd sizes included), the rest are the
// blocks, repeated as needed. The property checked: a level decoded clipped equals the top-left
// of the same blocks decoded whole, and nothing is written past the level's rows.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/image/ImageConversion.h"
#include "fuzz/common/FuzzCheck.h"

namespace qv::fuzz {

inline void CheckClippedDecode(const TexturePixelFormat& format, const uint8_t* data, size_t size) {
  if (size < 3) return;
  const uint32_t width = 1 + data[1] % 64;
  const uint32_t height = 1 + data[2] % 64;
  data += 3;
  size -= 3;
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  const uint32_t blockRow = bw * format.BlockBytes();
  std::vector<uint8_t> blocks(size_t{blockRow} * bh);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = size != 0 ? data[i % size] : 0;

  const uint32_t wholeRow = bw * 16;
  std::vector<uint8_t> whole(size_t{wholeRow} * bh * 4);
  Check(ConvertImageLevel(bw * 4, bh * 4, format, blocks.data(), blockRow, GetDefaultPixelFormat(), whole.data(),
                          wholeRow));
  const uint32_t row = width * 4 + 4;
  std::vector<uint8_t> clipped(size_t{row} * height, 0xa5);
  Check(ConvertImageLevel(width, height, format, blocks.data(), blockRow, GetDefaultPixelFormat(), clipped.data(), row));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width * 4; ++x) Check(clipped[size_t{y} * row + x] == whole[size_t{y} * wholeRow + x]);
    for (uint32_t x = width * 4; x < row; ++x) Check(clipped[size_t{y} * row + x] == 0xa5);
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* texel = &clipped[size_t{y} * row + 4 * x];
      if (format.kind == PixelFormatKind::kDxt1) Check(texel[3] == 0 || texel[3] == 255);
      // Only DXT1's transparent index gives alpha 0 to a whole texel.
      if (format.kind == PixelFormatKind::kDxt1 && texel[3] == 0) Check(texel[0] == 0 && texel[1] == 0 && texel[2] == 0);
      if (format.kind == PixelFormatKind::kDxn) Check(texel[0] == 0 && texel[3] == 0);
    }
  }
}

}  // namespace qv::fuzz
