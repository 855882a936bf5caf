// The mip filter on tiny images whose results are worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/image/ImageConversion.h"
#include "engine/render/image/TextureImage.h"

namespace qv {
namespace {

// Fills one level of a 32-bit image from texels in row order. For a volume, face is the slice
// index. An ASSERT that fails here leaves this helper but not the calling test, which carries on
// with the level unfilled.
void SetLevel(CTextureImage& image, uint32_t face, uint32_t mip, const std::vector<uint32_t>& texels) {
  uint32_t w = 0, h = 0, row = 0;
  void* data = nullptr;
  ASSERT_TRUE(image.GetLevel(face, mip, &w, &h, &row, &data));
  // The copy below reads w x h texels from the vector, so a list of another length must stop here.
  ASSERT_EQ(texels.size(), size_t{w} * h);
  // The target advances by the level's row size and the source by w texels, so the two strides
  // need not match.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(data) + y * row, &texels[y * w], w * 4);
}

// The reverse of SetLevel: returns a level's texels in row order, ready to compare with a literal
// list. gtest's ASSERT macros cannot be used in a function that returns a value, hence the EXPECT.
std::vector<uint32_t> GetLevelTexels(const CTextureImage& image, uint32_t face, uint32_t mip) {
  uint32_t w = 0, h = 0, row = 0;
  void* data = nullptr;
  EXPECT_TRUE(image.GetLevel(face, mip, &w, &h, &row, &data));
  std::vector<uint32_t> texels(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&texels[y * w], static_cast<uint8_t*>(data) + y * row, w * 4);
  return texels;
}

// With a side of 1 the filter averages two texels instead of four. In the column case the alphas
// 0xff and 0x01 give 0x100 >> 1 = 0x80, and the blues 0x10 and 0x11 give 0x21 >> 1 = 0x10, rounded
// down. Mip 2 then halves 0x80 to 0x40 and 0x10 to 0x08, giving 0x40000008.
TEST(GenerateMipmaps, BoxFilterPerChannel) {
  const struct {
    const char* name;
    uint32_t width, height;
    std::vector<uint32_t> top;
    std::vector<std::vector<uint32_t>> mips;  // expected mips 1, 2, ...
  } cases[] = {
      // Channel sums 0x01+0x02+0x03+0x03 = 9 >> 2 = 2 in every byte: no carry from one channel into the next.
      {"2x2", 2, 2, {0x01ff0103, 0x02ff0203, 0x03ff0303, 0x03ff0300}, {{0x02ff0202}}},
      {"1-wide column", 1, 4, {0x00000010, 0x00000011, 0xff000000, 0x01000000}, {{0x00000010, 0x80000000}, {0x40000008}}},
      {"1-high row", 4, 1, {0x10000000, 0x20000000, 0x00ff00ff, 0x00010001}, {{0x18000000, 0x00800080}, {0x0c400040}}},
      // 3x3 -> 1x1 takes the top-left 2x2 only.
      {"3x3", 3, 3, {4, 8, 255, 12, 16, 255, 255, 255, 255}, {{10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTextureImage image;
    ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), c.width, c.height, 0));
    // The number of expected mips also pins the chain length: 3x3 gives two levels, 1x4 gives
    // three (1x4, 1x2, 1x1).
    ASSERT_EQ(image.GetLevelCount(), c.mips.size() + 1);
    SetLevel(image, 0, 0, c.top);
    ASSERT_TRUE(GenerateMipmaps(image));
    for (size_t m = 0; m < c.mips.size(); ++m) EXPECT_EQ(GetLevelTexels(image, 0, m + 1), c.mips[m]) << "mip " << m + 1;
    // Filtering must leave the top level as it was.
    EXPECT_EQ(GetLevelTexels(image, 0, 0), c.top);
  }
}

TEST(GenerateMipmaps, CubeFacesFilterOnTheirOwn) {
  CTextureImage cube;
  ASSERT_TRUE(cube.CreateCube(GetDefaultPixelFormat(), 2, 0));
  // Face f sums to 4f + 8, and a shift by 2 gives f + 2: face 3 holds 3, 3, 7, 7, which sum to 20
  // and give 5. The faces hold different values, so texels taken from a neighbouring face would
  // show in the result.
  for (uint32_t face = 0; face < 6; ++face) SetLevel(cube, face, 0, {face, face, face + 4, face + 4});
  ASSERT_TRUE(GenerateMipmaps(cube));
  for (uint32_t face = 0; face < 6; ++face) EXPECT_EQ(GetLevelTexels(cube, face, 1), std::vector<uint32_t>{face + 2});
}

TEST(GenerateMipmaps, VolumeSlicesPairUpUntilOneIsLeft) {
  // 2x2x4 -> 1x1x2 (eight texels each) -> 1x1x1 (two texels).
  CTextureImage volume;
  ASSERT_TRUE(volume.Create3D(GetDefaultPixelFormat(), 2, 2, 4, 0));
  // One level record per slice: four in mip 0, two in mip 1, one in mip 2.
  ASSERT_EQ(volume.GetLevelCount(), 4u + 2 + 1);
  SetLevel(volume, 0, 0, {0, 8, 16, 24});
  SetLevel(volume, 1, 0, {1, 1, 1, 1});    // slices 0 and 1: (48 + 4) >> 3 = 6
  SetLevel(volume, 2, 0, {80, 80, 80, 80});
  SetLevel(volume, 3, 0, {0, 0, 0, 7});    // slices 2 and 3: (320 + 7) >> 3 = 40
  ASSERT_TRUE(GenerateMipmaps(volume));
  EXPECT_EQ(GetLevelTexels(volume, 0, 1), std::vector<uint32_t>{6});
  EXPECT_EQ(GetLevelTexels(volume, 1, 1), std::vector<uint32_t>{40});
  EXPECT_EQ(GetLevelTexels(volume, 0, 2), std::vector<uint32_t>{23});  // (6 + 40) >> 1

  // A volume of one slice filters it as a flat image: 4x4x1 -> 2x2x1.
  CTextureImage flat;
  ASSERT_TRUE(flat.Create3D(GetDefaultPixelFormat(), 4, 4, 1, 2));
  // Each 2x2 quadrant holds one value, so the expected mip is simply the four quadrant values in
  // row order.
  SetLevel(flat, 0, 0, {4, 4, 8, 8, 4, 4, 8, 8, 0, 0, 2, 2, 0, 0, 2, 2});
  ASSERT_TRUE(GenerateMipmaps(flat));
  EXPECT_EQ(GetLevelTexels(flat, 0, 1), (std::vector<uint32_t>{4, 8, 0, 2}));
}

TEST(GenerateMipmaps, OtherFormatsFilterInArgbAndGoBack) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetR5G6B5PixelFormat(), 2, 1, 0));
  // Each of the two channels is full in one texel and zero in the other, so in 8 bits both average
  // to (255 + 0) >> 1 = 127.
  uint16_t top[2] = {0xf800, 0x001f};  // red, blue
  void* data = nullptr;
  image.GetLevel(0, 0, nullptr, nullptr, nullptr, &data);
  std::memcpy(data, top, sizeof(top));
  ASSERT_TRUE(GenerateMipmaps(image));
  // The detour through 32-bit ARGB must not show: the image has to end in the format it started
  // with.
  EXPECT_EQ(image.GetFormat(), GetR5G6B5PixelFormat());
  image.GetLevel(0, 1, nullptr, nullptr, nullptr, &data);
  uint16_t mip1 = 0;
  std::memcpy(&mip1, data, 2);
  EXPECT_EQ(mip1, (15 << 11) | 15);  // (127 x 31 + 127) / 255 = 15

  // A DXT5 image: decoded, filtered, compressed again; a flat colour stays that colour.
  CTextureImage dxt;
  ASSERT_TRUE(dxt.Create2D(GetDefaultPixelFormat(), 16, 16, 0));
  // Every level gets the same colour, so whichever level is looked at later, the expected value is
  // known.
  for (uint32_t i = 0; i < dxt.GetLevelCount(); ++i) {
    uint32_t w = 0, h = 0;
    dxt.GetLevelByIndex(i, &w, &h, nullptr, &data);
    std::vector<uint32_t> texels(w * h, 0x80306090);
    std::memcpy(data, texels.data(), texels.size() * 4);
  }
  ASSERT_TRUE(ConvertTextureImage(dxt, GetDxt5PixelFormat()));
  // The 32-bit chain of 16x16 has five levels (16, 8, 4, 2, 1). The compressed one ends at 4x4,
  // which leaves three.
  ASSERT_EQ(dxt.GetLevelCount(), 3u);
  ASSERT_TRUE(GenerateMipmaps(dxt));
  EXPECT_EQ(dxt.GetFormat(), GetDxt5PixelFormat());
  ASSERT_TRUE(ConvertTextureImage(dxt, GetDefaultPixelFormat()));
  // Mip 2 is the 4x4 level, a single block that has been filtered and compressed again.
  for (uint32_t texel : GetLevelTexels(dxt, 0, 2)) {
    // DXT end colours have 5 or 6 bits per channel, so an exact match cannot be expected. Blue
    // 0x90 = 144 falls between the 5-bit steps near 140 and 148, about 4 from either, which is as
    // far as the tolerance reaches.
    for (int shift : {0, 8, 16, 24}) EXPECT_NEAR((texel >> shift) & 0xff, (0x80306090u >> shift) & 0xff, 4);
  }
}

TEST(GenerateMipmaps, FailsWhereCompressionCannot) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDxt1PixelFormat(), 12, 12, 0));  // 12x12 then 6x6: not compressible
  // Creating such a chain succeeds; it is the filter, which has to compress its result again, that
  // reports the failure.
  EXPECT_FALSE(GenerateMipmaps(image));
  CTextureImage empty;
  // An image without levels counts as a failure, not as nothing to do.
  EXPECT_FALSE(GenerateMipmaps(empty));
}

}  // namespace
}  // namespace qv
