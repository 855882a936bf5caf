// The cursor file decoder on files made by the writer: every entry kind it reads, and headers
// that must be refused with a clear error.

#include <gtest/gtest.h>

#include <functional>

#include "engine/input/cursor/CursorFile.h"
#include "tests/input/cursor/CursorPictures.h"

namespace qv::test {
namespace {

// Builds cursor files in memory, decodes them, and compares the outcome with the source picture or
// with part of an error message. Valid files come straight from the writer; most refused ones
// start as a valid file in which one field is overwritten at a fixed offset, so that a single
// check is the one to fail. These writes are little-endian, as the container, bitmap and RIFF
// fields are, and go through at(), so an offset outside the file throws instead of corrupting
// memory. A last test turns to the writer's own refusals.
void Poke16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Poke16(b, at, v & 0xffff);
  Poke16(b, at + 2, v >> 16);
}

const std::vector<uint32_t> kFourColours = {0xff0000, 0x00ff00, 0x1030f0, 0xffffff};
const std::vector<uint32_t> kManyColours = {0xff0000, 0x00ff00, 0x1030f0, 0xffffff, 0x808080, 0x123456,
                                            0xabcdef, 0x010203, 0xfedcba, 0x00ffff, 0xff00ff};

// A 32-bit picture with partial alpha, which only 32-bit and PNG entries carry.
tools::CursorPicture Translucent() {
  tools::CursorPicture picture = MakePicture(kManyColours, 7, 3);
  // These are the alpha bytes of the first two pixels, which MakePicture leaves opaque; the third
  // is already fully transparent.
  picture.rgba[3] = 77;
  picture.rgba[7] = 200;
  return picture;
}

struct DecodeCase {
  const char* name;
  tools::CursorPicture picture;
  // Called with the case's own picture, which is also the expected result, so each entry kind must
  // carry that picture without loss.
  std::function<std::vector<uint8_t>(const tools::CursorPicture&)> file;
  uint32_t hotspotX;
  uint32_t hotspotY;
};

TEST(CursorFileTest, DecodesEveryEntryKindToTheWrittenPicture) {
  // The default picture is 11 x 5, so a hotspot of 40, 900 is clamped to the last pixel, 10, 4. In
  // an icon (type 1) the two hotspot fields hold planes and bit depth instead, so 1 and 32 must
  // not be read as a position.
  const DecodeCase cases[] = {
      {"1-bit", MakePicture({0xffffff}), [](auto& p) { return CursorFile(BitmapEntry(p, 1), 3, 2); }, 3, 2},
      {"4-bit", MakePicture(kFourColours), [](auto& p) { return CursorFile(BitmapEntry(p, 4), 10, 4); }, 10, 4},
      {"8-bit", MakePicture(kManyColours), [](auto& p) { return CursorFile(BitmapEntry(p, 8), 0, 1); }, 0, 1},
      {"24-bit", MakePicture(kManyColours), [](auto& p) { return CursorFile(BitmapEntry(p, 24), 5, 0); }, 5, 0},
      {"32-bit alpha", Translucent(), [](auto& p) { return CursorFile(BitmapEntry(p, 32), 1, 1); }, 1, 1},
      {"32-bit without alpha takes the mask", MakePicture(kManyColours),
       [](auto& p) {
         std::vector<uint8_t> entry = BitmapEntry(p, 32);
         // Pixels start after the 40-byte header, four bytes each with alpha last. With every
         // alpha 0 the decoder has to take opacity from the mask, and the expected picture stays
         // as it was.
         for (size_t i = 0; i < size_t{p.width} * p.height; ++i) entry[40 + i * 4 + 3] = 0;
         return CursorFile(entry);
       },
       0, 0},
      {"PNG", Translucent(), [](auto& p) { return CursorFile(PngEntry(p), 6, 2); }, 6, 2},
      {"PNG 256 x 256", MakePicture(kFourColours, 256, 256), [](auto& p) { return CursorFile(PngEntry(p), 255, 9); },
       255, 9},
      {"bitmap 256 x 256", MakePicture(kFourColours, 256, 256),
       [](auto& p) { return CursorFile(BitmapEntry(p, 4)); }, 0, 0},
      {"hotspot clamped into the picture", MakePicture(kFourColours),
       [](auto& p) { return CursorFile(BitmapEntry(p, 8), 40, 900); }, 10, 4},
      {"icon: hotspot at the origin", MakePicture(kFourColours),
       [](auto& p) { return CursorFile(BitmapEntry(p, 8), 1, 32, 1); }, 0, 0},
      {"animated: the first frame", MakePicture(kManyColours),
       [](auto& p) {
         // The second frame differs in colours and hotspot, so decoding the wrong one cannot pass.
         return tools::WriteAnimatedCursor(
             {CursorFile(BitmapEntry(p, 24), 2, 3), CursorFile(BitmapEntry(MakePicture({0x00ff00}), 24), 4, 4)});
       },
       2, 3},
      {"animated PNG frame", Translucent(),
       [](auto& p) { return tools::WriteAnimatedCursor({CursorFile(PngEntry(p), 1, 2)}); }, 1, 2},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorImage image;
    std::string error;
    ASSERT_TRUE(DecodeCursorFile(c.file(c.picture), image, error)) << error;
    EXPECT_EQ(image.width, c.picture.width);
    EXPECT_EQ(image.height, c.picture.height);
    EXPECT_EQ(image.hotspotX, c.hotspotX);
    EXPECT_EQ(image.hotspotY, c.hotspotY);
    EXPECT_EQ(image.rgba, c.picture.rgba);
  }
}

TEST(CursorFileTest, EverySampleFileDecodes) {
  for (const auto& [name, bytes] : tools::SampleCursorFiles()) {
    SCOPED_TRACE(name);
    CursorImage image;
    std::string error;
    EXPECT_TRUE(DecodeCursorFile(bytes, image, error)) << error;
    EXPECT_EQ(image.width, 12u);
  }
}

// Offsets in a one-entry container: the directory entry at 6, the entry's data at 22.
constexpr size_t kEntry = 6;
// 6 bytes of file header plus one 16-byte directory entry. In that entry the data size is at 8 and
// the data offset at 12; in the bitmap header width is at 4, height at 8, planes at 12, bit depth
// at 14, compression at 16 and palette count at 32.
constexpr size_t kData = 22;

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
  const char* error;
};

