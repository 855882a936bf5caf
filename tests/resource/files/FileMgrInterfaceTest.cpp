// "IFileMgr.Default", as the game module reaches it through the registry, serves the process's
// file manager.

#include "engine/core/platform/Platform.h"
#include "engine/resource/files/FileMgrInterface.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

// Reaches the file manager by its interface name and shows that both ways in share one state: a
// folder mounted through GetFileMgr() can be read and listed through the interface, and unmounting
// it there makes the same open fail. Mounts and the user folder override belong to the whole
// process, so the test undoes both.
TEST(FileMgrInterfaceTest, TheRegisteredInterfaceServesTheProcessManager) {
  TInterfaceHolder<IFileMgr> files(kFileMgrInterfaceName);
  ASSERT_TRUE(files);
  EXPECT_STREQ(files->GetClassName(), "CZTFileMgr");

  TempTestFolder folder;
  folder.WriteFile("data/config/game.cfg", "settings");
  ASSERT_NE(GetFileMgr().Mount(folder.Engine("data").c_str()), nullptr);
  EXPECT_EQ(ReadAndRelease(files->OpenFile("config\\game.cfg")), "settings");
  FileListNode* list = files->ListDirectory("config");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "game.cfg");
  files->FreeListing(list);
  GetFileMgr().UnmountAll();
  EXPECT_EQ(files->OpenFile("config\\game.cfg"), nullptr);

  SetUserDirectoryOverride(folder.Engine("user").c_str());
  char path[kMaxPathSize];
  EXPECT_EQ(files->GetUserFilePath("save.sav", path, sizeof(path)), 0);
  EXPECT_EQ(std::string(path), folder.Engine("user") + "\\save.sav");
  // Through the interface 0 means success and 1 refusal, where CFileMgr's own method answers true
  // and false. A refusal also empties the buffer.
  EXPECT_EQ(files->GetUserFilePath("..\\save.sav", path, sizeof(path)), 1);
  EXPECT_STREQ(path, "");
  SetUserDirectoryOverride("");
}

}  // namespace
}  // namespace qv::test
