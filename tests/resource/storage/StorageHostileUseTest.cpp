// Storage requests used the way a careless game module or a hostile player-entered name would:
// ids that are unknown, freed or still running, shutdowns in the middle of work, descriptors
// without terminators, names that are folders or escape the user folder, and reads at the cap or
// of files that no longer hold what was asked for.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/memory/EngineMemory.h"
#include "engine/resource/files/FileMgr.h"
#include "engine/resource/storage/StorageOperations.h"
#include "tests/resource/storage/StorageTestSupport.h"

namespace qv::test {
namespace {

// Operations that hand back a buffer whatever they ran, as a careless operation table would:
// what the list gives back must still follow the contract.
int32_t LeaveABuffer(StorageRequest& request, void*) {
  MemFree(request.data);
  request.data = static_cast<uint8_t*>(MemAlloc(8));
  request.length = 8;
  return kStorageSucceeded;
}

TEST(StorageHostileIds, UnknownFreedAndRunningIdsNeverReachAnotherRequest) {
  StorageRequestListMgr mgr;
  mgr.SetOperations({&LeaveABuffer, &LeaveABuffer, &LeaveABuffer, &LeaveABuffer, nullptr});
  const StorageDescriptor d = Descriptor("Profile", "a");

  // Before anything was submitted: nothing is known and Update has nothing to do.
  EXPECT_FALSE(mgr.Update());
  EXPECT_FALSE(mgr.IsWorkerRunning());
  for (uint32_t unknown : {0u, 1u, 0xffffffffu}) {
    StorageRequestResult out;
    mgr.GetResult(unknown, out);
    EXPECT_EQ(out.result, kStorageFailed);
    mgr.FreeRequest(unknown);
    mgr.SetAutoFree(unknown);
  }
  EXPECT_FALSE(mgr.IsBusy());

  const uint32_t kept = mgr.SubmitRead("kept", d, 0);
  const uint32_t freed = mgr.SubmitRead("freed", d, 0);
  mgr.FreeRequest(freed);  // while queued
  mgr.FreeRequest(freed);  // twice
  mgr.SetAutoFree(freed);
  StorageRequestResult out;
  RunUntilDone(mgr, kept, out);
  EXPECT_EQ(out.result, kStorageSucceeded);
  mgr.GetResult(freed, out);
  EXPECT_EQ(out.result, kStorageFailed);
  RunUntilIdle(mgr);
  mgr.FreeRequest(kept);
  EXPECT_FALSE(mgr.IsBusy());
  mgr.Shutdown();
}

TEST(StorageHostileIds, AWriteResultNeverCarriesABuffer) {
  StorageRequestListMgr mgr;
  mgr.SetOperations({&LeaveABuffer, &LeaveABuffer, &LeaveABuffer, &LeaveABuffer, nullptr});
  const uint32_t id = mgr.SubmitWrite("abc", 3, "a", Descriptor("Profile", "a"));
  StorageRequestResult out;
  RunUntilDone(mgr, id, out);
  EXPECT_EQ(out.result, kStorageSucceeded);
  EXPECT_EQ(out.data, nullptr);
  mgr.FreeRequest(id);
  mgr.Shutdown();
}

class StorageHostileFiles : public testing::Test {
 protected:
  StorageHostileFiles() {
    SetUserDirectoryOverride(folder.Engine("user").c_str());
    folder.WriteFile("outside.txt", "keep");
    folder.WriteFile("user/Profile/sample.profile", "0123456789");
    mgr.SetOperations(MakeFileStorageOperations(files));
  }
  ~StorageHostileFiles() override {
    mgr.Shutdown();
    SetUserDirectoryOverride("");
  }

  StorageRequestResult Run(uint32_t id) {
    StorageRequestResult out;
    RunUntilDone(mgr, id, out);
    return out;
  }

