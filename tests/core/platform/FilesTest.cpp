/*
 * Exercises the file and folder functions against a real temporary folder: creating trees, telling
 * files from folders, listing entries and making temporary files. The fixture builds its contents
 * through std::filesystem, and the functions under test then get engine paths with '\' separators.
 * Links are included to show which flags follow the target. The last test runs in a child process,
 * because the removal of the private folder can be seen only after its maker has exited.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Valid()); }
  test::TempTestFolder folder_;
};

TEST_F(FilesTest, CreateDirectoryTreeBuildsEveryMissingPiece) {
  const std::string tree = folder_.Engine("One\\Two\\Three\\");
  EXPECT_TRUE(CreateDirectoryTree(tree.c_str()));
  EXPECT_TRUE(IsDirectory(folder_.Engine("One\\Two\\Three").c_str()));
  // Succeeds when nothing is left to create, in contrast to PlatformCreateDirectory, which fails
  // on an existing folder.
  EXPECT_TRUE(CreateDirectoryTree(tree.c_str()));  // already there
  EXPECT_TRUE(CreateDirectoryTree(""));

  // Existing pieces are matched ignoring case; only the new tail is made.
  EXPECT_TRUE(CreateDirectoryTree(folder_.Engine("one\\TWO\\Four").c_str()));
  EXPECT_TRUE(folder_.Exists("One/Two/Four"));

  // Native separators from the user are pieces too.
  EXPECT_TRUE(CreateDirectoryTree((folder_.Native() + "/Five/Six").c_str()));
  EXPECT_TRUE(folder_.Exists("Five/Six"));
}

TEST_F(FilesTest, CreateDirectoryTreeFailures) {
  // A piece with a colon at its end is refused, and the next check makes sure that no such folder
  // was left behind.
  EXPECT_FALSE(CreateDirectoryTree(folder_.Engine("Drive:").c_str()));
  EXPECT_FALSE(folder_.Exists("Drive:"));

  folder_.WriteFile("plain", "x");
  // A plain file stands where a folder is needed, so nothing can be made below it.
  EXPECT_FALSE(CreateDirectoryTree(folder_.Engine("plain\\below").c_str()));
}

TEST_F(FilesTest, PlainFilesAndFolders) {
  folder_.WriteFile("Sub/file.txt", "data");
  const std::string sub = folder_.Engine("Sub");
  const std::string file = folder_.Engine("Sub\\file.txt");

  EXPECT_TRUE(IsDirectory(sub.c_str()));
  // A trailing separator does not matter for a folder.
  EXPECT_TRUE(IsDirectory((sub + "\\").c_str()));
  EXPECT_FALSE(IsPlainFile(sub.c_str()));
  EXPECT_TRUE(IsPlainFile(file.c_str()));
  EXPECT_FALSE(IsDirectory(file.c_str()));
  EXPECT_FALSE(IsDirectory(""));
  EXPECT_FALSE(IsPlainFile(""));
  EXPECT_FALSE(IsPlainFile(folder_.Engine("Sub\\none").c_str()));

  EXPECT_FALSE(PlatformCreateDirectory(sub.c_str()));  // exists
  EXPECT_TRUE(PlatformCreateDirectory(folder_.Engine("Sub\\New").c_str()));
  // Deleting is for files; a folder is refused even when it is empty.
  EXPECT_FALSE(PlatformDeleteFile(folder_.Engine("Sub\\New").c_str()));  // a folder
  EXPECT_TRUE(PlatformDeleteFile(file.c_str()));
  EXPECT_FALSE(IsPlainFile(file.c_str()));
  EXPECT_FALSE(PlatformDeleteFile(file.c_str()));
}

// name, isDirectory, isLink
using ListedEntry = std::tuple<std::string, int, int>;

// Collects a whole listing. A search that cannot start gives an empty vector, the same as no
// entries.
std::vector<ListedEntry> ListAll(const std::string& directory) {
  std::vector<ListedEntry> entries;
  DirSearch search;
  DirEntry entry{};
  for (bool found = FindFirstDirEntry(directory.c_str(), search, entry); found;
       found = FindNextDirEntry(search, entry)) {
    entries.emplace_back(entry.name, entry.isDirectory, entry.isLink);
  }
  // A directory is read in no particular order, so the entries are sorted to compare with a fixed
  // list.
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(FilesTest, DirectoryListingShowsEverything) {
  folder_.WriteFile("List/Notes.txt", "n");
  folder_.MakeFolder("List/Maps");
  std::filesystem::create_directory_symlink(folder_.Native("List/Maps"), folder_.Native("List/LinkToMaps"));
  std::filesystem::create_symlink(folder_.Native("List/Notes.txt"), folder_.Native("List/LinkToNotes"));
  std::filesystem::create_symlink(folder_.Native("List/Gone"), folder_.Native("List/Dangling"));

  // The folder flag follows a link to its target: LinkToMaps is both folder and link, while
  // Dangling, whose target does not exist, is just a link.
  const std::vector<ListedEntry> expected = {{".", 1, 0},          {"..", 1, 0},          {"Dangling", 0, 1},
                                             {"LinkToMaps", 1, 1}, {"LinkToNotes", 0, 1}, {"Maps", 1, 0},
                                             {"Notes.txt", 0, 0}};
  EXPECT_EQ(ListAll(folder_.Engine("list")), expected);
  EXPECT_EQ(ListAll(folder_.Engine("List\\")), expected);

  DirSearch search;
  DirEntry entry{};
  EXPECT_FALSE(FindFirstDirEntry("", search, entry));
  EXPECT_FALSE(FindFirstDirEntry(folder_.Engine("Missing").c_str(), search, entry));
  // Asking for the next entry after a search that never started must fail too.
  EXPECT_FALSE(FindNextDirEntry(search, entry));
}

TEST_F(FilesTest, TemporaryFilesGoToThePrivateFolder) {
  char first[kMaxPathSize];
  char second[kMaxPathSize];
  ASSERT_TRUE(GetTempFolder(first, sizeof(first)));
  ASSERT_TRUE(GetTempFolder(second, sizeof(second)));
  // The folder is made once per process, so repeated calls give the same path.
  EXPECT_STREQ(first, second);
  // The closing separator lets callers append a name directly, as the prefix check below does.
  EXPECT_EQ(first[std::strlen(first) - 1], '\\');
  EXPECT_TRUE(IsDirectory(first));
  char tiny[4];
  EXPECT_FALSE(GetTempFolder(tiny, sizeof(tiny)));

  char nameA[kMaxPathSize];
  char nameB[kMaxPathSize];
  ASSERT_TRUE(MakeTempFileName(first, "a\\b.member", nameA, sizeof(nameA)));
  ASSERT_TRUE(MakeTempFileName(first, "a\\b.member", nameB, sizeof(nameB)));
  // The same stem must give two different names, since both files exist at the same time.
  EXPECT_STRNE(nameA, nameB);
  for (const char* name : {nameA, nameB}) {
    const std::string text = name;
    EXPECT_EQ(text.rfind(std::string(first) + "a_b", 0), 0u) << text;  // separators kept out
    EXPECT_EQ(text.substr(text.size() - 4), ".tmp") << text;
    // The call creates the file as well as choosing its name.
    EXPECT_TRUE(IsPlainFile(name)) << text;
  }
  EXPECT_FALSE(MakeTempFileName(first, "x", tiny, sizeof(tiny)));
  EXPECT_FALSE(MakeTempFileName(folder_.Engine("Missing").c_str(), "x", nameA, sizeof(nameA)));
}

// The private folder and its files are gone once the process that made them exits. The child
// re-runs this test from the start, so it learns where to report from the environment.
TEST(TempFolderExitTest, FolderIsRemovedAtExit) {
  // In this style the child starts the test program afresh. A plain fork would instead carry over
  // a private folder the parent may already have made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kReportVariable = "QV_PLATFORM_TEST_TEMP_REPORT";
  std::unique_ptr<test::TempTestFolder> folder;
  // True only in the parent. The child finds the variable set and skips this block, so it reports
  // into the parent's folder and not into one of its own.
  if (getenv(kReportVariable) == nullptr) {
    folder = std::make_unique<test::TempTestFolder>();
    ASSERT_TRUE(folder->Valid());
    setenv(kReportVariable, folder->Native("temp-folder.txt").c_str(), 1);
  }
  const std::string report = getenv(kReportVariable);
  EXPECT_EXIT(
      {
        char temp[kMaxPathSize];
        char name[kMaxPathSize];
        if (!GetTempFolder(temp, sizeof(temp)) || !MakeTempFileName(temp, "die", name, sizeof(name))) {
          // Any code but 0 fails the exit check below, so a child that could not make its files is
          // not taken for success.
          std::exit(3);
        }
        std::ofstream(report) << ToNativePath(temp);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Removed before the assertions, which may return early; a repeated run would otherwise take
  // itself for the child.
  unsetenv(kReportVariable);
  std::ifstream in(report);
  const std::string made((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty path does not exist either, so without this check a missing report would pass as a
  // removed folder.
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(std::filesystem::exists(made)) << made;
}

}  // namespace
}  // namespace qv
