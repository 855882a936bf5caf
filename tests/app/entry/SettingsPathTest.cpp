// "settings.cfg" is resolved through the file manager's folder mounts; anything else stays as
// given.

#include <gtest/gtest.h>

#include "engine/app/entry/ProgramEntry.h"
#include "engine/core/platform/Platform.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {
namespace {

TEST(SettingsPathTest, FolderMountsResolveTheSettingsFile) {
  TempTestFolder folder;
  folder.WriteFile("data/settings.cfg", "Sound.Enable 0");
  ASSERT_NE(GetFileMgr().Mount(folder.Engine("data").c_str()), nullptr);
  // The settings name matches in any letter case, and the answer keeps the caller's spelling after
  // the mounted folder. A name that already carries a folder, such as ..\data\settings.cfg, comes
  // back unchanged.
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"settings.cfg", folder.Engine("data") + "\\settings.cfg"},
      {"SETTINGS.CFG", folder.Engine("data") + "\\SETTINGS.CFG"},
      {"other.cfg", "other.cfg"},
      {"..\\data\\settings.cfg", "..\\data\\settings.cfg"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveSettingsPathThroughFileMgr(c.name), c.expected) << c.name;
  // With no mount left the bare name comes back as given, and no later test finds a mount of the
  // deleted folder.
  GetFileMgr().UnmountAll();
  EXPECT_EQ(ResolveSettingsPathThroughFileMgr("settings.cfg"), "settings.cfg");
}

}  // namespace
}  // namespace qv::test
