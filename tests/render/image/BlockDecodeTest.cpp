// Hand-made blocks and their texels, worked out by hand from the block definitions (colours
// expanded as value x 255 / max with integer division, interpolants with integer division).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/image/ImageConversion.h"

namespace qv {
namespace {

// 0xAARRGGBB texels of a decoded 4 x 4 block, row by row.
std::vector<uint32_t> DecodeOne(const TexturePixelFormat& format, const std::vector<uint8_t>& block) {
  uint8_t out[64];
  if (format.kind == PixelFormatKind::kDxn) {
    DecodeDxnLevel(4, 4, block.data(), 16, out, 16);
  } else {
    EXPECT_TRUE(DecodeDxtLevel(4, 4, format, block.data(), static_cast<uint32_t>(block.size()), out, 16));
  }
  std::vector<uint32_t> texels(16);
  for (int i = 0; i < 16; ++i) {
    texels[i] = uint32_t{out[4 * i]} | uint32_t{out[4 * i + 1]} << 8 | uint32_t{out[4 * i + 2]} << 16 |
                uint32_t{out[4 * i + 3]} << 24;
  }
  return texels;
}

// Texel i of every row uses index i: each index byte 0b11100100.
const uint8_t kIndexRamp[4] = {0xe4, 0xe4, 0xe4, 0xe4};

std::vector<uint32_t> RepeatRows(std::vector<uint32_t> row) {
  std::vector<uint32_t> all;
  for (int i = 0; i < 4; ++i) all.insert(all.end(), row.begin(), row.end());
  return all;
}

TEST(BlockDecode, Dxt1BothColourModes) {
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<uint32_t> row;
  } cases[] = {
      // c0 red 0xf800 > c1 blue 0x001f: thirds between them, all opaque.
      {"four colours", {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4}, {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa}},
      // c0 blue <= c1 red: the midpoint (255 / 2 = 127) and transparent black.
      {"three colours and transparent black",
       {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4},
       {0xff0000ff, 0xffff0000, 0xff7f007f, 0x00000000}},
      // c0 0x8410 (16, 32, 16): 16 x 255 / 31 = 131, 32 x 255 / 63 = 129; c1 black.
      {"expansion truncates", {0x10, 0x84, 0x00, 0x00, 0xe4, 0xe4, 0xe4, 0xe4},
       {0xff838183, 0xff000000, 0xff575657, 0xff2b2b2b}},
      {"equal colours are the three-colour mode", {0x10, 0x84, 0x10, 0x84, 0xe4, 0xe4, 0xe4, 0xe4},
       {0xff838183, 0xff838183, 0xff838183, 0x00000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeOne(GetDxt1PixelFormat(), c.block), RepeatRows(c.row));
  }
}

TEST(BlockDecode, Dxt1IndicesRunFromTheLowBitsRowByRow) {
  // Texel 0 in the lowest two bits: row 0 all index 1, row 1 index 2, row 2 index 3, row 3 index 0.
  const std::vector<uint8_t> block = {0x00, 0xf8, 0x1f, 0x00, 0x55, 0xaa, 0xff, 0x00};
  std::vector<uint32_t> expected;
  for (uint32_t colour : {0xff0000ffu, 0xffaa0055u, 0xff5500aau, 0xffff0000u}) expected.insert(expected.end(), 4, colour);
  EXPECT_EQ(DecodeOne(GetDxt1PixelFormat(), block), expected);
}

TEST(BlockDecode, Dxt3NibbleAlphaAndFourColourBlocks) {
  // Alpha rows 0x3210, 0xfedc, 0x0000, 0xffff; colour c0 blue <= c1 red, still four colours.
  const std::vector<uint8_t> block = {0x10, 0x32, 0xdc, 0xfe, 0x00, 0x00, 0xff, 0xff,
                                      0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4};
  const uint32_t colours[4] = {0x0000ff, 0xff0000, 0x5500aa, 0xaa0055};
  const uint32_t alphas[16] = {0, 17, 34, 51, 204, 221, 238, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  std::vector<uint32_t> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(alphas[i] << 24 | colours[i % 4]);
  EXPECT_EQ(DecodeOne(GetDxt3PixelFormat(), block), expected);
}

TEST(BlockDecode, Dxt5BothAlphaModes) {
  // Texel i uses alpha index i % 8: index bytes 0x88, 0xc6, 0xfa twice.
  const struct {
    const char* name;
    uint8_t a0, a1;
    uint32_t table[8];
  } cases[] = {
      {"eight values", 200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
      {"six values with 0 and 255", 100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Colour block with c0 < c1 (blue, red): four colours all the same.
    const std::vector<uint8_t> block = {c.a0, c.a1, 0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa,
                                        0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4};
    const uint32_t colours[4] = {0x0000ff, 0xff0000, 0x5500aa, 0xaa0055};
    std::vector<uint32_t> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(c.table[i % 8] << 24 | colours[i % 4]);
    EXPECT_EQ(DecodeOne(GetDxt5PixelFormat(), block), expected);
  }
}

TEST(BlockDecode, DxnTwoChannelsRedThenGreen) {
  const std::vector<uint8_t> block = {200, 100, 0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa,   // red, eight values
                                      100, 200, 0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa};  // green, six values
  const uint32_t red[8] = {200, 100, 185, 171, 157, 142, 128, 114};
  const uint32_t green[8] = {100, 200, 120, 140, 160, 180, 0, 255};
  std::vector<uint32_t> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(red[i % 8] << 16 | green[i % 8] << 8);
  EXPECT_EQ(DecodeOne(GetDxnPixelFormat(), block), expected);
}

TEST(BlockDecode, EdgeBlocksDecodeClippedToTheLevel) {
  // Levels of every block format whose sides are not multiples of 4: the texels inside equal those
  // of the same blocks decoded whole, and nothing past the level's rows is written.
  for (const TexturePixelFormat* format :
       {&GetDxt1PixelFormat(), &GetDxt3PixelFormat(), &GetDxt5PixelFormat(), &GetDxnPixelFormat()}) {
    for (auto [w, h] : {std::pair{6u, 6u}, std::pair{1u, 1u}, std::pair{2u, 3u}, std::pair{5u, 1u}, std::pair{1u, 7u}}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(format->kind) << " " << w << "x" << h);
      const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4, blockBytes = format->BlockBytes();
      std::vector<uint8_t> blocks(bw * bh * blockBytes);
      for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 97 + 13);
      const uint32_t fullRow = bw * 16;
      std::vector<uint8_t> whole(fullRow * bh * 4);
      ASSERT_TRUE(ConvertImageLevel(bw * 4, bh * 4, *format, blocks.data(), bw * blockBytes, GetDefaultPixelFormat(),
                                    whole.data(), fullRow));
      const uint32_t row = w * 4 + 8;  // 8 bytes of padding after each row
      std::vector<uint8_t> clipped(row * h + 8, 0xcd);
      ASSERT_TRUE(ConvertImageLevel(w, h, *format, blocks.data(), bw * blockBytes, GetDefaultPixelFormat(),
                                    clipped.data(), row));
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w * 4; ++x) ASSERT_EQ(clipped[y * row + x], whole[y * fullRow + x]) << x << "," << y;
        for (uint32_t x = w * 4; x < row; ++x) ASSERT_EQ(clipped[y * row + x], 0xcd);
      }
    }
  }
}

}  // namespace
}  // namespace qv
