// SaveImageToFile: the image as DDS (whatever the name's extension), with its mips made on request.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/imagefiles/ImageFiles.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {
namespace {

using SaveImageToFileTest = UserFolderTest;

bool LoadUserDds(const std::vector<uint8_t>& bytes, CTextureImage& image) {
  if (bytes.empty()) return false;
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return stream != nullptr && LoadTextureImageDds(*stream, image);
}

// Texel (x, y) of a level as A8R8G8B8.
uint32_t Texel(const CTextureImage& image, uint32_t face, uint32_t mip, uint32_t x, uint32_t y) {
  uint32_t width = 0, height = 0, rowBytes = 0;
  void* data = nullptr;
  if (!image.GetLevel(face, mip, &width, &height, &rowBytes, &data)) return 0xdeadbeef;
  uint32_t texel = 0;
  std::memcpy(&texel, static_cast<uint8_t*>(data) + y * rowBytes + x * 4, 4);
  return texel;
}

TEST_F(SaveImageToFileTest, WritesDdsWithTheMipsAskedFor) {
  // A cube of 4 x 4 faces, face f's texel (x, y) = f, x, y, 8 (x + y); mip 1 of each face is then
  // the average of four texels, worked out here by hand.
  CTextureImage cube;
  ASSERT_TRUE(cube.CreateCube(GetDefaultPixelFormat(), 4, 0));
  for (uint32_t f = 0; f < 6; ++f) {
    uint32_t width = 0, height = 0, rowBytes = 0;
    void* data = nullptr;
    ASSERT_TRUE(cube.GetLevel(f, 0, &width, &height, &rowBytes, &data));
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        const uint32_t texel = (f << 24) | (x << 16) | (y << 8) | (8 * (x + y));
        std::memcpy(static_cast<uint8_t*>(data) + y * rowBytes + x * 4, &texel, 4);
      }
    }
  }
  for (const bool makeMips : {false, true}) {
    SCOPED_TRACE(makeMips ? "with mips" : "without");
    const char* name = makeMips ? "probe\\cube.png" : "probe\\cube.dds";  // always DDS
    ASSERT_TRUE(SaveImageToFile(cube, makeMips, name));
    CTextureImage read;
    ASSERT_TRUE(LoadUserDds(ReadUserFile(makeMips ? "probe/cube.png" : "probe/cube.dds"), read));
    ASSERT_EQ(read.GetKind(), TextureImageKind::kCube);
    ASSERT_EQ(read.GetLevelCount(), 18u);  // 4, 2, 1 per face
    EXPECT_EQ(Texel(read, 3, 0, 2, 1), 0x03020118u);
    // Mip 1, texel (1, 0) of face 5, from the source texels x 2..3, y 0..1, byte by byte:
    // x (2 + 3 + 2 + 3) / 4 = 2 truncated, y (0 + 0 + 1 + 1) / 4 = 0, low byte (16 + 24 + 24 + 32) / 4 = 24.
    if (makeMips) {
      EXPECT_EQ(Texel(read, 5, 1, 1, 0), 0x05020018u);
    } else {
      EXPECT_EQ(Texel(read, 5, 1, 1, 0), 0u);  // left as created
    }
  }
}

}  // namespace
}  // namespace qv::test
