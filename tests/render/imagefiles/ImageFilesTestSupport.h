// Helpers of the image-file tests: a private user folder, test pictures, and decoders that read
// what the writers wrote without sharing their code: BMP and TGA decoded here from the formats'
// layouts, PNG through libpng, JPG through libjpeg, DDS through the engine's DDS reader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {

// Pixels B, G, R, A, rows top-down and tightly packed (or padded, for the writers' input).
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  std::vector<uint8_t> bytes;

  const uint8_t* Pixel(uint32_t x, uint32_t y) const { return bytes.data() + y * rowBytes + x * 4; }
};

// A picture whose neighbouring pixels all differ in every channel (a swapped channel, a flipped
// row or column or a shifted row shows), rows `padding` bytes longer than the pixels, padding
// filled with a marker that must not reach a file. Opaque: alpha 255 everywhere.
inline Picture MakeBusyPicture(uint32_t width, uint32_t height, uint32_t padding, bool opaque) {
  Picture p{width, height, width * 4 + padding, {}};
  p.bytes.assign(static_cast<size_t>(p.rowBytes) * height, 0xa5);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = p.bytes.data() + y * p.rowBytes + x * 4;
      px[0] = static_cast<uint8_t>(x * 37 + y * 11 + 1);
      px[1] = static_cast<uint8_t>(x * 5 + y * 71 + 2);
      px[2] = static_cast<uint8_t>((x ^ y) * 29 + x + 3);
      px[3] = opaque ? 255 : static_cast<uint8_t>(x * y * 13 + y + 7);
    }
  }
  return p;
}

// Gentle ramps (what a lossy coder keeps within a few steps): blue rises by 2 a pixel to the
// right, green by 3 downwards, red falls by 1 along the diagonal; alpha 255.
inline Picture MakeSmoothPicture(uint32_t width, uint32_t height, uint32_t padding) {
  Picture p{width, height, width * 4 + padding, {}};
  p.bytes.assign(static_cast<size_t>(p.rowBytes) * height, 0xa5);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = p.bytes.data() + y * p.rowBytes + x * 4;
      px[0] = static_cast<uint8_t>(40 + 2 * (x % 64));
      px[1] = static_cast<uint8_t>(30 + 3 * (y % 64));
      px[2] = static_cast<uint8_t>(220 - (x + y) % 128);
      px[3] = 255;
    }
  }
  return p;
}

// The largest difference of any channel of any pixel, or 256 when the sizes differ.
inline int LargestDifference(const Picture& a, const Picture& b, bool withAlpha) {
  if (a.width != b.width || a.height != b.height) return 256;
  int largest = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
        largest = std::max(largest, std::abs(int{a.Pixel(x, y)[c]} - int{b.Pixel(x, y)[c]}));
      }
    }
  }
  return largest;
}

// Each decoder answers the picture with tight rows, or sets `error`. hasAlpha: the file stores alpha.
struct Decoded {
  Picture picture;
  bool hasAlpha = false;
  std::string error;
};
Decoded DecodeBmp(const std::vector<uint8_t>& file);
Decoded DecodeTga(const std::vector<uint8_t>& file);
Decoded DecodePng(const std::vector<uint8_t>& file);
Decoded DecodeJpg(const std::vector<uint8_t>& file);
Decoded DecodeDds(const std::vector<uint8_t>& file);

// A user folder of the test's own ("user" in a private folder), made the file manager's.
class UserFolderTest : public testing::Test {
 protected:
  UserFolderTest() {
    folder.MakeFolder("user");
    SetUserDirectoryOverride(folder.Engine("user").c_str());
  }
  ~UserFolderTest() override { SetUserDirectoryOverride(""); }

  std::vector<uint8_t> ReadUserFile(const std::string& relative) const {
    const std::string text = folder.ReadFile("user/" + relative);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  // Every file below the user folder, relative and with '/'.
  std::vector<std::string> UserFiles() const {
    std::vector<std::string> out;
    if (!folder.Exists("user")) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native("user"))) {
      if (entry.is_regular_file())
        out.push_back(std::filesystem::relative(entry.path(), folder.Native("user")));
    }
    return out;
  }

  TempTestFolder folder;
};

}  // namespace qv::test
