/*
 * Checks pixel format descriptors: their mapping to and from device formats, the fields derived
 * from their masks, their equality, and their row and level sizes. The mask table holds literal
 * values, so the expected side does not come from the code being tested. Each row is turned into a
 * descriptor, looked up as a device format, then looked up the other way and compared with the
 * same descriptor. The remaining tests work on the built-in descriptors and a few made up to hit
 * one rule. The tests share only the constant table, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "engine/render/image/TexturePixelFormat.h"

namespace qv {
namespace {

using devicekit::Format;

struct D3DCase {
  Format format;
  uint16_t bytes;
  // Masks over the pixel read as one little-endian number; a zero mask means the format has no
  // such channel. A8R8G8B8 and X8R8G8B8 differ in the alpha mask alone.
  uint32_t red, green, blue, alpha;
};

// The device formats and their descriptors, written out from the format table's definition.
const D3DCase kMaskFormats[] = {
    {Format::A8R8G8B8, 4, 0xff0000, 0xff00, 0xff, 0xff000000},
    {Format::X8R8G8B8, 4, 0xff0000, 0xff00, 0xff, 0},
    {Format::A2B10G10R10, 4, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {Format::A2R10G10B10, 4, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {Format::A8B8G8R8, 4, 0xff, 0xff00, 0xff0000, 0xff000000},
    {Format::X8B8G8R8, 4, 0xff, 0xff00, 0xff0000, 0},
    {Format::G16R16, 4, 0xffff, 0xffff0000, 0, 0},
    {Format::R8G8B8, 3, 0xff0000, 0xff00, 0xff, 0},
    {Format::R5G6B5, 2, 0xf800, 0x7e0, 0x1f, 0},
    {Format::X1R5G5B5, 2, 0x7c00, 0x3e0, 0x1f, 0},
    {Format::A1R5G5B5, 2, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {Format::A8R3G3B2, 2, 0xe0, 0x1c, 0x3, 0xff00},
    {Format::A4R4G4B4, 2, 0xf00, 0xf0, 0xf, 0xf000},
    {Format::X4R4G4B4, 2, 0xf00, 0xf0, 0xf, 0},
    {Format::R3G3B2, 1, 0xe0, 0x1c, 0x3, 0},
    {Format::A8, 1, 0, 0, 0, 0xff},
};

TEST(TexturePixelFormat, EveryDeviceFormatNamesItsDescriptorBothWays) {
  for (const D3DCase& c : kMaskFormats) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    const TexturePixelFormat described = TexturePixelFormat::FromMasks(c.bytes, c.red, c.green, c.blue, c.alpha);
    EXPECT_EQ(GetD3DFormat(described), c.format);
    TexturePixelFormat found;
    // Fatal on failure, since found would otherwise be compared without having been looked up.
    ASSERT_TRUE(GetPixelFormatOf(c.format, &found));
    EXPECT_EQ(found, described);
  }
  const struct {
    Format format;
    const TexturePixelFormat& descriptor;
  } blocks[] = {{Format::Dxt1, GetDxt1PixelFormat()}, {Format::Dxt3, GetDxt3PixelFormat()}, {Format::Dxt5, GetDxt5PixelFormat()}};
  for (const auto& b : blocks) {
    EXPECT_EQ(GetD3DFormat(b.descriptor), b.format);
    TexturePixelFormat found;
    ASSERT_TRUE(GetPixelFormatOf(b.format, &found));
    EXPECT_EQ(found, b.descriptor);
  }
  // A descriptor may exist without a device format: DXN is usable as a descriptor but maps to
  // Unknown.
  EXPECT_EQ(GetD3DFormat(GetDxnPixelFormat()), Format::Unknown);
  // A mask set that matches no row gives Unknown rather than a near match: here red alone in a
  // 4-byte pixel.
  EXPECT_EQ(GetD3DFormat(TexturePixelFormat::FromMasks(4, 0xff, 0, 0, 0)), Format::Unknown);
  // Device formats without a descriptor are refused with false, and the output pointer may be null
  // in that case.
  EXPECT_FALSE(GetPixelFormatOf(Format::Ati2, nullptr));
  EXPECT_FALSE(GetPixelFormatOf(Format::L8, nullptr));
}

// The getters and the device table are separate definitions; this ties each mask getter to the
// device format it must stand for.
TEST(TexturePixelFormat, BuiltInsAreTheTableFormats) {
  EXPECT_EQ(GetD3DFormat(GetDefaultPixelFormat()), Format::A8R8G8B8);
  EXPECT_EQ(GetD3DFormat(GetX8R8G8B8PixelFormat()), Format::X8R8G8B8);
  EXPECT_EQ(GetD3DFormat(GetR8G8B8PixelFormat()), Format::R8G8B8);
  EXPECT_EQ(GetD3DFormat(GetR5G6B5PixelFormat()), Format::R5G6B5);
  EXPECT_EQ(GetD3DFormat(GetX1R5G5B5PixelFormat()), Format::X1R5G5B5);
  EXPECT_EQ(GetD3DFormat(GetA1R5G5B5PixelFormat()), Format::A1R5G5B5);
  EXPECT_EQ(GetD3DFormat(GetA8PixelFormat()), Format::A8);
}

TEST(TexturePixelFormat, ShiftsAndBitCountsCountOnlyBitsNoEarlierChannelUses) {
  const TexturePixelFormat f565 = GetR5G6B5PixelFormat();
  // The shift is the position of the mask's lowest bit and the count its number of bits: red
  // 0xf800 starts at bit 11 with five bits, green 0x7e0 at bit 5 with six. An absent alpha has a
  // count of 0.
  EXPECT_EQ(f565.shifts[0], 11);
  EXPECT_EQ(f565.shifts[1], 5);
  EXPECT_EQ(f565.shifts[2], 0);
  EXPECT_EQ(f565.bitCounts[0], 5);
  EXPECT_EQ(f565.bitCounts[1], 6);
  EXPECT_EQ(f565.bitCounts[3], 0);
  // Green overlaps red's top byte: it owns only 0x00ff0000.
  const TexturePixelFormat overlap = TexturePixelFormat::FromMasks(4, 0xff000000, 0xffff0000, 0, 0);
  EXPECT_EQ(overlap.shifts[1], 16);
  // This is the check that tells the rule apart: counting the whole mask 0xffff0000 would give 16
  // bits, while the shift would be 16 either way.
  EXPECT_EQ(overlap.bitCounts[1], 8);
}

TEST(TexturePixelFormat, EqualityByBlockKindOrBytesAndMasks) {
  EXPECT_EQ(GetDxt1PixelFormat(), TexturePixelFormat::FromBlockKind(PixelFormatKind::kDxt1));
  EXPECT_NE(GetDxt1PixelFormat(), GetDxt5PixelFormat());
  EXPECT_NE(GetDxnPixelFormat(), GetDxt5PixelFormat());
  EXPECT_NE(GetDefaultPixelFormat(), GetX8R8G8B8PixelFormat());                               // alpha mask
  EXPECT_NE(GetX8R8G8B8PixelFormat(), GetR8G8B8PixelFormat());                                // bytes
  EXPECT_NE(GetDefaultPixelFormat(), GetDxt1PixelFormat());                                   // kind
  TexturePixelFormat sameMasks = TexturePixelFormat::FromMasks(2, 0xf800, 0x7e0, 0x1f, 0);
  // The derived shift was 11, so after this the two descriptors really differ in a field that
  // equality has to ignore.
  sameMasks.shifts[0] = 3;  // derived fields play no part
  EXPECT_EQ(sameMasks, GetR5G6B5PixelFormat());
}

TEST(TexturePixelFormat, RowAndLevelBytes) {
  // Block formats round up to whole 4x4 blocks. Five texels need two blocks of 8 bytes, so 16 per
  // row of blocks, and a height of 5 needs two such rows, 32 bytes.
  EXPECT_EQ(GetDxt1PixelFormat().RowBytes(5), 16u);
  EXPECT_EQ(GetDxt1PixelFormat().LevelBytes(5, 5), 32u);
  // Even a single texel takes a whole 16-byte block.
  EXPECT_EQ(GetDxt5PixelFormat().LevelBytes(1, 1), 16u);
  EXPECT_EQ(GetDxnPixelFormat().LevelBytes(8, 4), 32u);
  // Rows are not padded to 4 bytes: 5 x 3 = 15 bytes per row, times 3 rows.
  EXPECT_EQ(GetR8G8B8PixelFormat().LevelBytes(5, 3), 45u);
  EXPECT_EQ(GetDefaultPixelFormat().LevelBytes(16384, 16384), uint64_t{1} << 30);
  // 2^32 texels of 4 bytes make 2^34, so the product has to be formed in 64 bits.
  EXPECT_EQ(GetDefaultPixelFormat().LevelBytes(65536, 65536), uint64_t{1} << 34);  // past 32 bits
}

}  // namespace
}  // namespace qv
