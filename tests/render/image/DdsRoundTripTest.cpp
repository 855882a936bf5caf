// Writing then reading gives the image back, for every kind and format; and what the engine
// writes is byte for byte what the independent writer makes of the same image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "tests/render/image/ImageTestStreams.h"
#include "tools/dds/DdsWriter.h"

namespace qv {
namespace {

struct FormatCase {
  const char* name;
  TexturePixelFormat format;
  // Null for the formats given by masks. A block format's code has exactly four characters, which
  // is why "DXN " ends in a blank.
  const char* fourCC;  // block formats
};

std::vector<FormatCase> Formats() {
  using F = TexturePixelFormat;
  return {
      {"A8R8G8B8", GetDefaultPixelFormat(), nullptr},
      {"X8R8G8B8", GetX8R8G8B8PixelFormat(), nullptr},
      {"R8G8B8", GetR8G8B8PixelFormat(), nullptr},
      {"R5G6B5", GetR5G6B5PixelFormat(), nullptr},
      {"X1R5G5B5", GetX1R5G5B5PixelFormat(), nullptr},
      {"A1R5G5B5", GetA1R5G5B5PixelFormat(), nullptr},
      {"A8", GetA8PixelFormat(), nullptr},
      {"A2B10G10R10", F::FromMasks(4, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000), nullptr},
      {"G16R16", F::FromMasks(4, 0xffff, 0xffff0000, 0, 0), nullptr},
      {"A4R4G4B4", F::FromMasks(2, 0xf00, 0xf0, 0xf, 0xf000), nullptr},
      {"R3G3B2", F::FromMasks(1, 0xe0, 0x1c, 0x3, 0), nullptr},
      {"DXT1", GetDxt1PixelFormat(), "DXT1"},
      {"DXT3", GetDxt3PixelFormat(), "DXT3"},
      {"DXT5", GetDxt5PixelFormat(), "DXT5"},
      {"DXN", GetDxnPixelFormat(), "DXN "},
  };
}

enum class Shape { k2D, kCube, kVolume };

struct ShapeCase {
  const char* name;
  Shape shape;
  // Zero mips asks for the whole chain and 1 for the top level alone. Depth is 1 for flat images
  // and cubes, and it still goes into the writer's layout.
  uint32_t width, height, depth, mips;
};

const ShapeCase kShapes[] = {
    {"2d full chain", Shape::k2D, 20, 12, 1, 0},
    {"2d one mip", Shape::k2D, 7, 5, 1, 1},
    {"cube", Shape::kCube, 16, 16, 1, 0},
    {"volume", Shape::kVolume, 12, 8, 6, 0},
    {"volume one mip", Shape::kVolume, 5, 9, 3, 1},
};

TEST(DdsRoundTrip, EveryKindAndFormat) {
  // The fixed seed gives the same bytes on every run. One generator serves all cases, so adding or
  // moving a case changes the pixels of those after it.
  std::mt19937 random(42);
  for (const FormatCase& f : Formats()) {
    for (const ShapeCase& s : kShapes) {
      SCOPED_TRACE(std::string(f.name) + " " + s.name);
      CTextureImage image;
      switch (s.shape) {
        case Shape::k2D:
          ASSERT_TRUE(image.Create2D(f.format, s.width, s.height, s.mips));
          break;
        case Shape::kCube:
          ASSERT_TRUE(image.CreateCube(f.format, s.width, s.mips));
          break;
        case Shape::kVolume:
          ASSERT_TRUE(image.Create3D(f.format, s.width, s.height, s.depth, s.mips));
          break;
      }
      void* data = nullptr;
      uint64_t size = 0;
      image.GetBuffer(&data, &size);
      std::vector<uint8_t> pixels(static_cast<size_t>(size));
      // Every byte is random, including the unused bits of formats such as X8R8G8B8, so a reader
      // or writer that cleared or normalised them would fail the byte comparison. Block data can
      // be random too, since nothing here decodes it.
      for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
      // The separate copy is what the independent writer gets and what the loaded image is
      // compared with at the end. One copy fills every level, as the levels lie in a single
      // buffer.
      std::memcpy(data, pixels.data(), pixels.size());

      const std::vector<uint8_t> saved = test::SaveDdsBytes(image);
      ASSERT_FALSE(saved.empty());

      // The independent writer's file of the same image.
      uint32_t mips = 0;
      // The real mip count has to come from the image: the case may say 0, and a block format may
      // stop its chain before 1x1.
      image.GetExtents(nullptr, nullptr, nullptr, &mips);
      tools::DdsLayout layout;
      layout.shape = s.shape == Shape::kCube ? tools::DdsShape::kCube
                     : s.shape == Shape::kVolume ? tools::DdsShape::kVolume
                                                 : tools::DdsShape::kFlat;
      layout.width = s.width;
      layout.height = s.height;
      layout.depth = s.depth;
      layout.mipCount = mips;
      layout.fourCC = f.fourCC;
      // Bits per pixel, for example 4 bytes give 32 and R5G6B5's 2 bytes give 16.
      layout.bitCount = 8u * f.format.bytesPerPixel;
      for (int i = 0; i < 4; ++i) layout.masks[i] = f.format.masks[i];
      // Both sides must agree on the payload size before the writer is handed the pixels.
      ASSERT_EQ(tools::DdsPayloadBytes(layout), size);
      EXPECT_EQ(saved, tools::WriteDds(tools::DescribeDds(layout), pixels));

      CTextureImage loaded;
      ASSERT_TRUE(test::LoadDdsBytes(saved, loaded));
      EXPECT_EQ(loaded.GetFormat(), image.GetFormat());
      EXPECT_EQ(loaded.GetKind(), image.GetKind());
      // Fatal on mismatch, because the loop below indexes both level arrays up to this one count.
      ASSERT_EQ(loaded.GetLevelCount(), image.GetLevelCount());
      for (uint32_t i = 0; i < image.GetLevelCount(); ++i) {
        const TextureImageLevel& a = image.GetLevels()[i];
        const TextureImageLevel& b = loaded.GetLevels()[i];
        // Offsets are relative to the buffer, so they can be compared across two images. Together
        // with the byte comparison below, equal records mean that each level finds the same
        // texels.
        EXPECT_EQ(std::tie(a.face, a.mip, a.width, a.height, a.rowBytes, a.offset),
                  std::tie(b.face, b.mip, b.width, b.height, b.rowBytes, b.offset));
      }
      void* loadedData = nullptr;
      uint64_t loadedSize = 0;
      loaded.GetBuffer(&loadedData, &loadedSize);
      // memcmp reads as many bytes as were saved, so the loaded buffer must have that size first.
      ASSERT_EQ(loadedSize, size);
      EXPECT_EQ(std::memcmp(loadedData, pixels.data(), pixels.size()), 0);
    }
  }
}

TEST(DdsRoundTrip, NothingToSaveOrNoRoom) {
  CTextureImage empty;
  // SaveDdsBytes turns a failed save into an empty vector, so this expects the save of an empty
  // image to be refused.
  EXPECT_TRUE(test::SaveDdsBytes(empty).empty());

  CTextureImage image;
  ASSERT_TRUE(image.Create2D(GetDefaultPixelFormat(), 4, 4, 1));
  // The image needs 4 x 4 x 4 = 64 pixel bytes after the 4-byte magic and 124-byte header, 192 in
  // all. A buffer of 100 cannot even take the header.
  std::vector<uint8_t> small(100);
  CMemoryStreamOut* out = CreateMemoryOutStream(small.data(), small.size());
  EXPECT_FALSE(SaveTextureImageDds(image, *out));
  // The stream is a raw pointer and is released by hand. The check above is an EXPECT, so a
  // failure there still reaches this line.
  out->Release();
}

}  // namespace
}  // namespace qv
