// DDS files made by the independent writer (tools/dds), sound and damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "tests/render/image/ImageTestStreams.h"
#include "tools/dds/DdsWriter.h"

namespace qv {
namespace {

using tools::DdsFields;
using tools::DdsLayout;
using tools::DdsShape;

// A payload in which every byte of a level says which level it is: `tag(face, mip)`, the file's
// levels walked in file order (faces then mips, or mips then slices for volumes).
std::vector<uint8_t> TaggedPayload(const DdsLayout& layout, uint32_t levelBytesOf(const DdsLayout&, uint32_t)) {
  // The tag is 16 * face (or slice) + mip + 1: face 2, mip 1 gives 34. Tags stay distinct and
  // nonzero up to 15 mips and 16 faces or slices; beyond that the cast to a byte would wrap.
  std::vector<uint8_t> payload;
  const uint32_t mips = layout.mipCount;
  // Halving stops at 1, so a depth of 4 gives 4, 2, 1 and then stays at 1 instead of reaching 0.
  auto side = [](uint32_t s, uint32_t mip) {
    for (uint32_t i = 0; i < mip && s > 1; ++i) s /= 2;
    return s;
  };
  // A volume stores the slices of one mip together before the next mip, and the number of slices
  // shrinks too. The other shapes finish the whole mip chain of a face before the next face
  // starts.
  if (layout.shape == DdsShape::kVolume) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      for (uint32_t slice = 0; slice < side(layout.depth, mip); ++slice) {
        payload.insert(payload.end(), levelBytesOf(layout, mip), static_cast<uint8_t>(16 * slice + mip + 1));
      }
    }
  } else {
    const uint32_t faces = layout.shape == DdsShape::kCube ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t mip = 0; mip < mips; ++mip) {
        payload.insert(payload.end(), levelBytesOf(layout, mip), static_cast<uint8_t>(16 * face + mip + 1));
      }
    }
  }
  return payload;
}

// Sides round up to whole 4 x 4 blocks of 8 bytes, so 2x2 and 1x1 still take 8 bytes each. Without
// the clamp to 1, a side shifted down to 0 would count no blocks.
uint32_t Dxt1LevelBytes(const DdsLayout& layout, uint32_t mip) {
  const uint32_t w = std::max(1u, layout.width >> mip), h = std::max(1u, layout.height >> mip);
  return ((w + 3) / 4) * ((h + 3) / 4) * 8;
}
// The size of one slice only; TaggedPayload calls it once per slice, so depth must not be
// multiplied in here.
uint32_t Argb32LevelBytes(const DdsLayout& layout, uint32_t mip) {
  return std::max(1u, layout.width >> mip) * std::max(1u, layout.height >> mip) * 4;
}

// Every byte of the level is `tag`.
void ExpectLevelTagged(const CTextureImage& image, uint32_t face, uint32_t mip, uint8_t tag) {
  uint32_t w = 0, h = 0, row = 0;
  void* data = nullptr;
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its next
  // level.
  ASSERT_TRUE(image.GetLevel(face, mip, &w, &h, &row, &data)) << face << "/" << mip;
  const uint64_t bytes = image.GetFormat().LevelBytes(w, h);
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < bytes; ++i) {
    ASSERT_EQ(p[i], tag) << "face " << face << " mip " << mip << " byte " << i;
  }
}

TEST(DdsRead, BlockFileKeepsTheMipsItsChainHoldsAndSkipsTheRest) {
  DdsLayout layout;
  layout.width = layout.height = 256;
  layout.mipCount = 9;
  layout.fourCC = "DXT1";
  // The payload holds all nine levels, including the 2x2 and 1x1 blocks that the image will not
  // keep.
  const std::vector<uint8_t> payload = TaggedPayload(layout, Dxt1LevelBytes);
  CTextureImage image;
  ASSERT_TRUE(test::LoadDdsBytes(tools::WriteDds(tools::DescribeDds(layout), payload), image));
  EXPECT_EQ(image.GetKind(), TextureImageKind::k2D);
  EXPECT_EQ(image.GetFormat(), GetDxt1PixelFormat());
  EXPECT_EQ(image.GetLevelCount(), 7u);  // 256 down to 4; 2x2 and 1x1 skipped
  for (uint32_t mip = 0; mip < 7; ++mip) ExpectLevelTagged(image, 0, mip, static_cast<uint8_t>(mip + 1));
}

