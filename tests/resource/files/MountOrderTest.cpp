// The order of the mount list: newest first, downloadable-content archives before everything.

#include <unistd.h>

#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

// Mounts archives and folders in various orders and reads the resulting order back, either from
// the mount list or from which archive's x.txt is found first. Each archive holds an x.txt naming
// its source, so the contents tell which mount won. Two of the tests change the process's working
// folder, since Mount without a base length ranks a path by its part below that folder, and they
// put it back afterwards.
class MountOrderTest : public FilesTest {};

TEST_F(MountOrderTest, MountsAreSearchedInOrder) {
  // DLC_3, dlc_2 and dlc_1 are mounted as 2, 3, 1 and come out as 3, 2, 1, so neither mount time
  // nor letter case decides between them. In the prefix case a plain comparison would put Y:
  // before X:; with the prefix skipped, dlc_9 beats dlc_5.
  const struct {
    const char* what;
    Names mounts;  // in mount order; "/" ends a folder
    Names expected;
  } cases[] = {
      {"newest first", {"A.arch04", "B.arch04"}, {"B.arch04", "A.arch04"}},
      {"a DLC archive before both", {"A.arch04", "B.arch04", "DLC.arch04"}, {"DLC.arch04", "B.arch04", "A.arch04"}},
      {"mounted before the others, DLC still first", {"dlc.arch04", "A.arch04"}, {"dlc.arch04", "A.arch04"}},
      {"two DLC archives: the greater name first", {"dlc_2.arch04", "DLC_3.arch04", "dlc_1.arch04"},
       {"DLC_3.arch04", "dlc_2.arch04", "dlc_1.arch04"}},
      {"a drive or device prefix of both is skipped", {"Y:/dlc_5.arch04", "X:/dlc_9.arch04"},
       {"X:/dlc_9.arch04", "Y:/dlc_5.arch04"}},
      {"folders stay where they were mounted", {"A.arch04", "loose/", "B.arch04"},
       {"B.arch04", "loose/", "A.arch04"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one manager, so each has to start from an empty list.
    files.UnmountAll();
    for (const std::string& name : c.mounts) {
      if (name.back() == '/') {
        folder.MakeFolder(name);
      } else {
        MakeArchive(name, {{"x.txt", name}});
      }
      ASSERT_NE(MountHere(name), nullptr) << name;
    }
    EXPECT_EQ(MountedNames(), c.expected);
  }
}

// Only the part of a path below its base counts: the folder an archive was found in may have any
// name.
TEST_F(MountOrderTest, TheBaseFolderNeverPromotesAnArchive) {
  // The folders "adlc" and "work-dlc" carry the marker that would promote these archives if their
  // whole paths counted.
  MakeArchive("adlc/user/Custom/first.arch04", {{"x.txt", "first"}});
  MakeArchive("work-dlc/second.arch04", {{"x.txt", "second"}});
  MakeArchive("third.arch04", {{"x.txt", "third"}});
  const std::string userFolder = folder.Engine("adlc/user") + "\\";
  // The base length covers everything up to and including "user\", so only "Custom\first.arch04"
  // takes part in the ordering.
  ASSERT_NE(files.Mount((userFolder + "Custom\\first.arch04").c_str(), userFolder.size()), nullptr);

  // An absolute path below the working folder drops the working folder.
  char* previous = getcwd(nullptr, 0);
  // Has to happen before the Mount call below, which gets no base length and so depends on the
  // working folder.
  ASSERT_EQ(chdir(folder.Native("work-dlc").c_str()), 0);
  ASSERT_NE(files.Mount(folder.Engine("work-dlc/second.arch04").c_str()), nullptr);
  ASSERT_EQ(chdir(previous), 0);
  free(previous);

  ASSERT_NE(MountHere("third.arch04"), nullptr);
  // Mounted last and found first: had either of the others been taken for DLC, it would be
  // searched before this one.
  EXPECT_EQ(ReadAndRelease(files.OpenFile("x.txt")), "third");
  std::vector<std::string> order;
  for (const MountInfo& mount : files.GetMounts()) order.push_back(mount.path.substr(mount.path.find_last_of("\\/") + 1));
  EXPECT_EQ(order, Names({"third.arch04", "second.arch04", "first.arch04"}));
}

// A path below the working folder orders by the rest of the path as the engine writes it, the same
// whether it was given relative or absolute.
TEST_F(MountOrderTest, AbsoluteAndRelativePathsOrderAlike) {
  MakeArchive("DLC/a.arch04", {{"x.txt", "a"}});
  MakeArchive("DLC/b.arch04", {{"x.txt", "b"}});
  // A guard object, because a failing ASSERT returns from the test at once; the destructor still
  // restores the working folder for the tests that follow.
  struct WorkingFolder {
    explicit WorkingFolder(const std::string& to) : previous(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(to.c_str()), 0); }
    ~WorkingFolder() {
      EXPECT_EQ(chdir(previous), 0);
      free(previous);
    }
    char* previous;
  } working(folder.Native());
  const struct {
    const char* first;
    const char* second;
  } cases[] = {
      {"DLC\\a.arch04", "<absolute>DLC\\b.arch04"},
      {"<absolute>DLC\\a.arch04", "DLC\\b.arch04"},
      {"DLC\\b.arch04", "<absolute>DLC\\a.arch04"},
  };
  const std::string absolute = folder.Engine() + "\\";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ", then " + c.second);
    files.UnmountAll();
    for (std::string path : {std::string(c.first), std::string(c.second)}) {
      // The marker is 10 characters long; the test folder's path is known only at run time and
      // takes its place here.
      if (path.rfind("<absolute>", 0) == 0) path = absolute + path.substr(10);
      ASSERT_NE(files.Mount(path.c_str()), nullptr) << path;
    }
    // In the last case b is mounted first and a second, and b still wins, so the names decide and
    // not the mount time.
    EXPECT_EQ(ReadAndRelease(files.OpenFile("x.txt")), "b") << "the greater name first";
  }
}

TEST_F(MountOrderTest, UnmountRemovesOnlyItsOwnMount) {
  MakeArchive("A.arch04", {{"x.txt", "A"}});
  MakeArchive("B.arch04", {{"x.txt", "B"}});
  FileMount* a = MountHere("A.arch04");
  FileMount* b = MountHere("B.arch04");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(files.Unmount(b));
  // The pointer is stale by now. The second call must report that there is no such mount and leave
  // A in place.
  EXPECT_FALSE(files.Unmount(b));
  EXPECT_EQ(ReadAndRelease(files.OpenFile("x.txt")), "A");
  EXPECT_EQ(MountedNames(), Names({"A.arch04"}));
  EXPECT_TRUE(files.Unmount(a));
  EXPECT_EQ(files.OpenFile("x.txt"), nullptr);
}

TEST_F(MountOrderTest, WhatCannotBeMountedLeavesTheListAsItWas) {
  MakeArchive("good.arch04", {{"x.txt", "good"}});
  folder.WriteFile("bad.arch04", "not an archive");
  ASSERT_NE(MountHere("good.arch04"), nullptr);
  // The file exists but is not an archive, so the mount fails only once its contents are examined.
  EXPECT_EQ(MountHere("bad.arch04"), nullptr);
  EXPECT_EQ(MountHere("missing.arch04"), nullptr);
  EXPECT_EQ(files.Mount(""), nullptr);
  EXPECT_EQ(files.Mount(nullptr), nullptr);
  EXPECT_EQ(MountedNames(), Names({"good.arch04"}));
}

}  // namespace
}  // namespace qv::test
