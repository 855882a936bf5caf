// Cloud files: name checks, the quota, and files kept on disk across universes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Writes, reads and lists cloud files through a signed-in client's PlatformRemoteStorage, checking
// the answers for refused names, a full quota and a restart. ReadAll sizes its buffer from
// GetFileSize before it reads, and Write reports whether the storage accepted the data. The first
// two tests set no cloud directory. The disk test fills a folder from one universe, destroys that
// universe, and then builds a second one on the same folder to see what it loads.
std::string ReadAll(PlatformRemoteStorage& storage, const char* name) {
  std::string out(static_cast<size_t>(storage.GetFileSize(name)), '\0');
  const int32_t read = storage.FileRead(name, out.data(), static_cast<int32_t>(out.size()));
  // Keeps only the bytes that were read, so a short read cannot pass off the zero filling as file
  // content.
  out.resize(static_cast<size_t>(read));
  return out;
}

// Passes the length explicitly, so the data may contain zero bytes.
bool Write(PlatformRemoteStorage& storage, const char* name, const std::string& data) {
  return storage.FileWrite(name, data.data(), static_cast<int32_t>(data.size()));
}

TEST(CloudTest, BadNamesAreRefusedAndGoodOnesKept) {
  LocalUniverse universe;
  LocalClient client(universe, universe.CreateUser("Ann"));
  ASSERT_TRUE(client.Init());
  PlatformRemoteStorage& storage = *client.RemoteStorage();

  // 259 bytes is the longest name accepted and 260 the first refused, so the pair pins the limit
  // from both sides.
  const std::string longest(259, 'n');
  const std::string tooLong(260, 'n');
  // Covers an empty name, one too long, a ".." part between either kind of slash, a leading slash,
  // a colon, and control bytes including 0x7f.
  const char* bad[] = {"",     tooLong.c_str(), "..",     "../up",  "a/../b", "a\\..\\b", "x/..",
                       "/abs", "\\abs",         "c:save", "a\x01z", "tab\tx", "del\x7f",  "nl\n"};
  for (const char* name : bad) {
    EXPECT_FALSE(Write(storage, name, "data")) << "[" << name << "]";
    EXPECT_EQ(storage.GetFileSize(name), 0) << name;
    // Filled beforehand to show that a refused read leaves the caller's buffer alone.
    char buffer[8] = "keep";
    EXPECT_EQ(storage.FileRead(name, buffer, sizeof(buffer)), 0) << name;
    EXPECT_STREQ(buffer, "keep");
  }
  EXPECT_FALSE(Write(storage, nullptr, "data"));
  EXPECT_EQ(storage.GetFileCount(), 0);

  // Dots are refused only when a whole part is exactly "..", so "..hidden", "a..b" and "a/.../b"
  // pass, as do bytes above 0x7f.
  const char* good[] = {"save.dat", "dir/file", "dir\\file",    "..hidden",
                        "a..b",     "a/.../b",  "\xC3\xBC.txt", longest.c_str()};
  for (const char* name : good) {
    EXPECT_TRUE(Write(storage, name, std::string("of ") + name)) << name;
    EXPECT_EQ(ReadAll(storage, name), std::string("of ") + name);
  }
  // A full count also shows that dir/file and dir\file are two separate files.
  EXPECT_EQ(storage.GetFileCount(), static_cast<int32_t>(std::size(good)));
  char name[8];
  int32_t size = 0;
  EXPECT_FALSE(storage.GetFileNameAndSize(-1, name, sizeof(name), &size));
  EXPECT_FALSE(storage.GetFileNameAndSize(storage.GetFileCount(), name, sizeof(name), &size));
  ASSERT_TRUE(storage.GetFileNameAndSize(0, name, sizeof(name), &size));  // name order: "..hidden" first
  // The 8-byte buffer takes seven characters and the terminator; a longer name is cut, and the
  // call still succeeds.
  EXPECT_STREQ(name, "..hidde");
  // The data is "of ..hidden", 3 + 8 = 11 bytes; the cut name does not affect it.
  EXPECT_EQ(size, 11);

  // Files belong to their user.
  LocalClient other(universe, universe.CreateUser("Bob"));
  ASSERT_TRUE(other.Init());
  EXPECT_EQ(other.RemoteStorage()->GetFileCount(), 0);
  EXPECT_EQ(other.RemoteStorage()->GetFileSize("save.dat"), 0);
}

