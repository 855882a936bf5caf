// The loader of the user folder's content location: the changes it reports against the known
// packages, what counts as a package, and the scan kinds it refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/platform/Platform.h"
#include "engine/online/content/LocalContentLoader.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {
namespace {

// The folder holds two package files with differently cased endings, plus a text file and a folder
// named like a package, neither of which may be reported.
class LocalContentLoaderTest : public ::testing::Test {
 protected:
  LocalContentLoaderTest() {
    folder.MakeFolder("content");
    for (const char* name : {"b_new.Arch04", "A_kept.ARCH04", "notes.txt"}) folder.WriteFile("content/" + std::string(name), "x");
    folder.MakeFolder("content/folder.Arch04");
  }

  // A package as this loader made it.
  std::unique_ptr<CContentPackage> Known(const std::string& identity) {
    // Sets the identity alone, which callers pass in lower case. The test keeps ownership and
    // lends the scan a raw pointer, so the package must outlive the use of the result.
    auto package = std::make_unique<CContentPackage>();
    package->identity.assign(identity.begin(), identity.end());
    return package;
  }

  TempTestFolder folder;
  // Declared after folder because its initializer uses it.
  CLocalContentLoader loader{folder.Engine("content")};
};

TEST_F(LocalContentLoaderTest, ReportsRemovedFoundAgainAndNewPackagesAgainstTheKnownOnes) {
  auto kept = Known("a_kept.arch04");
  auto gone = Known("gone.arch04");
  // The known a_kept.arch04 has to match A_kept.ARCH04 on disk, so case does not count. The
  // changes are expected in the order removed, found again, new.
  ASSERT_TRUE(loader.RequestScan(2, 7, {gone.get(), kept.get()}));
  ContentScanResultPtr result = loader.TakeResult(false);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(loader.TakeResult(true), nullptr);  // handed over once
  EXPECT_EQ(result->kind, 2u);
  EXPECT_EQ(result->flag, 7);
  EXPECT_EQ(result->error, 0u);
  ASSERT_EQ(result->changes.size(), 3u);
  EXPECT_EQ(result->changes[0].kind, kContentChangeRemoved);
  EXPECT_EQ(result->changes[0].package, gone.get());
  EXPECT_EQ(result->changes[1].kind, kContentChangeFoundAgain);
  EXPECT_EQ(result->changes[1].package, kept.get());
  EXPECT_EQ(result->changes[2].kind, kContentChangeAdded);
  const CContentPackage& added = *result->changes[2].package;
  EXPECT_EQ(added.folder, folder.Engine("content") + "\\");
  EXPECT_EQ(added.fileName, "b_new.Arch04");
  // The identity is the lower-case form of the name, while fileName above keeps the spelling on
  // disk.
  EXPECT_EQ(std::string(added.identity.begin(), added.identity.end()), "b_new.arch04");
  EXPECT_TRUE(added.changed);
  EXPECT_FALSE(added.needsNoMount);
  EXPECT_EQ(added.mount, nullptr);
}

TEST_F(LocalContentLoaderTest, OtherKindsAndMissingFoldersFindNothing) {
  auto known = Known("a_kept.arch04");
  struct Case {
    const char* name;
    uint32_t kind;
    bool missingFolder;
    uint32_t error;
    size_t changes;
  };
  // The refused kinds give error 1 and no changes, so the known package is not mistaken for a
  // removed one. A missing folder is no error and counts as empty.
  for (const Case& c : {Case{"kind 0", 0, false, 1, 0}, Case{"kind 4", 4, false, 1, 0},
                        Case{"missing folder", 1, true, 0, 1}}) {
    SCOPED_TRACE(c.name);
    CLocalContentLoader scanner(c.missingFolder ? folder.Engine("nowhere") : folder.Engine("content"));
    ASSERT_TRUE(scanner.RequestScan(c.kind, 0, {known.get()}));
    ContentScanResultPtr result = scanner.TakeResult(true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->error, c.error);
    EXPECT_EQ(result->changes.size(), c.changes);  // a missing folder: the known package is gone
  }
}

TEST_F(LocalContentLoaderTest, ANewRequestDropsAnUntakenResult) {
  ASSERT_TRUE(loader.RequestScan(1, 0, {}));
  // Kind 4 is refused, yet it still leaves a result, which takes the place of the kind 1 result
  // nobody took.
  ASSERT_TRUE(loader.RequestScan(4, 0, {}));
  ContentScanResultPtr result = loader.Cancel();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->kind, 4u);
  EXPECT_EQ(loader.Cancel(), nullptr);
  std::vector<ContentChange> changes;
  EXPECT_FALSE(loader.ScanNow({kContentChangeRescan, nullptr, 0}, changes));
  EXPECT_TRUE(changes.empty());
}

TEST_F(LocalContentLoaderTest, ArchivesDifferingOnlyInCaseAreOnePackageThatGoesWithItsOwnFile) {
  // Needs a file system that tells case apart; otherwise both writes hit one file and nothing is
  // left after the removal below.
  folder.WriteFile("content/Dup.Arch04", "x");
  folder.WriteFile("content/dup.arch04", "x");
  InvalidatePathCache();
  auto countAdded = [](const ContentScanResult& result, const char* identity) {
    size_t count = 0;
    for (const ContentChange& change : result.changes) {
      // The kind is tested first, so the package is read only for added changes; each match adds 1
      // to the count.
      count += change.kind == kContentChangeAdded &&
               std::string(change.package->identity.begin(), change.package->identity.end()) == identity;
    }
    return count;
  };
  ASSERT_TRUE(loader.RequestScan(1, 0, {}));
  ContentScanResultPtr first = loader.TakeResult(false);
  ASSERT_EQ(countAdded(*first, "dup.arch04"), 1u);
  std::unique_ptr<CContentPackage> listed;
  for (size_t i = 0; i < first->changes.size(); ++i) {
    if (first->changes[i].kind == kContentChangeAdded && first->changes[i].package->fileName == "Dup.Arch04") {
      // Ownership passes from the result to listed, which keeps the package alive as the known one
      // for the second scan.
      listed.reset(first->ClaimPackage(i));
    }
  }
  ASSERT_NE(listed, nullptr);  // a fixed order: upper case first

  // Its own file goes; the other stays: the listed package is removed, the other one comes as new.
  std::filesystem::remove(folder.Native("content/Dup.Arch04"));
  InvalidatePathCache();
  ASSERT_TRUE(loader.RequestScan(1, 0, {listed.get()}));
  ContentScanResultPtr second = loader.TakeResult(false);
  bool removed = false;
  for (const ContentChange& change : second->changes) {
    removed |= change.kind == kContentChangeRemoved && change.package == listed.get();
    // The remaining file has the same identity, dup.arch04, so matching by identity alone would
    // report the listed package as found again although its own Dup.Arch04 is gone.
    EXPECT_FALSE(change.kind == kContentChangeFoundAgain && change.package == listed.get());
  }
  EXPECT_TRUE(removed);
  EXPECT_EQ(countAdded(*second, "dup.arch04"), 1u);
}

}  // namespace
}  // namespace qv::test