  TempTestFolder folder;
  CFileMgr files;
  StorageRequestListMgr mgr;
};

TEST_F(StorageHostileFiles, DescriptorsWithoutTerminatorsStayInsideTheirFields) {
  StorageDescriptor d;
  std::memset(&d, 'a', sizeof(d));  // no terminator anywhere, texts included
  // The folder is cut at its last byte; with the file name that is too long for a path, so the
  // file requests fail and the listing finds nothing, without reading past either field.
  const StorageRequestResult written = Run(mgr.SubmitWrite("x", 1, "n", d));
  EXPECT_EQ(written.result, kStorageFailed);
  EXPECT_EQ(std::memcmp(written.descriptor.texts, d.texts, sizeof(d.texts)), 0);
  EXPECT_EQ(std::string(written.descriptor.folder), std::string(kStorageNameSize - 1, 'a'));
  EXPECT_EQ(Run(mgr.SubmitRead("n", d, 0)).result, kStorageFailed);
  EXPECT_EQ(Run(mgr.SubmitDelete("n", d)).result, kStorageFailed);
  const StorageRequestResult listed = Run(mgr.SubmitEnumerate("", d));
  EXPECT_EQ(listed.result, kStorageSucceeded);
  EXPECT_TRUE(listed.entries.empty());
  // An unterminated file name under a short folder still stays within its field.
  std::memset(d.folder, 0, sizeof(d.folder));
  std::memcpy(d.folder, "P", 1);
  std::memset(d.fileName, 'b', sizeof(d.fileName));
  EXPECT_EQ(Run(mgr.SubmitWrite("x", 1, "n", d)).result, kStorageFailed);
}

TEST_F(StorageHostileFiles, EscapingNamesAreRefusedWhateverTheSeparators) {
  const struct {
    const char* what;
    const char* folderName;
    const char* fileName;
  } cases[] = {
      {"slash and backslash mixed", "Profile/..\\..", "outside.txt"},
      {"dot folders then the parent", ".\\./..", "outside.txt"},
      {"parent at the end of the file name", "Profile", "x/../../.."},
      {"network path", "\\\\host\\share", "outside.txt"},
      {"slash then backslash", "/\\tmp", "outside.txt"},
      {"drive-relative", "c:outside", "x"},
      {"device name prefix", "", "\\\\?\\C:\\outside.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StorageDescriptor d = Descriptor(c.folderName, c.fileName);
    EXPECT_EQ(Run(mgr.SubmitWrite("bad", 3, "n", d)).result, kStorageFailed);
    EXPECT_EQ(Run(mgr.SubmitRead("n", d, 0)).result, kStorageFailed);
    EXPECT_EQ(Run(mgr.SubmitDelete("n", d)).result, kStorageFailed);
  }
  // Folder and filter are joined without a separator: the pieces must not make a parent together.
  const struct {
    const char* folderName;
    const char* filter;
  } filters[] = {{"Profile\\.", "."}, {".", "."}, {"Profile\\.", ".\\"}, {"Profile", "\\..\\.."}, {"", "/etc"}};
  for (const auto& f : filters) {
    SCOPED_TRACE(std::string(f.folderName) + " + " + f.filter);
    EXPECT_EQ(Run(mgr.SubmitEnumerate(f.filter, Descriptor(f.folderName, ""))).result, kStorageFailed);
  }
  EXPECT_EQ(folder.ReadFile("outside.txt"), "keep");
  EXPECT_EQ(folder.ReadFile("user/Profile/sample.profile"), "0123456789");
}

TEST_F(StorageHostileFiles, NamesThatAreFoldersFailAndLeaveTheFolder) {
  folder.WriteFile("user/Profile/Slot/inner", "x");
  const StorageDescriptor slot = Descriptor("Profile", "Slot");
  const StorageRequestResult read = Run(mgr.SubmitRead("n", slot, 0));
  EXPECT_EQ(read.result, kStorageFailed);
  EXPECT_EQ(read.data, nullptr);
  EXPECT_EQ(Run(mgr.SubmitWrite("abc", 3, "n", slot)).result, kStorageFailed);
  EXPECT_EQ(Run(mgr.SubmitDelete("n", slot)).result, kStorageFailed);
  EXPECT_EQ(Run(mgr.SubmitDelete("n", Descriptor("Profile", "Slot\\"))).result, kStorageFailed);
  EXPECT_EQ(folder.ReadFile("user/Profile/Slot/inner"), "x");
}

TEST_F(StorageHostileFiles, AReadThatFindsTooFewBytesHandsNoBufferBack) {
  // What a file that shrank between its size and its read looks like: fewer bytes than asked for.
  for (uint32_t asked : {11u, 1000u, kStorageMaxReadBytes}) {
    SCOPED_TRACE(asked);
    const uint32_t id = mgr.SubmitRead("n", Descriptor("Profile", "sample.profile"), asked);
    const StorageRequestResult out = Run(id);
    EXPECT_EQ(out.result, kStorageFailed);
    EXPECT_EQ(out.data, nullptr);
    mgr.FreeRequest(id);
  }
}

TEST_F(StorageHostileFiles, ReadsUpToTheCapAndNoFurther) {
  folder.MakeFolder("user/Big");
  const struct {
    const char* what;
    uint64_t fileSize;
    uint32_t asked;
    int32_t result;
  } cases[] = {
      {"the whole file of exactly the cap", kStorageMaxReadBytes, 0, kStorageSucceeded},
      {"exactly the cap asked for", kStorageMaxReadBytes, kStorageMaxReadBytes, kStorageSucceeded},
      {"the whole file of one byte more", uint64_t{kStorageMaxReadBytes} + 1, 0, kStorageFailed},
      {"the whole file beyond 4 GB", (uint64_t{1} << 32) + 5, 0, kStorageFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sparse: no disk space spent on the zeros.
    folder.WriteFile("user/Big/file", "");
    ASSERT_EQ(truncate(folder.Native("user/Big/file").c_str(), static_cast<off_t>(c.fileSize)), 0);
    const uint32_t id = mgr.SubmitRead("n", Descriptor("Big", "file"), c.asked);
    const StorageRequestResult out = Run(id);
    EXPECT_EQ(out.result, c.result);
    if (c.result == kStorageSucceeded) {
      ASSERT_NE(out.data, nullptr);
      EXPECT_EQ(out.length, kStorageMaxReadBytes);
      EXPECT_EQ(out.data[kStorageMaxReadBytes - 1], 0);
    } else {
      EXPECT_EQ(out.data, nullptr);
    }
    mgr.FreeRequest(id);
  }
}

TEST_F(StorageHostileFiles, ShutdownWithWorkRunningAndQueuedThenSubmitAgain) {
  std::vector<uint8_t> big(8 << 20, 3);
  for (int i = 0; i < 3; ++i) {
    mgr.SubmitWrite(big.data(), static_cast<uint32_t>(big.size()), "n", Descriptor("Profile", "big"));
  }
  mgr.Update();  // the first one runs
  mgr.Shutdown();
  EXPECT_FALSE(mgr.IsBusy());
  EXPECT_FALSE(mgr.IsWorkerRunning());
  mgr.Shutdown();  // twice is harmless
  const StorageRequestResult read = Run(mgr.SubmitRead("n", Descriptor("Profile", "sample.profile"), 0));
  EXPECT_EQ(read.result, kStorageSucceeded);
  EXPECT_EQ(read.length, 10u);
}

}  // namespace
}  // namespace qv::test