TEST(DdsRead, CubeFacesKeepTheirMipsInPlace) {
  DdsLayout layout;
  layout.shape = DdsShape::kCube;
  layout.width = layout.height = 16;
  layout.mipCount = 5;  // 16 .. 1; the DXT1 chain keeps 16, 8, 4
  layout.fourCC = "DXT1";
  CTextureImage image;
  // Each face takes 128 + 32 + 8 + 8 + 8 = 184 bytes in the file, and the last 16 belong to mips
  // that are not kept. They must be stepped over between faces: otherwise face 1 would start with
  // tag 4 where 17 is expected.
  ASSERT_TRUE(test::LoadDdsBytes(tools::WriteDds(tools::DescribeDds(layout), TaggedPayload(layout, Dxt1LevelBytes)), image));
  EXPECT_EQ(image.GetKind(), TextureImageKind::kCube);
  EXPECT_EQ(image.GetLevelCount(), 18u);
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t mip = 0; mip < 3; ++mip) ExpectLevelTagged(image, face, mip, static_cast<uint8_t>(16 * face + mip + 1));
  }
}

TEST(DdsRead, VolumeSlicesHalveWithTheMips) {
  DdsLayout layout;
  layout.shape = DdsShape::kVolume;
  layout.width = 4;
  layout.height = 2;
  layout.depth = 4;
  layout.mipCount = 3;  // slices 4, 2, 1
  CTextureImage image;
  ASSERT_TRUE(
      test::LoadDdsBytes(tools::WriteDds(tools::DescribeDds(layout), TaggedPayload(layout, Argb32LevelBytes)), image));
  EXPECT_EQ(image.GetKind(), TextureImageKind::kVolume);
  // Levels are counted per slice: 4 + 2 + 1 = 7. GetLevel likewise takes the slice where a cube
  // takes the face.
  EXPECT_EQ(image.GetLevelCount(), 7u);
  for (uint32_t slice = 0; slice < 4; ++slice) ExpectLevelTagged(image, slice, 0, static_cast<uint8_t>(16 * slice + 1));
  for (uint32_t slice = 0; slice < 2; ++slice) ExpectLevelTagged(image, slice, 1, static_cast<uint8_t>(16 * slice + 2));
  ExpectLevelTagged(image, 0, 2, 3);

  // Without the depth flag a volume has one slice.
  DdsFields flat = tools::DescribeDds(layout);
  flat.flags &= ~0x800000u;
  // Mips are switched off as well, so the 32 bytes below are exactly one 4 x 2 slice of 4-byte
  // pixels. The depth field itself is not touched; only its flag is cleared.
  flat.mipMapCount = 1;
  flat.flags &= ~0x20000u;
  ASSERT_TRUE(test::LoadDdsBytes(tools::WriteDds(flat, std::vector<uint8_t>(32, 7)), image));
  EXPECT_EQ(image.GetKind(), TextureImageKind::kVolume);
  EXPECT_EQ(image.GetLevelCount(), 1u);
}

