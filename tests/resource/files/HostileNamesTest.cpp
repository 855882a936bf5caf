// Names from game data, the game module, servers and peers never reach outside their mount or the
// user folder, whatever they hold.

#include <filesystem>
#include <set>

#include "engine/core/platform/Platform.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

// Feeds names that climb, name a drive or host, or are absolute to the lookups of a mounted folder
// and to the user file calls. The test folder holds secret.txt beside both the mount and the user
// folder, so an escape would have something to find. Each test takes a snapshot of the files on
// disk first and compares it at the end, which also catches writes and deletions that the return
// values would not show.
class HostileNamesTest : public FilesTest {
 protected:
  HostileNamesTest() {
    // Outside every mount: the test folder holds secret.txt beside the mount and the user folder.
    folder.WriteFile("secret.txt", "secret");
    folder.WriteFile("mount/inside/file.txt", "inside");
    folder.WriteFile("user/inside/file.txt", "inside");
    SetUserDirectoryOverride(folder.Engine("user").c_str());
  }
  ~HostileNamesTest() override { SetUserDirectoryOverride(""); }

  // Every file below the test folder with its contents, but for those below `except`.
  std::set<std::string> Snapshot(const std::string& except = "") const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native())) {
      // The extra 1 drops the separator after the test folder's path.
      const std::string relative = entry.path().string().substr(folder.Native().size() + 1);
      // rfind with position 0 tests for a prefix only. An empty prefix matches every name, so
      // without the empty() check the default argument would leave the snapshot empty.
      if (entry.is_regular_file() && (except.empty() || relative.rfind(except, 0) != 0)) {
        out.insert(relative + "=" + folder.ReadFile(relative));
      }
    }
    return out;
  }

  // Refused outright.
  static std::vector<std::string> HostileNames() {
    // "inside\.." would only lead back to the top of the mount, yet it is refused as well: a ".."
    // part is not accepted even where the result would stay inside.
    return {
        "..\\secret.txt",
        "../secret.txt",
        "\\..\\secret.txt",
        "inside\\..\\..\\secret.txt",
        "inside/../../secret.txt",
        "inside\\..",
        "..",
        "\\\\localhost\\secret.txt",
        "//secret.txt",
        "C:\\secret.txt",
        "C:secret.txt",
        "UPDATE:\\secret.txt",
        "inside\\file.txt:stream",
        std::string(300, 'a'),
    };
  }
  // Absolute paths lose their leading separator like every game path: they name something inside.
  std::vector<std::string> AbsoluteNames() const { return {folder.Engine("secret.txt"), folder.Native("secret.txt")}; }
};

TEST_F(HostileNamesTest, FolderMountsOpenNothingOutside) {
  ASSERT_NE(MountHere("mount"), nullptr);
  // Shows that the mount works, so the failures below come from the names.
  ASSERT_EQ(ReadAndRelease(files.OpenFile("inside\\file.txt")), "inside");
  const std::set<std::string> before = Snapshot();
  std::vector<std::string> names = HostileNames();
  // These are not refused as names; they fail here because the mount holds nothing at the path
  // they turn into.
  for (const std::string& name : AbsoluteNames()) names.push_back(name);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    char path[kMaxPathSize];
    bool fromArchive = false;
    EXPECT_EQ(files.OpenFile(name.c_str()), nullptr);
    EXPECT_FALSE(files.FileExists(name.c_str()));
    EXPECT_FALSE(files.ResolvePath(name.c_str(), path, sizeof(path), &fromArchive));
    EXPECT_FALSE(files.ResolveLooseFilePath(name.c_str(), path, sizeof(path)));
    EXPECT_FALSE(files.FindInArchives(name.c_str(), nullptr, nullptr));
    EXPECT_EQ(files.ListDirectory(name.c_str()), nullptr);
  }
  // Snapshots hold regular files only, so a new empty folder would go unnoticed.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(HostileNamesTest, UserFileOperationsTouchNothingOutside) {
  const std::set<std::string> before = Snapshot();
  // Refused names must leave even the user folder alone, so they are checked against the full
  // snapshot. Absolute names do write below the user folder, so they are checked against this one,
  // which leaves it out.
  const std::set<std::string> outside = Snapshot("user/");
  for (const std::string& name : HostileNames()) {
    SCOPED_TRACE(name);
    char path[kMaxPathSize] = "x";
    EXPECT_EQ(files.OpenUserFileRead(name.c_str(), true), nullptr);
    EXPECT_EQ(files.OpenUserFileWrite(name.c_str(), true), nullptr);
    EXPECT_FALSE(files.DeleteFile(name.c_str()));
    EXPECT_FALSE(files.GetUserFilePath(name.c_str(), path, sizeof(path)));
  }
  EXPECT_EQ(Snapshot(), before);

  const std::string userFolder = folder.Engine("user") + "\\";
  for (const std::string& name : AbsoluteNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.OpenUserFileRead(name.c_str(), true), nullptr);
    char path[kMaxPathSize];
    ASSERT_TRUE(files.GetUserFilePath(name.c_str(), path, sizeof(path)));
    // The absolute path is appended to the user folder instead of replacing it, so the result must
    // begin with that folder.
    EXPECT_EQ(std::string(path).rfind(userFolder, 0), 0u) << path;
    IStreamOut* out = files.OpenUserFileWrite(name.c_str(), true);
    ASSERT_NE(out, nullptr);
    out->Write("written", 7);
    out->Release();
    // Reading the bytes back, after the same read found nothing above, shows that the name leads
    // to the same place for reading, writing and deleting.
    EXPECT_EQ(ReadAndRelease(files.OpenUserFileRead(name.c_str(), true)), "written");
    EXPECT_TRUE(files.DeleteFile(name.c_str()));
  }
  EXPECT_EQ(Snapshot("user/"), outside);
}

}  // namespace
}  // namespace qv::test
