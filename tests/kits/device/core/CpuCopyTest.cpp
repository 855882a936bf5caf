// StretchRect without filtering, rectangle copies and level copies on CPU memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "kits/device/core/CpuCopy.h"

namespace devicekit {
namespace {

// A surface whose pixel (x, y) holds a word naming it, so every copied pixel shows its origin.
struct Surface {
  // With pattern off the words stay 0, which marks a pixel as untouched. Pattern words have bit 30
  // set, so none of them is 0, even for pixel (0, 0). The low byte holds x and the next one y, so
  // (3, 2) is 0x40000203 and names stay unique while both are below 256.
  Surface(uint32_t width, uint32_t height, Format format = Format::A8R8G8B8, bool pattern = true)
      : width(width), height(height), format(format), words(width * height, 0) {
    if (!pattern) return;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) words[y * width + x] = 0x40000000u | (y << 8) | x;
    }
  }
  SurfaceRegion Region() {
    // The pitch assumes four bytes per pixel, so only 32-bit formats may be given. The region is a
    // view into words, so the Surface must outlive it.
    return SurfaceRegion{reinterpret_cast<uint8_t*>(words.data()), width * 4, width, height, format};
  }
  uint32_t At(uint32_t x, uint32_t y) const { return words[y * width + x]; }
  uint32_t width, height;
  Format format;
  std::vector<uint32_t> words;
};

struct StretchCase {
  const char* name;
  // An empty rectangle is passed as null and means the whole surface.
  std::optional<Rect> from;
  std::optional<Rect> to;
};

void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class StretchTable : public ::testing::TestWithParam<StretchCase> {};

// The oracle: destination pixel (x, y) of the rectangle takes the source pixel under its centre,
// source = from.left + floor((x - to.left + 0.5) * fromWidth / toWidth); the rest stays 0.
TEST_P(StretchTable, EveryDestinationPixelTakesTheSourcePixelUnderItsCentre) {
  const StretchCase& c = GetParam();
  Surface source(8, 6);
  Surface destination(10, 8, Format::A8R8G8B8, false);
  ASSERT_EQ(CpuStretchRect(source.Region(), c.from ? &*c.from : nullptr, destination.Region(),
                           c.to ? &*c.to : nullptr, TextureFilter::None),
            kOk);
  // These defaults must match the sizes of the two surfaces above, or the oracle would disagree
  // with the whole-surface case.
  const Rect from = c.from.value_or(Rect{0, 0, 8, 6});
  const Rect to = c.to.value_or(Rect{0, 0, 10, 8});
  for (uint32_t y = 0; y < destination.height; ++y) {
    for (uint32_t x = 0; x < destination.width; ++x) {
      const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
      uint32_t expected = 0;
      if (sx >= to.left && sx < to.right && sy >= to.top && sy < to.bottom) {
        // In OddScale seven source columns go into three: x = 0 gives 0.5 * 7 / 3 = 1.17, and x =
        // 1 and 2 give 3.5 and 5.83. With from.left = 1 added after truncation, columns 2, 4 and 6
        // are read.
        const double u = (sx - to.left + 0.5) * (from.right - from.left) / (to.right - to.left);
        const double v = (sy - to.top + 0.5) * (from.bottom - from.top) / (to.bottom - to.top);
        // The cast truncates, which equals floor here because u and v are never negative inside
        // the rectangle.
        expected = source.At(static_cast<uint32_t>(from.left + static_cast<int32_t>(u)),
                             static_cast<uint32_t>(from.top + static_cast<int32_t>(v)));
      }
      EXPECT_EQ(destination.At(x, y), expected) << x << "," << y;
    }
  }
}