std::vector<uint8_t> Bitmap8() { return CursorFile(BitmapEntry(MakePicture(kFourColours), 8)); }
std::vector<uint8_t> Bitmap1() { return CursorFile(BitmapEntry(MakePicture({0xffffff}), 1)); }
// Works on its own copy. Pass wide = false for 16-bit fields: a 32-bit write of the plane count
// would also zero the bit depth next to it.
std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, uint32_t v, bool wide = true) {
  if (wide) {
    Poke32(b, at, v);
  } else {
    Poke16(b, at, v);
  }
  return b;
}
std::vector<uint8_t> Animated(uint32_t flags = 1) { return tools::WriteAnimatedCursor({Bitmap8()}, flags); }

TEST(CursorFileTest, RefusesHostileHeadersWithAClearError) {
  // Bitmap heights count picture and mask rows together, so 514 means 257 rows, and 0xfffffff6 is
  // -10. A size of 0xfffffff0 plus offset 22 would wrap to 6 in 32-bit arithmetic and seem to fit.
  // In the animated file the header chunk's size is at 16 and its 36 bytes end at 56, where the
  // list starts; the first frame's size is at 72 and its data at 76.
  const HostileCase cases[] = {
      {"empty", [] { return std::vector<uint8_t>(); }, "shorter than its header"},
      {"reserved word set", [] { return Patched(Bitmap8(), 0, 1, false); }, "not an icon or cursor"},
      {"unknown type", [] { return Patched(Bitmap8(), 2, 3, false); }, "not an icon or cursor"},
      {"no entries", [] { return Patched(Bitmap8(), 4, 0, false); }, "no images"},
      {"directory past the end", [] { return Patched(Bitmap8(), 4, 0xffff, false); }, "directory runs past"},
      {"data size past the end", [] { return Patched(Bitmap8(), kEntry + 8, 0xfffffff0); }, "runs past the end"},
      {"data offset past the end", [] { return Patched(Bitmap8(), kEntry + 12, 0xfffffff0); }, "runs past the end"},
      {"data inside the directory", [] { return Patched(Bitmap8(), kEntry + 12, 2); }, "overlaps the directory"},
      {"bitmap header size past the entry", [] { return Patched(Bitmap8(), kData, 100000); }, "bad header size"},
      {"bitmap header too small", [] { return Patched(Bitmap8(), kData, 12); }, "bad header size"},
      {"width 0", [] { return Patched(Bitmap8(), kData + 4, 0); }, "dimensions outside"},
      {"width 257", [] { return Patched(Bitmap8(), kData + 4, 257); }, "dimensions outside"},
      {"negative width", [] { return Patched(Bitmap8(), kData + 4, 0xfffffff5); }, "dimensions outside"},
      {"height 514 (257 rows)", [] { return Patched(Bitmap8(), kData + 8, 514); }, "dimensions outside"},
      {"odd height", [] { return Patched(Bitmap8(), kData + 8, 9); }, "dimensions outside"},
      {"top-down height", [] { return Patched(Bitmap8(), kData + 8, 0xfffffff6); }, "dimensions outside"},
      {"two planes", [] { return Patched(Bitmap8(), kData + 12, 2, false); }, "plane count"},
      {"16 bits", [] { return Patched(Bitmap8(), kData + 14, 16, false); }, "bit depth"},
      {"compressed", [] { return Patched(Bitmap8(), kData + 16, 1); }, "compressed"},
      {"palette larger than the depth", [] { return Patched(Bitmap1(), kData + 32, 3); }, "palette larger"},
      {"palette past the entry", [] { return Patched(Bitmap8(), kData + 32, 256); },
       "palette runs past"},
      {"pixels larger than the entry", [] { return Patched(Bitmap8(), kData + 4, 200); }, "pixels or mask run past"},
      {"mask cut off",
       [] {
         // The directory's data size is lowered to match the shorter file; otherwise the earlier
         // check on the entry's range would answer first.
         std::vector<uint8_t> b = Bitmap8();
         b.resize(b.size() - 1);
         return Patched(b, kEntry + 8, static_cast<uint32_t>(b.size() - kData));
       },
       "pixels or mask run past"},
      {"PNG wider than 256", [] { return CursorFile(PngEntry(MakePicture(kFourColours, 300, 1))); },
       "PNG: dimensions outside"},
      {"PNG damaged",
       [] {
         std::vector<uint8_t> b = CursorFile(PngEntry(MakePicture(kFourColours)));
         // The 8-byte signature stays intact, so the entry still counts as a PNG; the damage
         // covers the first chunk's type, width and height.
         for (size_t i = kData + 12; i < kData + 24; ++i) b[i] ^= 0x5a;
         return b;
       },
       "cursor PNG:"},
      {"PNG cut short",
       [] {
         std::vector<uint8_t> b = CursorFile(PngEntry(MakePicture(kFourColours)));
         b.resize(b.size() - 20);
         return Patched(b, kEntry + 8, static_cast<uint32_t>(b.size() - kData));
       },
       "cursor PNG:"},
      {"PNG chunk claiming more than the entry holds",
       [] {
         // A text chunk after the header whose length says 1.5 GB; the entry ends 9 bytes in.
         std::vector<uint8_t> png = PngEntry(MakePicture(kFourColours));
         // Keeps the 8-byte signature and the 25-byte header chunk.
         png.resize(33);
         const char chunk[] = "\x5d\0\0\0tEXtTitle\0abc";
         // The length comes from sizeof because the text holds zero bytes; the 1 taken off is the
         // literal's terminator.
         png.insert(png.end(), chunk, chunk + sizeof chunk - 1);
         return CursorFile(png);
       },
       "PNG: chunk runs past the end"},
      {"larger than any cursor file", [] { return std::vector<uint8_t>(kMaxCursorFileSize + 1, 0); },
       "larger than 4 MB"},
      {"RIFF that is not ACON", [] { return Patched(Animated(), 8, 0x45564157); }, "not an ACON"},
      {"RIFF size past the end", [] { return Patched(Animated(), 4, 0x7fffffff); }, "RIFF size"},
      {"chunk past the end", [] { return Patched(Animated(), 16, 0x7fffffff); }, "chunk runs past"},
      {"short animation header", [] { return Patched(Animated(), 16, 8); }, "header too short"},
      {"raw bitmap frames", [] { return Animated(0); }, "raw bitmaps"},
      {"no frame list", [] { return Patched(Animated(), 56, 0x4f464e49); }, "no frame list"},
      {"empty frame list", [] { return tools::WriteAnimatedCursor({}, 1); }, "holds no frame"},
      {"frame past its list", [] { return Patched(Animated(), 72, 0x7fffffff); }, "frame runs past"},
      {"frame that is not a container", [] { return Patched(Animated(), 76, 0x00050000); }, "not an icon or cursor"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorImage image;
    // A stale value shows that a failed decode clears the image.
    image.width = 99;
    std::string error;
    EXPECT_FALSE(DecodeCursorFile(c.file(), image, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.rgba.empty());
  }
}

// The writer reads width * height * 4 bytes of the picture; a picture holding fewer is refused.
TEST(CursorFileTest, WriterRefusesPicturesShorterThanTheirSize) {
  tools::CursorPicture picture = MakePicture(kFourColours, 16, 16);
  picture.rgba.resize(picture.rgba.size() / 2);
  // Drops the spare capacity, so a read beyond the remaining 512 of 1024 bytes would leave the
  // allocation, where a memory checker can notice it.
  picture.rgba.shrink_to_fit();
  for (uint16_t bits : {1, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    std::string error;
    // Calls the encoder directly, since the BitmapEntry helper treats an empty result as a test
    // failure.
    EXPECT_TRUE(tools::EncodeBitmapEntry(picture, bits, error).empty());
    EXPECT_NE(error.find("picture"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(tools::EncodePngEntry(picture, error).empty());
  EXPECT_NE(error.find("picture"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv::test
