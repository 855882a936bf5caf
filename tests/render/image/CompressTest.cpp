// Compression goes through the compression library, whose bytes are its own: these tests bound
// the error of compress-then-decode and never compare compressed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/image/ImageConversion.h"

namespace qv {
namespace {

constexpr uint32_t kSide = 16;

// A smooth A8R8G8B8 image (B, G, R, A bytes): red mostly across, green down, blue and alpha diagonal.
std::vector<uint8_t> Gradient() {
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &pixels[(y * kSide + x) * 4];
      // Gentle enough that a block's colours lie near a line, as block endpoints need.
      p[0] = static_cast<uint8_t>(64 + 2 * (x + y));   // blue
      p[1] = static_cast<uint8_t>(20 + y * 4);         // green
      p[2] = static_cast<uint8_t>(x * 4 + y);          // red
      p[3] = static_cast<uint8_t>(255 - 8 * (x + y));  // alpha
    }
  }
  return pixels;
}

int MaxChannelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channel) {
  int worst = 0;
  for (size_t i = channel; i < a.size(); i += 4) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

TEST(CompressImageLevel, DecodeStaysNearTheSource) {
  const std::vector<uint8_t> source = Gradient();
  const struct {
    const char* name;
    const TexturePixelFormat& format;
    int colourBound;   // blue, green, red
    int alphaBound;    // -1: alpha must be exactly `alphaValue`
    int alphaValue;
  } cases[] = {
      {"dxt1", GetDxt1PixelFormat(), 12, -1, 255},  // opaque whatever the source alpha
      {"dxt3", GetDxt3PixelFormat(), 12, 8, 0},     // 4-bit alpha: at most half a step of 17
      {"dxt5", GetDxt5PixelFormat(), 12, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> blocks(c.format.LevelBytes(kSide, kSide));
    ASSERT_TRUE(CompressImageLevel(kSide, kSide, source.data(), kSide * 4, c.format, blocks.data(),
                                   static_cast<uint32_t>(c.format.RowBytes(kSide))));
    std::vector<uint8_t> decoded(source.size());
    ASSERT_TRUE(DecodeDxtLevel(kSide, kSide, c.format, blocks.data(), static_cast<uint32_t>(c.format.RowBytes(kSide)),
                               decoded.data(), kSide * 4));
    // Channel by channel, so red and blue swapped on the way in would show.
    EXPECT_LE(MaxChannelError(source, decoded, 0), c.colourBound) << "blue";
    EXPECT_LE(MaxChannelError(source, decoded, 1), c.colourBound) << "green";
    EXPECT_LE(MaxChannelError(source, decoded, 2), c.colourBound) << "red";
    if (c.alphaBound < 0) {
      for (size_t i = 3; i < decoded.size(); i += 4) ASSERT_EQ(decoded[i], c.alphaValue);
    } else {
      EXPECT_LE(MaxChannelError(source, decoded, 3), c.alphaBound);
    }
  }
}

TEST(CompressImageLevel, Dxt1KeepsClearTexelsOpaque) {
  // Alpha 0 everywhere: the library would make these transparent black; the engine's DXT1 is opaque.
  std::vector<uint8_t> source(8 * 8 * 4);
  for (size_t i = 0; i < source.size(); i += 4) {
    source[i] = 200;
    source[i + 1] = 100;
    source[i + 2] = 50;
    source[i + 3] = 0;
  }
  std::vector<uint8_t> blocks(32), decoded(source.size());
  ASSERT_TRUE(CompressImageLevel(8, 8, source.data(), 32, GetDxt1PixelFormat(), blocks.data(), 16));
  ASSERT_TRUE(DecodeDxtLevel(8, 8, GetDxt1PixelFormat(), blocks.data(), 16, decoded.data(), 32));
  for (size_t i = 0; i < decoded.size(); i += 4) {
    ASSERT_EQ(decoded[i + 3], 255);
    ASSERT_NEAR(decoded[i + 2], 50, 4);
  }
}

TEST(CompressImageLevel, DxnKeepsRedAndGreen) {
  const std::vector<uint8_t> source = Gradient();
  std::vector<uint8_t> blocks(GetDxnPixelFormat().LevelBytes(kSide, kSide)), decoded(source.size());
  ASSERT_TRUE(CompressImageLevel(kSide, kSide, source.data(), kSide * 4, GetDxnPixelFormat(), blocks.data(), 64));
  DecodeDxnLevel(kSide, kSide, blocks.data(), 64, decoded.data(), kSide * 4);
  EXPECT_LE(MaxChannelError(source, decoded, 2), 4) << "red";
  EXPECT_LE(MaxChannelError(source, decoded, 1), 4) << "green";
  for (size_t i = 0; i < decoded.size(); i += 4) {
    ASSERT_EQ(decoded[i], 0);
    ASSERT_EQ(decoded[i + 3], 0);
  }
}

TEST(CompressImageLevel, SidesNotMultiplesOfFourFailWithTheMessage) {
  std::vector<uint8_t> source(8 * 8 * 4), blocks(256);
  std::string heard;
  auto listen = [](void* context, const char* caption, const char* text) {
    *static_cast<std::string*>(context) = std::string("[") + caption + "]" + text;
  };
  for (auto [w, h] : {std::pair{6u, 8u}, std::pair{8u, 6u}, std::pair{2u, 2u}}) {
    heard.clear();
    EXPECT_FALSE(CompressImageLevel(w, h, source.data(), 32, GetDxt5PixelFormat(), blocks.data(), 32, listen, &heard));
    EXPECT_EQ(heard, "[]Compression failed. Texture's height and/or width is not a multiple of 4.");
  }
  EXPECT_FALSE(CompressImageLevel(6, 8, source.data(), 32, GetDxt1PixelFormat(), blocks.data(), 16));  // no listener
}

TEST(ConvertImageLevel, BlockToBlockAndToOtherUncompressedFormatsGoThroughArgb) {
  const std::vector<uint8_t> source = Gradient();
  std::vector<uint8_t> dxt5(GetDxt5PixelFormat().LevelBytes(kSide, kSide));
  ASSERT_TRUE(ConvertImageLevel(kSide, kSide, GetDefaultPixelFormat(), source.data(), kSide * 4, GetDxt5PixelFormat(),
                                dxt5.data(), 64));
  std::vector<uint8_t> dxt3(dxt5.size());
  ASSERT_TRUE(ConvertImageLevel(kSide, kSide, GetDxt5PixelFormat(), dxt5.data(), 64, GetDxt3PixelFormat(), dxt3.data(), 64));
  std::vector<uint8_t> rgb(kSide * kSide * 3);
  ASSERT_TRUE(ConvertImageLevel(kSide, kSide, GetDxt3PixelFormat(), dxt3.data(), 64, GetR8G8B8PixelFormat(), rgb.data(),
                                kSide * 3));
  for (uint32_t i = 0; i < kSide * kSide; ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(rgb[i * 3 + c], source[i * 4 + c], 24) << i << "/" << c;
  }
  // From a format other than A8R8G8B8 into a block format.
  std::vector<uint8_t> dxt1(GetDxt1PixelFormat().LevelBytes(kSide, kSide)), back(source.size());
  ASSERT_TRUE(ConvertImageLevel(kSide, kSide, GetR8G8B8PixelFormat(), rgb.data(), kSide * 3, GetDxt1PixelFormat(),
                                dxt1.data(), 32));
  ASSERT_TRUE(DecodeDxtLevel(kSide, kSide, GetDxt1PixelFormat(), dxt1.data(), 32, back.data(), kSide * 4));
  EXPECT_LE(MaxChannelError(source, back, 2), 36);
}

}  // namespace
}  // namespace qv
