/*
 * Checks pixel format conversion at three scales against values worked out by hand: single pixels,
 * a small picture with padded rows, and whole images with their mip chains. Pixels go in and out
 * through one pair of byte helpers, so the tables can state packed values instead of byte
 * sequences. The image tests fill or create a CTextureImage, convert it in place, then ask the
 * same object for its format, level count or texels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/image/ImageConversion.h"

namespace qv {
namespace {

// Writes the low bytes of value, least significant first, whatever the host's byte order: 0xf800
// in two bytes becomes 00 f8.
void Put(uint8_t* p, uint32_t bytes, uint32_t value) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
// The inverse of Put. Bytes beyond the count stay 0 in the result, so a 24-bit pixel compares
// directly with 0xa1b2c3.
uint32_t Get(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

TEST(ConvertPixels, ChannelsRescaleWithRounding) {
  const TexturePixelFormat& argb = GetDefaultPixelFormat();
  // Both in and out are packed pixel values. Rescaling adds half the source maximum before
  // dividing, which sets the one-bit alpha threshold: 127 gives (127 * 1 + 127) / 255 = 0, while
  // 128 gives 255 / 255 = 1.
  const struct {
    const char* name;
    const TexturePixelFormat& source;
    uint32_t in;
    const TexturePixelFormat& target;
    uint32_t out;
  } cases[] = {
      {"xrgb to argb: no source alpha gives alpha 0", GetX8R8G8B8PixelFormat(), 0x11223344, argb, 0x00223344},
      {"argb to xrgb drops alpha", argb, 0x80112233, GetX8R8G8B8PixelFormat(), 0x00112233},
      // 255 -> 31; 128 -> (128 * 63 + 127) / 255 = 32; 0 -> 0
      {"argb to 565", argb, 0x80ff8000, GetR5G6B5PixelFormat(), 0xfc00},
      // 31 -> 255; 32 -> (32 * 255 + 31) / 63 = 130
      {"565 to argb", GetR5G6B5PixelFormat(), 0xfc00, argb, 0x00ff8200},
      // 4 -> (4 * 31 + 127) / 255 = 0 and 5 -> 1: rounding, not truncation or ceiling
      {"red 4 rounds down in 5 bits", argb, 0x00040000, GetR5G6B5PixelFormat(), 0x0000},
      {"red 5 rounds up in 5 bits", argb, 0x00050000, GetR5G6B5PixelFormat(), 0x0800},
      {"565 green 1 to 8 bits", GetR5G6B5PixelFormat(), 0x0020, argb, 0x00000400},  // (255 + 31) / 63 = 4
      {"argb to a8 keeps alpha only", argb, 0x7f123456, GetA8PixelFormat(), 0x7f},
      {"a8 to argb", GetA8PixelFormat(), 0x40, argb, 0x40000000},
      {"1555 to argb", GetA1R5G5B5PixelFormat(), 0xfc1f, argb, 0xffff00ff},
      {"alpha 127 to one bit", argb, 0x7fffffff, GetA1R5G5B5PixelFormat(), 0x7fff},
      {"alpha 128 to one bit", argb, 0x80000000, GetA1R5G5B5PixelFormat(), 0x8000},
      {"rgb24 to argb", GetR8G8B8PixelFormat(), 0xa1b2c3, argb, 0x00a1b2c3},
      {"argb to rgb24", argb, 0xffa1b2c3, GetR8G8B8PixelFormat(), 0xa1b2c3},
      {"argb to abgr swaps red and blue", argb, 0x10203040, TexturePixelFormat::FromMasks(4, 0xff, 0xff00, 0xff0000, 0xff000000),
       0x10403020},
      // 10-bit red 0x3ff -> 255, 2-bit alpha 3 -> 255, green 0x200 -> (512 * 255 + 511) / 1023 = 128
      {"a2b10g10r10 to argb", TexturePixelFormat::FromMasks(4, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000),
       0xc00803ff, argb, 0xffff8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t in[4] = {}, out[4] = {0xee, 0xee, 0xee, 0xee};
    Put(in, c.source.bytesPerPixel, c.in);
    ConvertPixels(1, 1, c.source, in, 4, c.target, out, 4);
    EXPECT_EQ(Get(out, c.target.bytesPerPixel), c.out);
    for (uint32_t i = c.target.bytesPerPixel; i < 4; ++i) EXPECT_EQ(out[i], 0xee) << "wrote past the pixel";
  }
}

TEST(ConvertPixels, RowsAdvanceByTheirOwnRowBytes) {
  // 2 x 2 565 with 6-byte rows into 24-bit with 8-byte rows; padding stays untouched.
  const uint8_t in[12] = {0x00, 0xf8, 0x1f, 0x00, 0xaa, 0xaa,   // red, blue, padding
                          0xe0, 0x07, 0xff, 0xff, 0xaa, 0xaa};  // green, white, padding
  // The fill differs from the 0xaa source padding, so copied padding and skipped padding can be
  // told apart.
  std::vector<uint8_t> out(16, 0x55);
  ConvertPixels(2, 2, GetR5G6B5PixelFormat(), in, 6, GetR8G8B8PixelFormat(), out.data(), 8);
  // Bytes run blue, green, red: 565 red 0xf800 becomes 00 00 ff. Full channels map exactly to 255,
  // so rounding plays no part here.
  const std::vector<uint8_t> expected = {0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x55, 0x55,
                                         0x00, 0xff, 0x00, 0xff, 0xff, 0xff, 0x55, 0x55};
  EXPECT_EQ(out, expected);
}

TEST(ConvertTextureImage, EveryLevelConvertsAndTheImageIsReplaced) {
  CTextureImage image;
  ASSERT_TRUE(image.CreateCube(GetX8R8G8B8PixelFormat(), 4, 0));
  for (uint32_t i = 0; i < image.GetLevelCount(); ++i) {
    uint32_t w = 0, h = 0, row = 0;
    void* data = nullptr;
    image.GetLevelByIndex(i, &w, &h, &row, &data);
    // The level index goes into red, so each level has its own source colour. Texels are addressed
    // as one run, which relies on rows without padding.
    for (uint32_t t = 0; t < w * h; ++t) Put(static_cast<uint8_t*>(data) + 4 * t, 4, 0xaa000000u | (i << 16) | 0xff);
  }
  ASSERT_TRUE(ConvertTextureImage(image, GetR5G6B5PixelFormat()));
  EXPECT_EQ(image.GetFormat(), GetR5G6B5PixelFormat());
  EXPECT_EQ(image.GetKind(), TextureImageKind::kCube);
  ASSERT_EQ(image.GetLevelCount(), 18u);
  for (uint32_t i = 0; i < image.GetLevelCount(); ++i) {
    void* data = nullptr;
    image.GetLevelByIndex(i, nullptr, nullptr, nullptr, &data);
    // red i of 255 in 5 bits, blue full
    const uint32_t red = (i * 31 + 127) / 255;
    // The first texel stands for its level. Red comes out as 0 for levels 0 to 4, 1 for 5 to 12
    // and 2 for 13 to 17.
    EXPECT_EQ(Get(static_cast<uint8_t*>(data), 2), (red << 11) | 0x1f) << i;
  }
}

TEST(ConvertTextureImage, ToABlockFormatKeepsTheMipsItsChainHolds) {
  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 16, 8, 0));  // 16x8 .. 1x1: 5 mips
  ASSERT_TRUE(ConvertTextureImage(image, GetDxt5PixelFormat()));
  EXPECT_EQ(image.GetLevelCount(), 2u);  // 16x8, 8x4
  // Going back to an uncompressed format does not rebuild the mips dropped on the way in.
  ASSERT_TRUE(ConvertTextureImage(image, GetA8PixelFormat()));
  EXPECT_EQ(image.GetLevelCount(), 2u);
}

TEST(ConvertTextureImage, AFailingLevelLeavesTheImageAsItWas) {
  CTextureImage image;
  // Width 6 is what makes block compression refuse the level; height 8 would pass.
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 6, 8, 1));
  std::string heard;
  auto listen = [](void* context, const char* caption, const char* text) {
    *static_cast<std::string*>(context) = std::string("[") + caption + "]" + text;
  };
  EXPECT_FALSE(ConvertTextureImage(image, GetDxt1PixelFormat(), listen, &heard));
  EXPECT_EQ(heard, "[]Compression failed. Texture's height and/or width is not a multiple of 4.");
  EXPECT_EQ(image.GetFormat(), GetDefaultPixelFormat());
  EXPECT_EQ(image.GetLevelCount(), 1u);
}

}  // namespace
}  // namespace qv
