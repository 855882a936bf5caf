// Lookups through folders and archives: shadowing, listings, case, temporary copies.

#include <algorithm>

#include "engine/core/platform/Platform.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Builds small sets of folders and archives holding overlapping names, mounts them in a chosen
// order and checks which copy each kind of lookup finds. Mount order decides the answers, since
// the search starts at the newest mount and stops at the first one holding the name. The listing
// tests sort the entries before comparing, because the order within a listing is not what they
// check.
class LookupTest : public FilesTest {
 protected:
  // Null when no archive holds the name, and also when a loose file earlier in the search order
  // shadows the archive's copy. The offset is written only if the caller passes a place for it.
  CResourceArchive* FindArchive(const char* name, uint64_t* offset = nullptr) {
    CResourceArchive* archive = nullptr;
    uint64_t ignored = 0;
    return files.FindInArchives(name, &archive, offset != nullptr ? offset : &ignored) ? archive : nullptr;
  }
};

// A folder mounted after an archive is searched first: its loose file shadows the archive's copy.
TEST_F(LookupTest, ALooseFileMountedLaterShadowsTheArchive) {
  MakeArchive("game.arch04", {{"maps\\arena.txt", "packed"}, {"maps\\only.txt", "only packed"}});
  folder.WriteFile("loose/maps/arena.txt", "loose");
  ASSERT_NE(MountHere("game.arch04"), nullptr);
  ASSERT_NE(MountHere("loose"), nullptr);

  EXPECT_EQ(ReadAndRelease(files.OpenFile("maps\\arena.txt")), "loose");
  // The search ends at the loose file and does not go on to the archive that also holds this name.
  EXPECT_EQ(FindArchive("maps\\arena.txt"), nullptr);
  char path[kMaxPathSize];
  EXPECT_TRUE(files.ResolveLooseFilePath("maps\\arena.txt", path, sizeof(path)));
  EXPECT_EQ(ToNativePath(path), folder.Native("loose/maps/arena.txt"));

  // The folder has no such file, so the search goes on to the older mount.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("maps\\only.txt")), "only packed");
  EXPECT_NE(FindArchive("maps\\only.txt"), nullptr);
  EXPECT_TRUE(files.FileExists("maps\\only.txt"));
  EXPECT_FALSE(files.FileExists("maps\\none.txt"));
}

TEST_F(LookupTest, AnArchiveMountedLaterHidesTheLooseFile) {
  folder.WriteFile("loose/maps/arena.txt", "loose");
  MakeArchive("game.arch04", {{"maps\\arena.txt", "packed"}});
  FileMount* loose = MountHere("loose");
  ASSERT_NE(MountHere("game.arch04"), nullptr);

  EXPECT_EQ(ReadAndRelease(files.OpenFile("maps\\arena.txt")), "packed");
  // Starts non-empty so that the empty string checked below proves the failed call cleared the
  // buffer.
  char path[kMaxPathSize] = "x";
  EXPECT_FALSE(files.ResolveLooseFilePath("maps\\arena.txt", path, sizeof(path)));
  EXPECT_STREQ(path, "");
  uint64_t offset = 0;
  EXPECT_NE(FindArchive("maps\\arena.txt", &offset), nullptr);
  EXPECT_GT(offset, 0u);
  // A search that starts at the folder reaches the loose file.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("maps\\arena.txt", loose)), "loose");
}

TEST_F(LookupTest, OpenFileStartsAtTheGivenMount) {
  MakeArchive("old.arch04", {{"a.txt", "old"}});
  MakeArchive("new.arch04", {{"a.txt", "new"}});
  FileMount* old = MountHere("old.arch04");
  FileMount* newer = MountHere("new.arch04");
  EXPECT_EQ(ReadAndRelease(files.OpenFile("a.txt", newer)), "new");
  // Starting at the older mount skips the newer one, although that one comes first in the list.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("a.txt", old)), "old");
  // The manager's own address stands for a pointer that is no mount. The search then begins at the
  // top, as if no start had been given, so a start pointer has to be looked up in the list before
  // it is followed.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("a.txt", reinterpret_cast<FileMount*>(&files))), "new");
}

// Folder lookups ignore case; the listing shows names as they are stored.
TEST_F(LookupTest, FolderNamesMatchIgnoringCase) {
  folder.WriteFile("data/textures/foo.tex", "texels");
  ASSERT_NE(MountHere("data"), nullptr);
  EXPECT_EQ(ReadAndRelease(files.OpenFile("Textures\\Foo.TEX")), "texels");
  EXPECT_EQ(ReadAndRelease(files.OpenFile("/TEXTURES/foo.tex")), "texels");
  EXPECT_TRUE(files.FileExists("textures\\FOO.tex"));
  // The entry's name has the spelling on disk, while its path keeps the folder as the caller wrote
  // it.
  EXPECT_EQ(Entries(files, files.ListDirectory("TEXTURES")), Lines({"foo.tex|TEXTURES\\foo.tex|file"}));
}