TEST(DdsRead, BitMaskFormats) {
  struct Case {
    const char* name;
    uint32_t bitCount;
    uint32_t masks[4];
    bool alphaFlag;
    const TexturePixelFormat& expected;
  };
  const Case cases[] = {
      {"argb with alpha", 32, {0xff0000, 0xff00, 0xff, 0xff000000}, true, GetDefaultPixelFormat()},
      {"alpha mask without the alpha flag is ignored", 32, {0xff0000, 0xff00, 0xff, 0xff000000}, false,
       GetX8R8G8B8PixelFormat()},
      {"xrgb", 32, {0xff0000, 0xff00, 0xff, 0}, false, GetX8R8G8B8PixelFormat()},
      {"rgb 24", 24, {0xff0000, 0xff00, 0xff, 0}, false, GetR8G8B8PixelFormat()},
      {"565", 16, {0xf800, 0x7e0, 0x1f, 0}, false, GetR5G6B5PixelFormat()},
      {"1555", 16, {0x7c00, 0x3e0, 0x1f, 0x8000}, true, GetA1R5G5B5PixelFormat()},
      {"a8", 8, {0, 0, 0, 0xff}, true, GetA8PixelFormat()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DdsLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.bitCount = c.bitCount;
    for (int i = 0; i < 4; ++i) layout.masks[i] = c.masks[i];
    DdsFields fields = tools::DescribeDds(layout);
    if (c.alphaFlag) {
      fields.pixelFormatFlags |= 1;
    } else {
      fields.pixelFormatFlags &= ~1u;
    }
    // Flag and mask are set independently of what DescribeDds chose, so a case can carry an alpha
    // mask without the flag that makes it count.
    fields.alphaMask = c.masks[3];
    // Rows are packed with no alignment: at 24 bits a row of three pixels is 9 bytes and the
    // payload 18. A reader that rounded rows up to 4 bytes would fail the size check below.
    std::vector<uint8_t> payload(3 * 2 * c.bitCount / 8);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + 1);
    CTextureImage image;
    ASSERT_TRUE(test::LoadDdsBytes(tools::WriteDds(fields, payload), image));
    EXPECT_EQ(image.GetFormat(), c.expected);
    void* data = nullptr;
    uint64_t size = 0;
    image.GetBuffer(&data, &size);
    ASSERT_EQ(size, payload.size());
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), payload);
  }
}

