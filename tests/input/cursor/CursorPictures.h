// Small pictures and files for the cursor tests, made by the cursor writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cursor/CursorWriter.h"

namespace qv::test {

// width x height, every pixel opaque in one of `colours` (RGB, cycled by x + y) except every third
// one, which is transparent (0, 0, 0, 0). 11 wide so rows need padding at every depth.
inline tools::CursorPicture MakePicture(std::vector<uint32_t> colours, uint32_t width = 11, uint32_t height = 5) {
  tools::CursorPicture picture{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t i = y * width + x;
      if (i % 3 == 2) continue;
      const uint32_t rgb = colours[(x + y) % colours.size()];
      uint8_t* p = &picture.rgba[size_t{i} * 4];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
      p[3] = 255;
    }
  }
  return picture;
}

inline std::vector<uint8_t> BitmapEntry(const tools::CursorPicture& picture, uint16_t bits) {
  std::string error;
  std::vector<uint8_t> entry = tools::EncodeBitmapEntry(picture, bits, error);
  EXPECT_FALSE(entry.empty()) << error;
  return entry;
}

inline std::vector<uint8_t> PngEntry(const tools::CursorPicture& picture) {
  std::string error;
  std::vector<uint8_t> entry = tools::EncodePngEntry(picture, error);
  EXPECT_FALSE(entry.empty()) << error;
  return entry;
}

inline std::vector<uint8_t> CursorFile(std::vector<uint8_t> entry, uint16_t hotX = 0, uint16_t hotY = 0,
                                       uint16_t type = 2) {
  return tools::WriteCursorContainer({{std::move(entry), hotX, hotY, 0, 0}}, type);
}

}  // namespace qv::test