TEST_F(LookupTest, ListingIgnoresLeadingAndTrailingSeparators) {
  folder.WriteFile("data/maps/a.txt", "a");
  folder.MakeFolder("data/maps/sub");
  // From "maps\deep\c.txt" the listing of "maps" shows only the folder "deep"; c.txt itself lies
  // one level too far down.
  MakeArchive("game.arch04", {{"maps\\b.txt", "b"}, {"maps\\deep\\c.txt", "c"}});
  ASSERT_NE(MountHere("game.arch04"), nullptr);
  ASSERT_NE(MountHere("data"), nullptr);

  auto sorted = [](Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const Lines expected = {"a.txt|maps\\a.txt|file", "b.txt|maps\\b.txt|file", "deep|maps\\deep|dir",
                          "sub|maps\\sub|dir"};
  for (const char* path : {"maps", "\\maps", "/maps", "maps\\", "maps//", "\\maps\\\\"}) {
    EXPECT_EQ(sorted(Entries(files, files.ListDirectory(path))), expected) << path;
  }
  // A folder that no mount has gives null, not an empty list.
  EXPECT_EQ(files.ListDirectory("nowhere"), nullptr);
}

// A name both mounts hold is listed once, as the first mount has it.
TEST_F(LookupTest, AListingMergesMountsByName) {
  folder.WriteFile("data/shared/Readme.txt", "loose");
  folder.WriteFile("data/shared/loose.txt", "loose");
  MakeArchive("game.arch04", {{"shared\\README.TXT", "packed"}, {"shared\\packed.txt", "packed"}});
  ASSERT_NE(MountHere("data"), nullptr);
  ASSERT_NE(MountHere("game.arch04"), nullptr);
  Lines entries = Entries(files, files.ListDirectory("shared"));
  std::sort(entries.begin(), entries.end());
  // The archive was mounted last and is searched first, so its README.TXT stands for the folder's
  // Readme.txt too. The sort is by character code, which puts capitals before small letters.
  EXPECT_EQ(entries, Lines({"README.TXT|shared\\README.TXT|file", "loose.txt|shared\\loose.txt|file",
                            "packed.txt|shared\\packed.txt|file"}));
}

// Copies of archive members live in the engine's temporary folder and go when the manager is done.
TEST_F(LookupTest, ResolvedArchiveMembersAreTemporaryCopies) {
  folder.WriteFile("data/loose.txt", "loose");
  MakeArchive("game.arch04", {{"movie.bik", "frames"}, {"other.bik", "more"}});
  ASSERT_NE(MountHere("data"), nullptr);
  ASSERT_NE(MountHere("game.arch04"), nullptr);

  char path[kMaxPathSize];
  // Starts true so that the false checked below must have been written by the call.
  bool fromArchive = true;
  EXPECT_TRUE(files.ResolvePath("loose.txt", path, sizeof(path), &fromArchive));
  EXPECT_FALSE(fromArchive);
  EXPECT_EQ(ToNativePath(path), folder.Native("data/loose.txt"));

  char tempFolder[kMaxPathSize];
  ASSERT_TRUE(GetTempFolder(tempFolder, sizeof(tempFolder)));
  char first[kMaxPathSize];
  char second[kMaxPathSize];
  ASSERT_TRUE(files.ResolvePath("movie.bik", first, sizeof(first), &fromArchive));
  EXPECT_TRUE(fromArchive);
  EXPECT_EQ(std::string(first).rfind(tempFolder, 0), 0u) << first;
  // The returned path is a real file that opens without the manager, holding the member's
  // contents.
  EXPECT_EQ(ReadAndRelease(OpenFileStreamIn(first)), "frames");
  ASSERT_TRUE(files.ResolvePath("other.bik", second, sizeof(second), &fromArchive));
  EXPECT_FALSE(files.ResolvePath("missing.bik", path, sizeof(path), &fromArchive));

  // DeleteFile takes the full path of a temporary copy as well as names in the user folder.
  // Deleting one copy leaves the other in place.
  EXPECT_TRUE(files.DeleteFile(first));
  EXPECT_FALSE(IsPlainFile(first));
  EXPECT_TRUE(IsPlainFile(second));
  // Unmounting everything removes the copies still left, but must not touch loose files, whose
  // resolved path is the original itself.
  files.UnmountAll();
  EXPECT_FALSE(IsPlainFile(second));
  EXPECT_TRUE(IsPlainFile(folder.Engine("data/loose.txt").c_str()));
}

}  // namespace
}  // namespace qv::test
