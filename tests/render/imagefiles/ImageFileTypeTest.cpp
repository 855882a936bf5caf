// The file-type table: the last extension of the name's last component, case-insensitively.
#include <gtest/gtest.h>

#include "engine/render/imagefiles/ImageFiles.h"

namespace qv::test {
namespace {

TEST(ImageFileTypeTest, ExtensionsNameTheTypeWhateverTheirCase) {
  const struct {
    const char* name;
    bool known;
    ImageFileType type;
  } cases[] = {
      {"shot.bmp", true, ImageFileType::kBmp},
      {"shot.JPG", true, ImageFileType::kJpg},
      {"shot.Tga", true, ImageFileType::kTga},
      {"shot.Png", true, ImageFileType::kPng},
      {"maps\\cube.dDs", true, ImageFileType::kDds},
      {"shots.v2\\frame.png", true, ImageFileType::kPng},  // a dot in a folder is no extension
      {"frame.gif.png", true, ImageFileType::kPng},        // only the last extension counts
      {".png", true, ImageFileType::kPng},
      {"shot.gif", false, {}},
      {"shot.jpeg", false, {}},  // the table's three letters only
      {"shot.pn", false, {}},
      {"shot.png.gif", false, {}},
      {"shot", false, {}},
      {"shot.", false, {}},
      {"a.b/c", false, {}},
      {"a.png\\c", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFileType type = ImageFileType::kDds;
    if (!c.known) type = static_cast<ImageFileType>(99);
    const ImageFileType before = type;
    ASSERT_EQ(GetImageFileType(c.name, &type), c.known);
    EXPECT_EQ(type, c.known ? c.type : before);  // untouched on failure
  }
  ImageFileType type{};
  EXPECT_FALSE(GetImageFileType(nullptr, &type));
  EXPECT_FALSE(GetImageFileType("shot.png", nullptr));
}

}  // namespace
}  // namespace qv::test