// OddScale shrinks the width and stretches the height, 5 rows into 6, so source row 2 is read
// twice. This catches an axis mix-up that equal scales would hide.
const StretchCase kStretchCases[] = {
    {"SameSizeSubRect", Rect{1, 1, 5, 4}, Rect{3, 2, 7, 5}},
    {"DoubleSize", Rect{0, 0, 4, 3}, Rect{1, 1, 9, 7}},
    {"HalfSize", Rect{0, 0, 8, 6}, Rect{0, 0, 4, 3}},
    {"OddScale", Rect{1, 0, 8, 5}, Rect{0, 2, 3, 8}},
    {"WholeToWhole", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, StretchTable, ::testing::ValuesIn(kStretchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpuStretchRect, RefusesWhatItCannotCopy) {
  Surface source(8, 6);
  Surface other(8, 6, Format::R32F);
  Surface depth(8, 6, Format::D24S8);
  Surface depth2(8, 6, Format::D24S8);
  const Rect outside{4, 4, 9, 6};
  const Rect left{0, 0, 4, 4};
  const Rect overlapping{2, 2, 6, 6};
  const Rect apart{4, 0, 8, 4};
  EXPECT_EQ(CpuStretchRect(source.Region(), &outside, other.Region(), nullptr, TextureFilter::None),
            kErrInvalidCall);
  // Both formats take 32 bits per pixel, so a matching pixel size is not enough for a copy.
  EXPECT_EQ(CpuStretchRect(source.Region(), nullptr, other.Region(), nullptr, TextureFilter::None),
            kErrInvalidCall);
  // Within one surface the rectangles must not overlap, and these two share x and y from 2 to 3.
  EXPECT_EQ(CpuStretchRect(source.Region(), &left, source.Region(), &overlapping, TextureFilter::Point),
            kErrInvalidCall);
  // The rectangles are the ones accepted below, so the filter alone causes this refusal.
  EXPECT_EQ(CpuStretchRect(source.Region(), &left, source.Region(), &apart, TextureFilter::Anisotropic),
            kErrInvalidCall);
  // The rectangles touch at x = 4, but the right edge is exclusive, so they share no pixel.
  ASSERT_EQ(CpuStretchRect(source.Region(), &left, source.Region(), &apart, TextureFilter::Point), kOk);
  // The copy moved pixels 4 to the right, so (5, 1) now holds the name of (1, 1).
  EXPECT_EQ(source.At(5, 1), 0x40000101u);
  // Depth surfaces copy whole, without rectangles.
  EXPECT_EQ(CpuStretchRect(depth.Region(), &left, depth2.Region(), &left, TextureFilter::None),
            kErrInvalidCall);
  // Both depth surfaces start with the same pattern, so one changed word is needed to show that
  // the copy took place.
  depth.words[13] = 0x12345678u;
  ASSERT_EQ(CpuStretchRect(depth.Region(), nullptr, depth2.Region(), nullptr, TextureFilter::None), kOk);
  EXPECT_EQ(depth2.words[13], 0x12345678u);
}

TEST(CpuStretchRect, ToAnOpaqueFormatSetsAlpha) {
  Surface source(2, 2);
  // Alpha starts at 0, so the 0xFF expected below cannot have come from the source.
  source.words[0] = 0x00112233u;
  Surface destination(2, 2, Format::X8R8G8B8, false);
  ASSERT_EQ(CpuStretchRect(source.Region(), nullptr, destination.Region(), nullptr, TextureFilter::None),
            kOk);
  EXPECT_EQ(destination.At(0, 0), 0xFF112233u);
}

TEST(CpuCopyRect, CopiesToThePointAndRefusesWhatLeavesTheDestination) {
  Surface source(8, 6);
  Surface destination(6, 6, Format::A8R8G8B8, false);
  const Rect from{2, 1, 5, 3};
  const Point at{3, 4};
  ASSERT_EQ(CpuCopyRect(source.Region(), &from, destination.Region(), &at), kOk);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 6; ++x) {
      // The 3 by 2 block placed at (3, 4) reaches the far corner of the 6 by 6 destination, so the
      // lower bounds are enough. Pixel (3, 4) comes from source (2, 1), hence the offsets 1 and 3.
      const bool inside = x >= 3 && y >= 4;
      EXPECT_EQ(destination.At(x, y), inside ? source.At(x - 1, y - 3) : 0u) << x << "," << y;
    }
  }
  // At x = 4 the three columns would end at 7, past the width 6. The copy is refused, not cut.
  const Point tooFar{4, 4};
  EXPECT_EQ(CpuCopyRect(source.Region(), &from, destination.Region(), &tooFar), kErrInvalidCall);
  const Point negative{-1, 0};
  EXPECT_EQ(CpuCopyRect(source.Region(), &from, destination.Region(), &negative), kErrInvalidCall);
  // CpuCopyRect wants the same format on both sides, although CpuStretchRect accepts this pair.
  Surface wrongFormat(8, 6, Format::X8R8G8B8);
  EXPECT_EQ(CpuCopyRect(source.Region(), nullptr, wrongFormat.Region(), nullptr), kErrInvalidCall);
  EXPECT_EQ(CpuCopyRect(source.Region(), nullptr, destination.Region(), nullptr),
            kErrInvalidCall);  // 8 wide into 6
}