TEST(CloudTest, AWritePastTheQuotaFailsAndKeepsTheOldFile) {
  LocalUniverseConfig config;
  config.cloudQuotaBytes = 100;
  LocalUniverse universe(config);
  LocalClient client(universe, universe.CreateUser("Ann"));
  ASSERT_TRUE(client.Init());
  PlatformRemoteStorage& storage = *client.RemoteStorage();

  ASSERT_TRUE(Write(storage, "a", std::string(60, 'a')));
  // 60 + 41 = 101, one byte over the quota of 100.
  EXPECT_FALSE(Write(storage, "b", std::string(41, 'b')));
  EXPECT_EQ(storage.GetFileSize("b"), 0);
  EXPECT_TRUE(Write(storage, "b", std::string(40, 'b')));   // exactly the quota
  // The old 60 bytes of "a" are not counted as well: 61 + 40 = 101 is still one too many.
  EXPECT_FALSE(Write(storage, "a", std::string(61, 'A')));  // replacing counts the new size
  EXPECT_EQ(ReadAll(storage, "a"), std::string(60, 'a'));
  EXPECT_TRUE(Write(storage, "a", std::string(10, 'A')));  // smaller replacement frees room
  // After the shrink 10 + 40 = 50 bytes are in use, so 50 more fit exactly.
  EXPECT_TRUE(Write(storage, "c", std::string(50, 'c')));
  EXPECT_FALSE(storage.FileWrite("d", nullptr, 5));
  EXPECT_FALSE(storage.FileWrite("d", "x", -1));
}

class CloudDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal clears what
    // an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("qv-cloud-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CloudDiskTest, FilesSurviveIntoTheNextUniverseUnderEncodedNames) {
  LocalUniverseConfig config;
  config.cloudDirectory = dir_.string();
  // 200 + 1 + 58 = 259 bytes, the longest name allowed, so its encoded form must also fit on disk.
  const std::string longName = std::string(200, 'x') + "/" + std::string(58, 'y');
  {
    // The inner scope ends this universe before the second one opens the same folder.
    LocalUniverse universe(config);
    LocalClient client(universe, universe.CreateUser("Ann"));
    ASSERT_TRUE(client.Init());
    // The explicit length of 7 keeps the zero byte and what follows it.
    ASSERT_TRUE(Write(*client.RemoteStorage(), "saves/slot1.sav", std::string("one\0two", 7)));
    ASSERT_TRUE(Write(*client.RemoteStorage(), longName.c_str(), "long"));
    ASSERT_TRUE(Write(*client.RemoteStorage(), "empty", ""));
    ASSERT_TRUE(Write(*client.RemoteStorage(), "saves/slot1.sav", "replaced"));
  }
  // No path on disk is made of a cloud name.
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    const std::string path = entry.path().string();
    EXPECT_EQ(path.find("slot1"), std::string::npos) << path;
    EXPECT_EQ(path.find("saves"), std::string::npos) << path;
    EXPECT_EQ(path.find("xxxx"), std::string::npos) << path;
  }
  // Junk beside the files is skipped and reported, not loaded.
  fs::create_directories(dir_ / "not-a-user");
  for (const auto& folder : fs::directory_iterator(dir_)) {
    if (folder.path().filename() == "not-a-user") continue;
    std::ofstream(folder.path() / "0000") << "\x05\x00../xx";
  }

  LocalUniverse again(config);
  // One problem is the stray folder, the other the junk file in the folder of Ann, the only user.
  EXPECT_EQ(again.StartProblems().size(), 2u);
  LocalClient client(again, again.CreateUser("Ann"));
  ASSERT_TRUE(client.Init());
  PlatformRemoteStorage& storage = *client.RemoteStorage();
  // Four writes used three names, as the second write to saves/slot1.sav replaced the first.
  EXPECT_EQ(storage.GetFileCount(), 3);
  EXPECT_EQ(ReadAll(storage, "saves/slot1.sav"), "replaced");
  EXPECT_EQ(ReadAll(storage, longName.c_str()), "long");
  // A missing file also reports 0, so the listing below is what proves that this one exists.
  EXPECT_EQ(storage.GetFileSize("empty"), 0);
  char name[8];
  // Starts at -1 so that the 0 checked below must come from the call.
  int32_t size = -1;
  ASSERT_TRUE(storage.GetFileNameAndSize(0, name, sizeof(name), &size));
  EXPECT_STREQ(name, "empty");
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace qv
