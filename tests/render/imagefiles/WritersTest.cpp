// Every type written to the user folder and read back by an independent decoder: lossless types
// give the exact pixels, JPG stays within a few steps; padded rows and odd sizes included.
#include <gtest/gtest.h>

#include "engine/render/imagefiles/ImageFiles.h"
#include "tests/render/imagefiles/ImageFilesTestSupport.h"

namespace qv::test {
namespace {

using WritersTest = UserFolderTest;

struct TypeCase {
  const char* extension;
  ImageFileType type;
  Decoded (*decode)(const std::vector<uint8_t>&);
};
const TypeCase kLossless[] = {
    {"bmp", ImageFileType::kBmp, DecodeBmp},
    {"tga", ImageFileType::kTga, DecodeTga},
    {"png", ImageFileType::kPng, DecodePng},
    {"dds", ImageFileType::kDds, DecodeDds},
};

struct SizeCase {
  uint32_t width;
  uint32_t height;
  uint32_t padding;  // rowBytes - width * 4
};
const SizeCase kSizes[] = {{1, 1, 0}, {3, 2, 4}, {17, 9, 12}, {64, 33, 0}};

TEST_F(WritersTest, LosslessTypesKeepEveryPixel) {
  for (const TypeCase& t : kLossless) {
    for (const SizeCase& s : kSizes) {
      for (const bool opaque : {true, false}) {
        SCOPED_TRACE(testing::Message() << t.extension << " " << s.width << "x" << s.height << " +"
                                        << s.padding << (opaque ? " opaque" : " translucent"));
        const Picture picture = MakeBusyPicture(s.width, s.height, s.padding, opaque);
        const std::string name = std::string("shots\\pic.") + t.extension;
        ASSERT_TRUE(SaveBgraPixelsToFile(name.c_str(), t.type, picture.bytes.data(), s.width, s.height,
                                         picture.rowBytes));
        const Decoded read = t.decode(ReadUserFile(std::string("shots/pic.") + t.extension));
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(LargestDifference(read.picture, picture, true), 0);
        // PNG stores alpha only when some pixel needs it; the others always do.
        EXPECT_EQ(read.hasAlpha, t.type != ImageFileType::kPng || !opaque);
      }
    }
  }
  // Only the final names remain: the temporary names were renamed over them.
  std::vector<std::string> files = UserFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"shots/pic.bmp", "shots/pic.dds", "shots/pic.png", "shots/pic.tga"}));
}

TEST_F(WritersTest, JpgStaysCloseAndDropsAlpha) {
  for (const SizeCase& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " +" << s.padding);
    Picture picture = MakeSmoothPicture(s.width, s.height, s.padding);
    picture.bytes[3] = 0;  // alpha cannot be stored, and must not disturb the colour
    ASSERT_TRUE(SaveBgraPixelsToFile("pic.JPG", ImageFileType::kJpg, picture.bytes.data(), s.width, s.height,
                                     picture.rowBytes));
    const Decoded read = DecodeJpg(ReadUserFile("pic.JPG"));
    ASSERT_EQ(read.error, "");
    EXPECT_LE(LargestDifference(read.picture, picture, false), 6);
  }
  // Channel order: a saturated colour keeps its hue (a swap of red and blue is off by 200).
  const uint32_t kSide = 16;
  std::vector<uint8_t> orange(kSide * kSide * 4);
  for (size_t i = 0; i < orange.size(); i += 4) {
    orange[i] = 20;
    orange[i + 1] = 120;
    orange[i + 2] = 220;
    orange[i + 3] = 255;
  }
  ASSERT_TRUE(
      SaveBgraPixelsToFile("orange.jpg", ImageFileType::kJpg, orange.data(), kSide, kSide, kSide * 4));
  const Decoded read = DecodeJpg(ReadUserFile("orange.jpg"));
  ASSERT_EQ(read.error, "");
  const uint8_t* centre = read.picture.Pixel(8, 8);
  EXPECT_NEAR(centre[0], 20, 3);
  EXPECT_NEAR(centre[1], 120, 3);
  EXPECT_NEAR(centre[2], 220, 3);
  EXPECT_EQ(centre[3], 255);
}

}  // namespace
}  // namespace qv::test
