/*
 * Checks the path functions that work on text alone: SplitPath, which cuts a path into folder,
 * name and extension, and ConvertSlashes, which rewrites separators in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

TEST(PathTextTest, SplitPathTable) {
  // 300 characters are cut to 255, yet the ".x" after them is still found as the extension.
  const std::string longName(300, 'n');
  const struct {
    std::string path, folder, name, extension;
  } cases[] = {
      {"a\\b.c\\d", "a\\b.c\\", "d", ""},  // a dot in a folder name is no extension
      {"a\\b.c\\d.e.f", "a\\b.c\\", "d.e", ".f"},
      {"file.txt", "", "file", ".txt"},
      {"a/b.txt", "", "a/b", ".txt"},  // '/' is no separator
      {"folder\\", "folder\\", "", ""},
      {"\\root.dir\\.hidden", "\\root.dir\\", "", ".hidden"},
      {"name.", "", "name", "."},
      {"", "", "", ""},
      {longName + ".x", "", std::string(255, 'n'), ".x"},  // each part holds 255 characters
  };
  for (const auto& c : cases) {
    // Prefilled, so a part that is missing from the path must be written as an empty string and
    // not left alone.
    char folder[kStrSize256] = "junk";
    char name[kStrSize256] = "junk";
    char extension[kStrSize256] = "junk";
    SplitPath(c.path.c_str(), folder, name, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(PathTextTest, SplitPathOutputsAreOptional) {
  char name[kStrSize256] = "junk";
  SplitPath("x\\y.z", nullptr, name, nullptr);
  EXPECT_STREQ(name, "y");
  // A null path still clears the outputs that were passed.
  SplitPath(nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "");
}

TEST(PathTextTest, ConvertSlashesMakesEngineSeparators) {
  char path[] = "a/b\\c/";
  ConvertSlashes(path);
  EXPECT_STREQ(path, "a\\b\\c\\");
}

}  // namespace
}  // namespace qv
