/*
 * Checks how engine paths are turned into native ones. Each component is matched against the
 * listing of its folder, ignoring case, and parts that do not exist are kept as given. Listings
 * are cached: changes made through the platform functions refresh them, while changes made from
 * outside stay unseen until InvalidatePathCache is called. Most tests resolve a misspelled path
 * and compare it with the spelling on disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    folder_.WriteFile("Data/Models/Tree.MDL", "tree");
    folder_.WriteFile("Data/Textures/grass.DDS", "grass");
    // This name and the next differ only in case, so the test needs a file system that keeps both.
    folder_.WriteFile("Data/README.TXT", "upper");
    folder_.WriteFile("Data/Readme.txt", "mixed");
  }

  std::string Resolve(const std::string& relative) const {
    return ToNativePath(folder_.Engine(relative).c_str());
  }

  test::TempTestFolder folder_;
};

TEST_F(PathResolverTest, ResolvesEachComponentIgnoringCase) {
  const struct {
    const char* given;
    const char* expected;
  } cases[] = {
      {"data\\MODELS\\tree.mdl", "Data/Models/Tree.MDL"},
      {"DATA/textures\\GRASS.dds", "Data/Textures/grass.DDS"},   // either separator
      {"Data\\Readme.txt", "Data/Readme.txt"},                   // an exact match wins
      {"data\\readme.txt", "Data/README.TXT"},                   // else the first in byte order
      {"data\\\\models\\.\\..\\Models\\", "Data/Models"},        // "." and ".." by name
      {"DATA\\NewFolder\\New.File", "Data/NewFolder/New.File"},  // a new tail is kept as given
      {"data\\newfolder\\..\\models", "Data/Models"},
  };
  for (const auto& c : cases) {
    // Native adds the expected part to the folder's canonical path, so the comparison covers the
    // whole absolute path.
    EXPECT_EQ(Resolve(c.given), folder_.Native(c.expected)) << c.given;
  }
  EXPECT_EQ(ToNativePath(""), "");
  EXPECT_EQ(ToNativePath(nullptr), "");
  EXPECT_EQ(ToNativePath("\\"), "/");
  // Going up from the root stays at the root.
  EXPECT_EQ(ToNativePath("\\..\\.."), "/");
}

TEST_F(PathResolverTest, FilesOpenThroughMixedCasePaths) {
  CArchiveFile file;
  ASSERT_TRUE(file.Open(folder_.Engine("DATA\\models\\TREE.mdl").c_str()));
  // One byte more than is read, so the text stays zero-terminated.
  char text[5] = {};
  EXPECT_TRUE(file.Read(text, 4));
  EXPECT_STREQ(text, "tree");
  EXPECT_TRUE(IsPlainFile(folder_.Engine("data\\textures\\Grass.dds").c_str()));
  EXPECT_TRUE(IsDirectory(folder_.Engine("DATA\\TEXTURES\\").c_str()));
}

TEST_F(PathResolverTest, RelativePathsStartAtTheWorkingFolder) {
  // With a null buffer getcwd allocates the result itself, which is why it is freed below.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(folder_.Native("Data").c_str()), 0);
  EXPECT_EQ(ToNativePath("models\\tree.mdl"), folder_.Native("Data/Models/Tree.MDL"));
  // From Data, ".." leads to the test folder, and "DATA" is then matched to Data again.
  EXPECT_EQ(ToNativePath("..\\DATA\\Textures"), folder_.Native("Data/Textures"));
  EXPECT_TRUE(IsPlainFile("MODELS\\tree.mdl"));
  EXPECT_EQ(chdir(previous), 0);
  free(previous);
}

TEST_F(PathResolverTest, WritesThroughTheLayerRefreshTheListing) {
  // Looked up before it exists: the listing of Models is now cached.
  EXPECT_EQ(Resolve("data\\models\\fresh.dat"), folder_.Native("Data/Models/fresh.dat"));

  CArchiveFile file;
  ASSERT_TRUE(file.OpenMode(folder_.Engine("Data\\Models\\FRESH.dat").c_str(), 0,
                            CArchiveFile::kModeWriteCreateAlways));
  file.Close();
  // The same lookup now gives the spelling on disk, so creating the file must have renewed the
  // cached listing.
  EXPECT_EQ(Resolve("data\\models\\fresh.dat"), folder_.Native("Data/Models/FRESH.dat"));

  EXPECT_TRUE(PlatformCreateDirectory(folder_.Engine("Data\\Maps").c_str()));
  EXPECT_EQ(Resolve("data\\MAPS\\x"), folder_.Native("Data/Maps/x"));

  EXPECT_TRUE(PlatformDeleteFile(folder_.Engine("data\\models\\fresh.dat").c_str()));
  // Asked for in a third spelling: getting "Fresh.dat" back unchanged shows that the deleted
  // FRESH.dat has left the listing.
  EXPECT_EQ(Resolve("data\\models\\Fresh.dat"), folder_.Native("Data/Models/Fresh.dat"));

  char temp[kMaxPathSize];
  ASSERT_TRUE(MakeTempFileName(folder_.Engine("Data").c_str(), "tmp", temp, sizeof(temp)));
  // Upper-casing the name means the file can be found only through a listing that already contains
  // it.
  std::string upper = temp;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  upper.replace(0, folder_.Engine().size(), folder_.Engine());  // the folder part as it is
  EXPECT_TRUE(IsPlainFile(upper.c_str()));
}

TEST_F(PathResolverTest, OutsideWritesNeedAnExplicitRefresh) {
  // This lookup caches the listing of Data before the file exists.
  EXPECT_EQ(Resolve("data\\other.txt"), folder_.Native("Data/other.txt"));
  {
    std::ofstream(folder_.Native("Data/Other.TXT")) << "x";  // behind the layer's back
  }
  // The old answer is the expected one: a cached listing is not checked against the disk.
  EXPECT_EQ(Resolve("data\\other.txt"), folder_.Native("Data/other.txt"));
  InvalidatePathCache();
  EXPECT_EQ(Resolve("data\\other.txt"), folder_.Native("Data/Other.TXT"));
}

}  // namespace
}  // namespace qv
