/*
 * Pins down how a texture image lays out its levels: how long a mip chain gets, in what order the
 * levels sit in the one buffer, and what the queries return for them. Images are created as flat,
 * cube or volume, and the level records are then checked against sizes and offsets worked out by
 * hand. Cubes store a face's whole chain before the next face, while volumes store all slices of a
 * mip before the next mip, so the same face and mip pair leads to different offsets. The last
 * tests cover what is left after a failed create and after a swap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/image/TextureImage.h"

namespace qv {
namespace {

enum class Shape { k2D, kCube, kVolume };

struct ChainCase {
  const char* name;
  Shape shape;
  const TexturePixelFormat& format;
  // Zero requested mips means the whole chain, and a request beyond the chain is cut to it.
  uint32_t width, height, depth, requestedMips;
  uint32_t mips;        // kept
  // One record per face or slice of each mip: a 16x16 cube in ARGB has 5 mips x 6 faces = 30.
  uint32_t levels;      // records
  // Size of the final record, which shows where the chain ended.
  uint32_t lastWidth, lastHeight;
};

// Cubes take their side from width alone, and depth matters just for volumes.
bool Make(CTextureImage& image, const ChainCase& c) {
  switch (c.shape) {
    case Shape::k2D:
      return image.Create2D(c.format, c.width, c.height, c.requestedMips);
    case Shape::kCube:
      return image.CreateCube(c.format, c.width, c.requestedMips);
    case Shape::kVolume:
      return image.Create3D(c.format, c.width, c.height, c.depth, c.requestedMips);
  }
  // Reached only by a value outside the enum. Running off the end of a function that returns bool
  // would be undefined.
  return false;
}

TEST(TextureImage, ChainLengths) {
  const TexturePixelFormat& argb = GetDefaultPixelFormat();
  const TexturePixelFormat& dxt1 = GetDxt1PixelFormat();
  // Sides halve, rounding down but not below 1: 5x3, 2x1, 1x1. Flat and cube chains of block
  // formats end once a side is 4 or less, so 256x64 goes 128x32, 64x16, 32x8, 16x4 and has five
  // mips. Volumes do not stop there, and they run until the longest of the three sides is 1. Their
  // slices halve too: 8x8x2 has 2 + 1 + 1 + 1 = 5 records, and 16 slices give 16 + 8 + 4 + 2 + 1 =
  // 31.
  const ChainCase cases[] = {
      {"dxt1 256x64 stops at a side of 4", Shape::k2D, dxt1, 256, 64, 1, 0, 5, 5, 16, 4},
      {"argb 256x64 runs to 1x1", Shape::k2D, argb, 256, 64, 1, 0, 9, 9, 1, 1},
      {"argb count cut to the chain", Shape::k2D, argb, 256, 64, 1, 20, 9, 9, 1, 1},
      {"argb count kept", Shape::k2D, argb, 256, 64, 1, 4, 4, 4, 32, 8},
      {"argb odd sides", Shape::k2D, argb, 5, 3, 1, 0, 3, 3, 1, 1},
      {"argb 1x1", Shape::k2D, argb, 1, 1, 1, 0, 1, 1, 1, 1},
      {"dxt5 4x4 is one level", Shape::k2D, GetDxt5PixelFormat(), 4, 4, 1, 0, 1, 1, 4, 4},
      {"dxt1 a side below 4 is one level", Shape::k2D, dxt1, 8, 2, 1, 0, 1, 1, 8, 2},
      {"dxt1 6x6 then 3x3", Shape::k2D, dxt1, 6, 6, 1, 0, 2, 2, 3, 3},
      {"cube argb 16", Shape::kCube, argb, 16, 16, 1, 0, 5, 30, 1, 1},
      {"cube dxt1 16", Shape::kCube, dxt1, 16, 16, 1, 0, 3, 18, 4, 4},
      {"volume 8x8x2: the 2D chain is longer", Shape::kVolume, argb, 8, 8, 2, 0, 4, 5, 1, 1},
      {"volume 2x2x16: the depth chain is longer", Shape::kVolume, argb, 2, 2, 16, 0, 5, 31, 1, 1},
      {"volume dxt1 16x16x16", Shape::kVolume, dxt1, 16, 16, 16, 0, 5, 31, 1, 1},
      {"volume count kept", Shape::kVolume, argb, 8, 8, 8, 2, 2, 12, 4, 4},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTextureImage image;
    ASSERT_TRUE(Make(image, c));
    uint32_t width = 0, height = 0, faces = 0, mips = 0;
    image.GetExtents(&width, &height, &faces, &mips);
    EXPECT_EQ(mips, c.mips);
    EXPECT_EQ(image.GetLevelCount(), c.levels);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // In both layouts the last record belongs to the smallest mip.
    const TextureImageLevel& last = image.GetLevels()[image.GetLevelCount() - 1];
    EXPECT_EQ(last.width, c.lastWidth);
    EXPECT_EQ(last.height, c.lastHeight);
  }
}

TEST(TextureImage, LevelsArePackedInLayoutOrder) {
  // Cube: each face's mips together; volume: each mip's slices together.
  CTextureImage cube;
  // 4x4, 2x2 and 1x1: three mips for each of the six faces.
  ASSERT_TRUE(cube.CreateCube(GetR5G6B5PixelFormat(), 4, 0));
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (uint32_t i = 0; i < cube.GetLevelCount(); ++i) order.push_back({cube.GetLevels()[i].face, cube.GetLevels()[i].mip});
  const std::vector<std::pair<uint32_t, uint32_t>> cubeOrder = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2},
                                                                {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
                                                                {4, 0}, {4, 1}, {4, 2}, {5, 0}, {5, 1}, {5, 2}};
  EXPECT_EQ(order, cubeOrder);

  CTextureImage volume;
  // Mip 0 has four slices, mip 1 (2x1) has two and mip 2 (1x1) has one. In a volume's records the
  // face field holds the slice.
  ASSERT_TRUE(volume.Create3D(GetDefaultPixelFormat(), 4, 2, 4, 0));
  order.clear();
  for (uint32_t i = 0; i < volume.GetLevelCount(); ++i) {
    order.push_back({volume.GetLevels()[i].face, volume.GetLevels()[i].mip});
  }
  const std::vector<std::pair<uint32_t, uint32_t>> volumeOrder = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {0, 2}};
  EXPECT_EQ(order, volumeOrder);

  // Pointers, so that the list does not copy the images.
  for (const CTextureImage* image : {&cube, &volume}) {
    uint64_t expectedOffset = 0;
    for (uint32_t i = 0; i < image->GetLevelCount(); ++i) {
      const TextureImageLevel& level = image->GetLevels()[i];
      // Each level starts where the one before it ended, with no gap or alignment between them.
      EXPECT_EQ(level.offset, expectedOffset);
      EXPECT_EQ(level.rowBytes, level.width * image->GetFormat().bytesPerPixel);
      // Widened before multiplying, so the sum is kept in 64 bits like the offsets.
      expectedOffset += uint64_t{level.rowBytes} * level.height;
    }
    void* data = nullptr;
    uint64_t size = 0;
    image->GetBuffer(&data, &size);
    // There are no spare bytes after the last level either.
    EXPECT_EQ(size, expectedOffset);
  }
}

TEST(TextureImage, LevelQueries) {
  CTextureImage volume;
  ASSERT_TRUE(volume.Create3D(GetDefaultPixelFormat(), 8, 4, 4, 0));  // mips 8x4x4, 4x2x2, 2x1x1, 1x1x1
  void* buffer = nullptr;
  // The size output may be null when just the address is wanted.
  volume.GetBuffer(&buffer, nullptr);
  auto* base = static_cast<uint8_t*>(buffer);

  uint32_t w = 0, h = 0, row = 0;
  void* data = nullptr;
  // The arguments are slice, then mip: slice 1 of mip 1, which is 4x2 with rows of 4 x 4 = 16
  // bytes.
  ASSERT_TRUE(volume.GetLevel(1, 1, &w, &h, &row, &data));
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(row, 16u);
  EXPECT_EQ(static_cast<uint8_t*>(data), base + 4 * 128 + 32);  // after mip 0's four slices and one slice of mip 1
  EXPECT_FALSE(volume.GetLevel(2, 1, &w, &h, &row, &data));      // mip 1 has two slices
  // The chain has mips 0 to 3, so 4 is the first one out of range.
  EXPECT_FALSE(volume.GetLevel(0, 4, &w, &h, &row, &data));

  uint32_t slices = 0, sliceBytes = 0;
  // Gives a mip's slices as one run: data points at slice 0 and the others follow at steps of
  // sliceBytes, here 2 rows x 16 bytes.
  ASSERT_TRUE(volume.GetVolumeLevel(1, &w, &h, &slices, &row, &sliceBytes, &data));
  EXPECT_EQ(slices, 2u);
  EXPECT_EQ(sliceBytes, 32u);
  EXPECT_EQ(static_cast<uint8_t*>(data), base + 4 * 128);
  ASSERT_TRUE(volume.GetMipExtents(3, &w, &h, &slices));
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(slices, 1u);
  EXPECT_FALSE(volume.GetMipExtents(4, &w, &h, &slices));

  uint32_t width = 0, height = 0, faces = 0, mips = 0;
  volume.GetExtents(&width, &height, &faces, &mips);
  EXPECT_EQ(faces, 4u);  // the slices of mip 0
  EXPECT_EQ(mips, 4u);
  // Slices are 8 x 4 x 4 = 128 bytes in mip 0 and 32 in mip 1, and the last two mips are 8 and 4
  // bytes: 512 + 64 + 8 + 4 = 588.
  EXPECT_EQ(volume.CountBytesFrom(0), 4u * 128 + 2 * 32 + 8 + 4);
  EXPECT_EQ(volume.CountBytesFrom(2), 8u + 4);
  // A first mip past the chain counts as 0 bytes and is no error.
  EXPECT_EQ(volume.CountBytesFrom(9), 0u);

  CTextureImage cube;
  ASSERT_TRUE(cube.CreateCube(GetDxt1PixelFormat(), 8, 0));  // 8x8 (32 bytes), 4x4 (8 bytes)
  EXPECT_TRUE(cube.GetLevel(5, 1, nullptr, nullptr, nullptr, &data));
  cube.GetBuffer(&buffer, nullptr);
  // A face takes 32 + 8 = 40 bytes, so face 5 starts at 200 and its mip 1 at 232.
  EXPECT_EQ(static_cast<uint8_t*>(data), static_cast<uint8_t*>(buffer) + 5 * 40 + 32);
  EXPECT_FALSE(cube.GetLevel(6, 0, nullptr, nullptr, nullptr, &data));
  // The volume query refuses any other kind, even for a mip that exists.
  EXPECT_FALSE(cube.GetVolumeLevel(0, nullptr, nullptr, nullptr, nullptr, nullptr, &data));
  // In a cube the smaller mips are scattered between the faces, so this is a sum over all six and
  // not the length of one run.
  EXPECT_EQ(cube.CountBytesFrom(1), 6u * 8);
}

// A create call that fails does not keep the earlier image: it leaves the object empty. The
// too-wide case is 0x40000000 texels x 4 bytes = 2^32, one more than 32 bits can hold.
TEST(TextureImage, CreateReplacesAndFailureEmpties) {
  CTextureImage image;
  EXPECT_EQ(image.GetKind(), TextureImageKind::kEmpty);
  // An empty image still reports a format, the default one.
  EXPECT_EQ(image.GetFormat(), GetDefaultPixelFormat());
  ASSERT_TRUE(image.Create2D(GetA8PixelFormat(), 4, 4, 1));
  // The 4x4 image made just before must be gone after this refusal.
  EXPECT_FALSE(image.Create2D(GetA8PixelFormat(), 0, 4, 1));
  EXPECT_EQ(image.GetKind(), TextureImageKind::kEmpty);
  EXPECT_EQ(image.GetLevelCount(), 0u);
  // With no levels the query fails, even when no output is asked for.
  EXPECT_FALSE(image.GetLevel(0, 0, nullptr, nullptr, nullptr, nullptr));
  // A row that cannot be held in 32 bits.
  EXPECT_FALSE(image.Create2D(GetDefaultPixelFormat(), 0x40000000u, 1, 1));
  EXPECT_EQ(image.GetKind(), TextureImageKind::kEmpty);
  EXPECT_FALSE(image.Create3D(GetDefaultPixelFormat(), 4, 4, 0, 1));
}

TEST(TextureImage, SwapExchangesEverything) {
  CTextureImage a, b;
  ASSERT_TRUE(a.Create2D(GetA8PixelFormat(), 4, 2, 0));
  ASSERT_TRUE(b.CreateCube(GetDxt5PixelFormat(), 8, 1));
  void* aBuffer = nullptr;
  a.GetBuffer(&aBuffer, nullptr);
  a.Swap(b);
  EXPECT_EQ(a.GetKind(), TextureImageKind::kCube);
  EXPECT_EQ(a.GetFormat(), GetDxt5PixelFormat());
  EXPECT_EQ(b.GetKind(), TextureImageKind::k2D);
  EXPECT_EQ(b.GetFormat(), GetA8PixelFormat());
  // 4x2, 2x1 and 1x1: the level records moved along with the kind and format.
  EXPECT_EQ(b.GetLevelCount(), 3u);
  void* bBuffer = nullptr;
  b.GetBuffer(&bBuffer, nullptr);
  // The same address as before the swap shows that the buffer changed hands and no pixels were
  // copied.
  EXPECT_EQ(bBuffer, aBuffer);
  DestroyTextureImage(b);
  EXPECT_EQ(b.GetKind(), TextureImageKind::kEmpty);
}

}  // namespace
}  // namespace qv
