// Storage requests against a temporary user folder through the file manager: the operation
// table, the cloud listing, hostile names and writes that fail.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/resource/files/FileMgr.h"
#include "engine/resource/storage/StorageOperations.h"
#include "tests/resource/storage/StorageTestSupport.h"

namespace qv::test {
namespace {

// Runs storage requests end to end: a test submits one to the request list, Run calls Update until
// the result is back, and the test compares that result with what lies on disk or in a fake cloud.
// The user folder is redirected into a temporary one. That redirection and the cloud provider are
// set outside the fixture, so the destructor shuts the list down first and then resets both.
class StorageOperationsTest : public testing::Test {
 protected:
  StorageOperationsTest() {
    SetUserDirectoryOverride(folder.Engine("user").c_str());
    mgr.SetOperations(MakeFileStorageOperations(files));
  }
  ~StorageOperationsTest() override {
    mgr.Shutdown();
    SetUserDirectoryOverride("");
    SetCloudStorageProvider(nullptr);
  }

  // Waits on the calling thread. A request that never finishes records a test failure and comes
  // back still pending. The id stays known afterwards, so the caller frees it with FreeRequest
  // once it has read the data.
  StorageRequestResult Run(uint32_t id) {
    StorageRequestResult out;
    RunUntilDone(mgr, id, out);
    return out;
  }