TEST(CpuCopyRect, CompressedCopiesWholeBlocks) {
  // A DXT1 surface of 8x8 is 2x2 blocks of 8 bytes; words are half blocks.
  std::vector<uint32_t> source(8), destination(8, 0);
  for (uint32_t i = 0; i < 8; ++i) source[i] = i + 1;
  // For a compressed format the pitch covers one row of blocks: 2 blocks of 8 bytes are 16. Width
  // and height stay in pixels.
  SurfaceRegion from{reinterpret_cast<uint8_t*>(source.data()), 16, 8, 8, Format::Dxt1};
  SurfaceRegion to{reinterpret_cast<uint8_t*>(destination.data()), 16, 8, 8, Format::Dxt1};
  const Rect block{4, 4, 8, 8};
  const Point origin{0, 0};
  ASSERT_EQ(CpuCopyRect(from, &block, to, &origin), kOk);
  // The block at pixel (4, 4) is the second in the second block row. It starts at byte 16 + 8 =
  // 24, which is word 6, so the values 7 and 8 arrive.
  EXPECT_EQ(destination, (std::vector<uint32_t>{7, 8, 0, 0, 0, 0, 0, 0}));
  // Edges at x = 2 and 6 cut through 4 by 4 blocks, and a block cannot be split. The destination
  // point below has the same limit.
  const Rect offBlocks{2, 0, 6, 4};
  EXPECT_EQ(CpuCopyRect(from, &offBlocks, to, &origin), kErrInvalidCall);
  const Point offPoint{2, 0};
  EXPECT_EQ(CpuCopyRect(from, &block, to, &offPoint), kErrInvalidCall);
}

TEST(CpuCopyLevels, CopiesFromTheSourceLevelMatchingTheDestinationTop) {
  TextureMemory source;
  TextureMemory destination;
  ASSERT_EQ(source.Init(TextureShape::Plain, Format::L8, 8, 8, 1, 0), kOk);  // 8, 4, 2, 1
  ASSERT_EQ(destination.Init(TextureShape::Plain, Format::L8, 4, 4, 1, 2), kOk);
  for (uint32_t level = 0; level < source.LevelCount(); ++level) {
    // Each level gets its own value, 1, 11, 21 and 31, so a copied byte tells which level it came
    // from.
    for (size_t i = 0; i < source.Layout(level).size; ++i)
      source.Bits(0, level)[i] = static_cast<uint8_t>(10 * level + 1);
  }
  // Takes away the change marks set so far, so that IsChanged below speaks of the copy alone.
  destination.TakeChanged(0, 0);
  destination.TakeChanged(0, 1);
  ASSERT_EQ(CpuCopyLevels(source, destination), kOk);
  // The 4x4 top matches source level 1 and the 2x2 below it level 2, hence 11 and 21. The 8x8
  // level is skipped.
  EXPECT_EQ(destination.Bits(0, 0)[15], 11);
  EXPECT_EQ(destination.Bits(0, 1)[3], 21);
  EXPECT_TRUE(destination.IsChanged(0, 0));
  EXPECT_TRUE(destination.IsChanged(0, 1));

  // A source of levels 8 and 4 has one level from 4x4 on: too few for a 4x4 of two levels.
  TextureMemory shortSource;
  ASSERT_EQ(shortSource.Init(TextureShape::Plain, Format::L8, 8, 8, 1, 2), kOk);
  EXPECT_EQ(CpuCopyLevels(shortSource, destination), kErrInvalidCall);
  // No level of the 8x8 source is as large as 16x16, so there is nowhere to start.
  TextureMemory bigger;
  ASSERT_EQ(bigger.Init(TextureShape::Plain, Format::L8, 16, 16, 1, 1), kOk);
  EXPECT_EQ(CpuCopyLevels(source, bigger), kErrInvalidCall);
  // Size and bytes per pixel match the source's top level, which leaves the format as the reason
  // for the refusal.
  TextureMemory otherFormat;
  ASSERT_EQ(otherFormat.Init(TextureShape::Plain, Format::A8, 8, 8, 1, 1), kOk);
  EXPECT_EQ(CpuCopyLevels(source, otherFormat), kErrInvalidCall);
  // Here format and size match, so only the shape differs.
  TextureMemory cube;
  ASSERT_EQ(cube.Init(TextureShape::Cube, Format::L8, 8, 8, 1, 1), kOk);
  EXPECT_EQ(CpuCopyLevels(source, cube), kErrInvalidCall);
}

}  // namespace
}  // namespace devicekit
