// A bundle's folders expanded into members through a real file manager with folder mounts and
// archives: recursion, merging, link cycles and the limits.

#include <algorithm>
#include <filesystem>

#include "engine/resource/bundlefile/BundleFolders.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

class BundleFoldersTest : public FilesTest {
 protected:
  // The members of the folders, sorted (a folder mount lists in no particular order); error set
  // and "<refused>" appended when the expansion fails.
  Names Expand(CBundleFolderExpander& expander, const Names& folders) {
    Names members;
    for (const std::string& path : folders) {
      if (!expander.Expand(path.c_str(), members, error)) members.push_back("<refused>");
    }
    std::sort(members.begin(), members.end());
    return members;
  }
  Names Expand(const Names& folders, BundleFolderLimits limits = {}) {
    CBundleFolderExpander expander(files, limits);
    return Expand(expander, folders);
  }

  std::string error;
};

// A folder mount and an archive below the same folder merge: a name both hold is listed once, and
// sub-folders of either are walked.
TEST_F(BundleFoldersTest, FoldersExpandRecursivelyThroughEveryMount) {
  folder.WriteFile("loose/maps/arena/a.tex", "loose");
  folder.WriteFile("loose/maps/arena/deep/er/b.mdl", "b");
  folder.WriteFile("loose/maps/c.txt", "c");
  folder.MakeFolder("loose/maps/empty");
  folder.WriteFile("loose/other/x.txt", "x");
  MakeArchive("game.arch04", {{"maps\\arena\\a.tex", "packed"},
                              {"maps\\d.snd", "d"},
                              {"maps\\packed\\e.txt", "e"},
                              {"sounds\\f.snd", "f"}});
  ASSERT_NE(MountHere("game.arch04"), nullptr);
  ASSERT_NE(MountHere("loose"), nullptr);

  const Names maps = {"maps\\arena\\a.tex", "maps\\arena\\deep\\er\\b.mdl", "maps\\c.txt", "maps\\d.snd",
                      "maps\\packed\\e.txt"};
  EXPECT_EQ(Expand({"maps"}), maps) << error;
  EXPECT_EQ(Expand({"maps\\"}), maps) << error;
  EXPECT_EQ(Expand({"MAPS\\Arena"}), Names({"MAPS\\Arena\\a.tex", "MAPS\\Arena\\deep\\er\\b.mdl"})) << error;
  EXPECT_EQ(Expand({"sounds", "maps\\packed"}), Names({"maps\\packed\\e.txt", "sounds\\f.snd"})) << error;
  EXPECT_EQ(Expand({"missing"}), Names{}) << error;

  // The root: every member, named without a leading separator.
  Names all = maps;
  all.insert(all.end(), {"other\\x.txt", "sounds\\f.snd"});
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Expand({""}), all) << error;
}

// A folder mount may reach folders through links, even in a cycle: they are left out.
TEST_F(BundleFoldersTest, LinkedFoldersAreLeftOut) {
  folder.WriteFile("loose/maps/a.txt", "a");
  folder.WriteFile("loose/maps/sub/b.txt", "b");
  folder.WriteFile("outside/secret.txt", "s");
  std::filesystem::create_directory_symlink(folder.Native("loose/maps"),
                                            folder.Native("loose/maps/sub/loop"));
  std::filesystem::create_directory_symlink(folder.Native("outside"), folder.Native("loose/maps/out"));
  std::filesystem::create_symlink(folder.Native("loose/maps/a.txt"), folder.Native("loose/maps/linked.txt"));
  InvalidatePathCache();
  ASSERT_NE(MountHere("loose"), nullptr);

  EXPECT_EQ(Expand({"maps"}), Names({"maps\\a.txt", "maps\\linked.txt", "maps\\sub\\b.txt"})) << error;
}

TEST_F(BundleFoldersTest, LimitsRefuseTheExpansion) {
  // maps/1/2/3/deep.txt: the file's folder is three levels below maps.
  folder.WriteFile("loose/maps/top.txt", "t");
  folder.WriteFile("loose/maps/1/2/3/deep.txt", "d");
  ASSERT_NE(MountHere("loose"), nullptr);

  EXPECT_EQ(Expand({"maps"}, {.maxDepth = 3}), Names({"maps\\1\\2\\3\\deep.txt", "maps\\top.txt"})) << error;
  EXPECT_EQ(Expand({"maps"}, {.maxDepth = 2}), Names({"<refused>"}));
  EXPECT_NE(error.find("more than 2 levels"), std::string::npos) << error;

  // Five entries: top.txt and 1, 2, 3, deep.txt. The bound holds across the folders of one
  // expander, and a refused folder adds nothing.
  EXPECT_EQ(Expand({"maps"}, {.maxEntries = 5}).size(), 2u) << error;
  EXPECT_EQ(Expand({"maps"}, {.maxEntries = 4}), Names({"<refused>"}));
  EXPECT_NE(error.find("more than 4 entries"), std::string::npos) << error;
  CBundleFolderExpander shared(files, {.maxEntries = 7});
  EXPECT_EQ(Expand(shared, {"maps\\1", "maps"}), Names({"<refused>", "maps\\1\\2\\3\\deep.txt"}));
  EXPECT_EQ(shared.EntriesSeen(), 7u);

  EXPECT_EQ(Expand({"..\\loose"}), Names({"<refused>"}));
  EXPECT_NE(error.find("\"..\" component"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv::test
