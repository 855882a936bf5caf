// User files: the user folder, the cloud files before it, and atomic writes.

#include <cstring>
#include <map>

#include "engine/core/platform/Platform.h"
#include "engine/online/cloud/CloudStorage.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

// Replaces the cloud with a map in memory and points the user folder into the test folder, then
// writes, reads and deletes user files through the manager. With a provider set, writes and reads
// try the cloud first unless the caller passes noCloud, and a read falls back to the folder when
// the cloud lacks the file. Provider and user folder are process-wide settings, set by the fixture
// or its tests and cleared in its destructor.
class FakeCloud final : public ICloudStorageProvider {
 public:
  int64_t GetFileSize(const char* name) override {
    // An absent file reports size 0, the same as an empty one.
    auto it = files.find(name);
    return it == files.end() ? 0 : static_cast<int64_t>(it->second.size());
  }
  int64_t ReadFile(const char* name, void* buffer, uint32_t size) override {
    // at() throws for an unknown name, so a caller has to ask for the size first.
    const std::string& file = files.at(name);
    const size_t count = std::min<size_t>(size, file.size());
    std::memcpy(buffer, file.data(), count);
    return static_cast<int64_t>(count);
  }
  bool WriteFile(const char* name, const void* data, uint32_t size) override {
    files[name] = std::string(static_cast<const char*>(data), size);
    return true;
  }
  std::map<std::string, std::string> files;
};

class UserFilesTest : public FilesTest {
 protected:
  UserFilesTest() { SetUserDirectoryOverride(folder.Engine("user").c_str()); }
  ~UserFilesTest() override {
    SetUserDirectoryOverride("");
    // The provider is a member of this fixture; left registered, its pointer would outlive it.
    SetCloudStorageProvider(nullptr);
  }

  bool Write(const char* name, const std::string& contents, bool noCloud) {
    IStreamOut* out = files.OpenUserFileWrite(name, noCloud);
    if (out == nullptr) return false;
    const bool written = out->Write(contents.data(), contents.size()) == 0;
    // Releasing the stream is what puts the finished file in place, so it must come before any
    // read. The result covers only the Write call.
    out->Release();
    return written;
  }
  std::string Read(const char* name, bool noCloud) { return ReadAndRelease(files.OpenUserFileRead(name, noCloud)); }

  FakeCloud cloud;
};

TEST_F(UserFilesTest, RoundTripsGoToTheCloudFirstUnlessAskedNotTo) {
  const struct {
    const char* what;
    bool cloudOn;
    bool writeNoCloud;
    const char* inCloud;  // null: not there
    const char* onDisk;   // null: not there
  } cases[] = {
      {"no cloud on this machine", false, false, nullptr, "saved"},
      {"the cloud takes it", true, false, "saved", nullptr},
      {"no-cloud writes to the user folder", true, true, nullptr, "saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case must start with neither copy present, or a file left by the case before could
    // satisfy the reads.
    cloud.files.clear();
    std::filesystem::remove_all(folder.Native("user"));
    InvalidatePathCache();
    SetCloudStorageProvider(c.cloudOn ? &cloud : nullptr);

    ASSERT_TRUE(Write("\\profiles\\player.cfg", "saved", c.writeNoCloud));
    // The name was written with a leading separator, but the cloud knows it without one.
    const auto inCloud = cloud.files.find("profiles\\player.cfg");
    EXPECT_EQ(inCloud != cloud.files.end() ? inCloud->second : "<none>", c.inCloud ? c.inCloud : "<none>");
    EXPECT_EQ(folder.Exists("user/profiles/player.cfg"), c.onDisk != nullptr);
    // Reading finds it wherever it went: a cloud without the file falls back to the folder.
    EXPECT_EQ(Read("profiles\\player.cfg", false), "saved");
    // With noCloud the folder alone is asked, so a file that went only to the cloud is not found.
    EXPECT_EQ(Read("profiles\\player.cfg", true), c.onDisk ? "saved" : "<null>");
  }
}

TEST_F(UserFilesTest, TheCloudCopyWinsUnlessAskedNotTo) {
  SetCloudStorageProvider(&cloud);
  cloud.files["settings.cfg"] = "cloud";
  folder.WriteFile("user/settings.cfg", "disk");
  EXPECT_EQ(Read("settings.cfg", false), "cloud");
  EXPECT_EQ(Read("settings.cfg", true), "disk");
}

// The old file stays whole until the new one is complete, and a failed write keeps it.
TEST_F(UserFilesTest, WrittenFilesReplaceTheOldOnesAtomically) {
  folder.WriteFile("user/settings.cfg", "old settings");
  IStreamOut* out = files.OpenUserFileWrite("settings.cfg", true);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Write("new", 3), 0);
  // The new bytes are not visible under the real name until Release.
  EXPECT_EQ(folder.ReadFile("user/settings.cfg"), "old settings");
  out->Release();
  EXPECT_EQ(folder.ReadFile("user/settings.cfg"), "new");

  out = files.OpenUserFileWrite("settings.cfg", true);
  ASSERT_NE(out, nullptr);
  out->Write("half", 4);
  // Marks the stream as failed, so Release drops the new data: the earlier "new" stays and no .tmp
  // file is left behind.
  out->SetError();
  out->Release();
  EXPECT_EQ(folder.ReadFile("user/settings.cfg"), "new");
  EXPECT_FALSE(folder.Exists("user/settings.cfg.tmp"));
}

TEST_F(UserFilesTest, PathsAndDeletionStayInTheUserFolder) {
  char path[kMaxPathSize];
  EXPECT_TRUE(files.GetUserFilePath("/saves\\slot1.sav", path, sizeof(path)));
  EXPECT_EQ(std::string(path), folder.Engine("user") + "\\saves\\slot1.sav");
  // Eight bytes cannot hold the path. The call fails and empties the buffer instead of returning a
  // shortened path, which could name another file.
  EXPECT_FALSE(files.GetUserFilePath("saves\\slot1.sav", path, 8));
  EXPECT_STREQ(path, "");

  folder.WriteFile("user/saves/slot1.sav", "x");
  // Deletion finds the file whatever the case of the name; the second attempt below fails because
  // the file is gone.
  EXPECT_TRUE(files.DeleteFile("saves\\SLOT1.sav"));
  EXPECT_FALSE(folder.Exists("user/saves/slot1.sav"));
  EXPECT_FALSE(files.DeleteFile("saves\\slot1.sav"));
}

}  // namespace
}  // namespace qv::test