TEST(DdsRead, MipCountNeedsItsFlagAndCaps) {
  DdsLayout layout;
  layout.width = layout.height = 4;
  layout.mipCount = 3;
  // The same 64 + 16 + 4 bytes serve every case. Where the count is ignored, the last 20 are left
  // over, and the load must still succeed.
  const std::vector<uint8_t> payload = TaggedPayload(layout, Argb32LevelBytes);
  const struct {
    const char* name;
    std::function<void(DdsFields&)> change;
    uint32_t mips;
  } cases[] = {
      {"all there", [](DdsFields&) {}, 3},
      {"no count flag", [](DdsFields& f) { f.flags &= ~0x20000u; }, 1},
      {"no mipmap caps", [](DdsFields& f) { f.caps &= ~0x400000u; }, 1},
      {"no complex caps", [](DdsFields& f) { f.caps &= ~0x8u; }, 1},
      {"count 1", [](DdsFields& f) { f.mipMapCount = 1; }, 1},
      {"count 0", [](DdsFields& f) { f.mipMapCount = 0; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fields are described afresh for each case, so one change never carries over into the next.
    DdsFields fields = tools::DescribeDds(layout);
    c.change(fields);
    CTextureImage image;
    ASSERT_TRUE(test::LoadDdsBytes(tools::WriteDds(fields, payload), image));
    EXPECT_EQ(image.GetLevelCount(), c.mips);
    ExpectLevelTagged(image, 0, 0, 1);
  }
}

TEST(DdsRead, DamagedFilesFailBeforeAllocating) {
  DdsLayout layout;
  layout.width = 8;
  layout.height = 4;
  layout.mipCount = 2;
  // Exactly the two levels of the undamaged header, 128 + 32 bytes, so a refusal comes from the
  // changed field and not from a short payload, except where the change itself asks for more data.
  const std::vector<uint8_t> payload(8 * 4 * 4 + 4 * 2 * 4, 0x5a);
  // Several cases sit just past a limit. An 8x4 image has four mips, so 5 is one too many; 0x7c00
  // names five cube faces and 0xfc00 all six. The huge level keeps to the side limit and to its
  // 15-mip chain, so only its size against the stream, 1 GiB for the first level, gives it away.
  const struct {
    const char* name;
    std::function<void(DdsFields&)> change;
  } cases[] = {
      {"header size", [](DdsFields& f) { f.headerSize = 123; }},
      {"no height flag", [](DdsFields& f) { f.flags &= ~0x2u; }},
      {"no pixel format flag", [](DdsFields& f) { f.flags &= ~0x1000u; }},
      {"no texture caps", [](DdsFields& f) { f.caps &= ~0x1000u; }},
      {"pixel format size", [](DdsFields& f) { f.pixelFormatSize = 24; }},
      {"unknown four letters", [](DdsFields& f) { f.pixelFormatFlags = 4; f.fourCC = 0x32545844; }},  // DXT2
      {"neither four letters nor masks", [](DdsFields& f) { f.pixelFormatFlags = 0x200; }},
      {"five bytes a pixel", [](DdsFields& f) { f.rgbBitCount = 40; }},
      {"no bytes a pixel", [](DdsFields& f) { f.rgbBitCount = 0; }},
      {"part of a byte", [](DdsFields& f) { f.rgbBitCount = 12; }},
      {"width 0", [](DdsFields& f) { f.width = 0; }},
      {"width above 16384", [](DdsFields& f) { f.width = 16385; }},
      {"height above 16384", [](DdsFields& f) { f.height = 0x80000000u; }},
      {"volume deeper than 2048",
       [](DdsFields& f) { f.caps2 = 0x200000; f.flags |= 0x800000; f.depth = 2049; }},
      {"more mips than the chain", [](DdsFields& f) { f.mipMapCount = 5; }},
      {"cube without every face", [](DdsFields& f) { f.caps |= 8; f.caps2 = 0x200 | 0x7c00; }},
      {"cube with faces that are not square", [](DdsFields& f) { f.caps |= 8; f.caps2 = 0xfe00; }},
      {"huge level from a small stream", [](DdsFields& f) { f.width = f.height = 16384; f.mipMapCount = 15; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DdsFields fields = tools::DescribeDds(layout);
    c.change(fields);
    CTextureImage image;
    // A small image of another format is in place beforehand, so a reader that recreated the image
    // before refusing the file would be noticed.
    ASSERT_TRUE(image.Create2D(GetA8PixelFormat(), 2, 2, 1));
    EXPECT_FALSE(test::LoadDdsBytes(tools::WriteDds(fields, payload), image));
    // Refused before the image was made again: nothing was allocated for the file.
    EXPECT_EQ(image.GetFormat(), GetA8PixelFormat());
    EXPECT_EQ(image.GetLevelCount(), 1u);
  }
}

TEST(DdsRead, ShortFilesFail) {
  DdsLayout layout;
  layout.width = layout.height = 8;
  // The file carries 8x8, 4x4, 2x2 and 1x1, which is 64 + 16 + 16 + 16 bytes after the 128 bytes
  // of signature and header.
  layout.mipCount = 4;
  layout.fourCC = "DXT5";
  const std::vector<uint8_t> file =
      tools::WriteDds(tools::DescribeDds(layout), std::vector<uint8_t>(tools::DdsPayloadBytes(layout), 1));
  CTextureImage image;
  ASSERT_TRUE(test::LoadDdsBytes(file, image));
  EXPECT_EQ(image.GetLevelCount(), 2u);  // 8x8 and 4x4 kept
  // The cuts fall inside the signature, right after it, inside the header, right after the header,
  // and one byte before the end. That last byte belongs to the 1x1 mip, which is not kept, yet the
  // file must still be refused.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{64}, size_t{127}, size_t{128}, file.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(test::LoadDdsBytes(std::vector<uint8_t>(file.begin(), file.begin() + cut), image));
  }
  std::vector<uint8_t> badMagic = file;
  // Only the fourth signature byte changes and the rest of the file stays whole, so the signature
  // has to be compared in full.
  badMagic[3] = 'X';
  EXPECT_FALSE(test::LoadDdsBytes(badMagic, image));
}

}  // namespace
}  // namespace qv