  TempTestFolder folder;
  CFileMgr files;
  StorageRequestListMgr mgr;
};

// The steps share one file and depend on their order: the first write creates it, the reads and
// the first listing need it, and the steps after the delete rely on its absence.
TEST_F(StorageOperationsTest, OperationTableOnTheUserFolder) {
  const StorageDescriptor profile = Descriptor("Profile", "sample.profile");
  const std::string ten = "0123456789";
  // A write appends four zero bytes, so ten bytes submitted become fourteen on disk. That is why a
  // read of 15 fails while a read of size 0 returns 14.
  const std::string stored = ten + std::string(4, '\0');
  enum Kind { kWrite, kRead, kEnumerate, kDelete };
  const struct {
    const char* what;
    Kind kind;
    uint32_t size;  // read: requested size
    int32_t result;
    std::string bytes;  // read: what comes back
    bool fileAfter;
  } steps[] = {
      {"write 10 bytes: the file holds them and four zero bytes", kWrite, 0, kStorageSucceeded, "", true},
      {"read with size 0 gives the whole file", kRead, 0, kStorageSucceeded, stored, true},
      {"read of a part", kRead, 4, kStorageSucceeded, "0123", true},
      {"read larger than the file fails", kRead, 15, kStorageFailed, "", true},
      {"read beyond the cap is refused", kRead, kStorageMaxReadBytes + 1, kStorageFailed, "", true},
      {"enumerate lists the file", kEnumerate, 0, kStorageSucceeded, "", true},
      {"delete removes it", kDelete, 0, kStorageSucceeded, "", false},
      {"delete of a missing file fails", kDelete, 0, kStorageFailed, "", false},
      {"read of a missing file fails", kRead, 0, kStorageFailed, "", false},
      {"enumerate of an empty folder lists nothing", kEnumerate, 0, kStorageSucceeded, "", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    uint32_t id = 0;
    switch (step.kind) {
      case kWrite: id = mgr.SubmitWrite(ten.data(), 10, "n", profile); break;
      case kRead: id = mgr.SubmitRead("n", profile, step.size); break;
      case kEnumerate: id = mgr.SubmitEnumerate("", Descriptor("Profile\\", "")); break;
      case kDelete: id = mgr.SubmitDelete("n", profile); break;
    }
    const StorageRequestResult out = Run(id);
    EXPECT_EQ(out.result, step.result);
    EXPECT_EQ(std::memcmp(out.descriptor.texts[0], "kept as given", 14), 0);
    if (step.kind == kWrite) {
      EXPECT_EQ(out.data, nullptr);  // freed on the worker; never handed back
      EXPECT_EQ(out.length, 14u);
    }
    if (step.kind == kRead && step.result == kStorageSucceeded) {
      ASSERT_NE(out.data, nullptr);
      // Built with the length, because the stored bytes end in zeros that a plain C string would
      // drop.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), out.length), step.bytes);
    }
    if (step.kind == kEnumerate) {
      ASSERT_EQ(out.entries.size(), step.fileAfter ? 1u : 0u);
      if (step.fileAfter) {
        EXPECT_EQ(out.entries[0].size, -1);
        EXPECT_STREQ(out.entries[0].name, "sample.profile");
      }
    }
    EXPECT_EQ(folder.Exists("user/Profile/sample.profile"), step.fileAfter);
    if (step.fileAfter) {
      EXPECT_EQ(folder.ReadFile("user/Profile/sample.profile"), stored);
    }
    mgr.FreeRequest(id);
  }
  EXPECT_FALSE(mgr.IsBusy());
}

TEST_F(StorageOperationsTest, CloudListingGivesUpperCaseNamesAfterTheFilter) {
  FakeListingCloud cloud;
  cloud.files = {{"Profile/sample.profile", "12345"}, {"profile\\Other.dat", "xy"}, {"Saves\\slot1", "z"}};
  SetCloudStorageProvider(&cloud);
  const struct {
    const char* folder;
    const char* filter;
    std::vector<std::pair<int64_t, std::string>> entries;
  } cases[] = {
      {"Profile\\", "", {{5, "SAMPLE.PROFILE"}, {2, "OTHER.DAT"}}},
      {"PROFILE\\", "s", {{5, "AMPLE.PROFILE"}}},
      {"Nothing\\", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + c.filter);
    const StorageRequestResult out = Run(mgr.SubmitEnumerate(c.filter, Descriptor(c.folder, "")));
    EXPECT_EQ(out.result, kStorageSucceeded);
    std::vector<std::pair<int64_t, std::string>> got;
    for (const StorageEnumEntry& e : out.entries) got.emplace_back(e.size, e.name);
    std::sort(got.begin(), got.end());
    auto expected = c.entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  // Writes and reads go to the cloud too while it is there.
  const StorageRequestResult written = Run(mgr.SubmitWrite("abc", 3, "n", Descriptor("Profile", "new.dat")));
  EXPECT_EQ(written.result, kStorageSucceeded);
  // Three bytes and four zeros; without the explicit 7 the expected string would stop at abc. The
  // cloud name is folder and file joined by a backslash.
  EXPECT_EQ(cloud.files["Profile\\new.dat"], std::string("abc\0\0\0\0", 7));
  EXPECT_FALSE(folder.Exists("user/Profile/new.dat"));
}

TEST_F(StorageOperationsTest, HostileNamesAreRefusedByEveryRequest) {
  folder.WriteFile("outside.txt", "keep");
  folder.WriteFile("user/inside.txt", "keep");
  // Names a file that exists, so a write or delete that got through would show in the checks at
  // the end. The string must outlive the table, which keeps only its pointer.
  const std::string absolute = folder.Engine("outside.txt");
  const struct {
    const char* what;
    const char* folderName;
    const char* fileName;
    const char* filter;
  } cases[] = {
      {"parent in the file name", "", "..\\outside.txt", ""},
      {"parent in the folder", "..", "outside.txt", ""},
      {"parent behind a folder", "Profile\\..\\..", "outside.txt", ""},
      {"absolute file name", "", absolute.c_str(), ""},
      {"absolute folder", "/tmp", "outside.txt", ""},
      {"drive prefix", "C:", "outside.txt", ""},
      {"parent in the enumerate filter", "", "inside.txt", "..\\"},
      {"absolute enumerate filter", "", "inside.txt", "\\etc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StorageDescriptor d = Descriptor(c.folderName, c.fileName);
    const bool filterOnly = c.filter[0] != '\0';
    if (!filterOnly) {
      EXPECT_EQ(Run(mgr.SubmitWrite("bad", 3, "n", d)).result, kStorageFailed);
      EXPECT_EQ(Run(mgr.SubmitRead("n", d, 0)).result, kStorageFailed);
      EXPECT_EQ(Run(mgr.SubmitDelete("n", d)).result, kStorageFailed);
    }
    const StorageRequestResult listed = Run(mgr.SubmitEnumerate(c.filter, Descriptor(c.folderName, "")));
    // The || binds tighter than the ?:, so a filter or a folder in the row means failure. With
    // ..\outside.txt as the file name both are empty, the listing is never given the bad name, and
    // it succeeds.
    EXPECT_EQ(listed.result, filterOnly || c.folderName[0] != '\0' ? kStorageFailed : kStorageSucceeded);
  }
  EXPECT_EQ(folder.ReadFile("outside.txt"), "keep");
  EXPECT_EQ(folder.ReadFile("user/inside.txt"), "keep");
  EXPECT_FALSE(folder.Exists("user/outside.txt"));
}

TEST_F(StorageOperationsTest, AWriteThatFailsReportsFailure) {
  FakeListingCloud cloud;
  const struct {
    const char* what;
    void (*arrange)(TempTestFolder& folder, FakeListingCloud& cloud);
  } cases[] = {
      {"the disk is full", [](TempTestFolder& f, FakeListingCloud&) {
         f.MakeFolder("user/Profile");
         // The symlink sits where the write puts its temporary file, and /dev/full answers writes
         // with a no-space error, so the bytes never reach a real file.
         std::filesystem::create_symlink("/dev/full", f.Native("user/Profile/sample.profile.tmp"));
       }},
      {"the file cannot replace what is there (the close fails)", [](TempTestFolder& f, FakeListingCloud&) {
         // A folder with a file in it holds the target's name, so the finished file cannot be
         // moved over it.
         f.WriteFile("user/Profile/sample.profile/blocker", "x");
       }},
      {"the cloud refuses the store", [](TempTestFolder&, FakeListingCloud& c) {
         c.failWrites = true;
         SetCloudStorageProvider(&c);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the symlink or blocker of one cannot cause the failure of the
    // next.
    TempTestFolder scratch;
    SetUserDirectoryOverride(scratch.Engine("user").c_str());
    c.arrange(scratch, cloud);
    const uint32_t id = mgr.SubmitWrite("0123456789", 10, "n", Descriptor("Profile", "sample.profile"));
    const StorageRequestResult out = Run(id);
    EXPECT_EQ(out.result, kStorageFailed);
    EXPECT_EQ(out.data, nullptr);
    mgr.FreeRequest(id);
    SetCloudStorageProvider(nullptr);
  }
}

}  // namespace
}  // namespace qv::test
