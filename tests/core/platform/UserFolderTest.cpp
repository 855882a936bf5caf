/*
 * Tests how the folder for user files is found: an override wins, otherwise it is built from the
 * documents folder, a product folder and an optional user ID. The fixture points the documents and
 * configuration variables into a temporary folder, so the paths can be compared exactly and the
 * folders on disk inspected. SetUp and TearDown both clear the override, since it is state outside
 * the fixture that would carry over into the next test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

// Documents and configuration live in the test's own folder.
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    folder_.MakeFolder("Docs");
    SetUserDirectoryOverride("");
  }
  void TearDown() override { SetUserDirectoryOverride(""); }

  // The value goes into the file unquoted and unescaped, so a case that wants quotes brings its
  // own.
  void WriteUserId(const std::string& value) const {
    folder_.WriteFile("Config/ZTGames/registry.ini",
                      "[SOFTWARE\\ZT Games\\Tavrik\\1.00.0000]\r\nUSERID=" + value + "\r\n");
  }

  std::string ProductFolder() const { return folder_.Engine("Docs") + "\\ZTGames\\Quorvane\\"; }

  // Must stay ahead of the two variables below: members are initialized in order of declaration,
  // and both initializers ask this folder for a path.
  test::TempTestFolder folder_;
  test::ScopedEnv documents_{"XDG_DOCUMENTS_DIR", folder_.Native("Docs")};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.Native("Config")};
};

TEST_F(UserFolderTest, OverrideIsUsedAsGivenAndNothingIsCreated) {
  const std::string override = folder_.Engine("Override");
  SetUserDirectoryOverride(override.c_str());
  char path[kMaxPathSize];
  ASSERT_TRUE(GetUserDirectory(path, sizeof(path)));
  EXPECT_EQ(std::string(path), override + "\\");
  ASSERT_TRUE(GetUserDirectoryFor("Other", path, sizeof(path)));
  EXPECT_EQ(std::string(path), override + "\\");
  EXPECT_FALSE(folder_.Exists("Override"));
  EXPECT_FALSE(folder_.Exists("Docs/ZTGames"));
}

TEST_F(UserFolderTest, DocumentsFolderGetsTheProductFolder) {
  char path[kMaxPathSize];
  ASSERT_TRUE(GetUserDirectory(path, sizeof(path)));
  EXPECT_EQ(std::string(path), ProductFolder());
  EXPECT_TRUE(folder_.Exists("Docs/ZTGames/Quorvane"));

  ASSERT_TRUE(GetUserDirectoryFor("", path, sizeof(path)));
  EXPECT_EQ(std::string(path), folder_.Engine("Docs") + "\\ZTGames\\");
}

TEST_F(UserFolderTest, MissingDocumentsFolderFails) {
  test::ScopedEnv missing("XDG_DOCUMENTS_DIR", folder_.Native("Missing"));
  char path[kMaxPathSize];
  // The fill makes an untouched buffer recognizable after the failed call.
  std::memset(path, 'Q', sizeof(path));
  EXPECT_FALSE(GetUserDirectory(path, sizeof(path)));
  EXPECT_EQ(path[0], 'Q');  // nothing written
  EXPECT_FALSE(folder_.Exists("Missing"));

  // Relative values are not paths to trust; with no home either, there is no documents folder.
  test::ScopedEnv relative("XDG_DOCUMENTS_DIR", "Docs");
  test::ScopedEnv home("HOME", folder_.Native("NoHome"));
  EXPECT_FALSE(GetUserDirectory(path, sizeof(path)));
  EXPECT_FALSE(folder_.Exists("NoHome"));
}

TEST_F(UserFolderTest, AHomeWithoutDocumentsGetsThem) {
  folder_.MakeFolder("Home");
  // An empty variable counts as not set, so the search goes on to HOME. Only the home folder
  // exists beforehand; Documents and the folders below it are created by the call.
  test::ScopedEnv unset("XDG_DOCUMENTS_DIR", "");
  test::ScopedEnv home("HOME", folder_.Native("Home"));
  char path[kMaxPathSize];
  ASSERT_TRUE(GetUserDirectory(path, sizeof(path)));
  EXPECT_EQ(std::string(path), folder_.Engine("Home") + "\\Documents\\ZTGames\\Quorvane\\");
  EXPECT_TRUE(folder_.Exists("Home/Documents/ZTGames/Quorvane"));
}

TEST_F(UserFolderTest, ResultThatDoesNotFitCreatesNothing) {
  const size_t needed = ProductFolder().size();
  char path[kMaxPathSize];
  EXPECT_FALSE(GetUserDirectory(path, needed + 1));  // a character to spare is needed
  // Checked before the call that succeeds, because that one creates the folder.
  EXPECT_FALSE(folder_.Exists("Docs/ZTGames"));
  EXPECT_TRUE(GetUserDirectory(path, needed + 2));
}

TEST_F(UserFolderTest, UserIdIsAcceptedOnlyAsOneComponent) {
  const std::string longest(63, 'p');
  // A rejected ID is not an error: the call still succeeds and gives the plain product folder,
  // hence the empty tails. Quotes around a value are removed, as the profile lookup does. The
  // literal with \x01 is split in two because "\x01b" would be read as the single character 0x1B.
  const struct {
    std::string value;
    std::string expectedTail;  // after the product folder
  } cases[] = {
      {"Player1", "Player1\\"},
      {"\"Player 2\"", "Player 2\\"},
      {longest, longest + "\\"},
      {longest + "p", ""},  // 64 characters and the terminator do not fit
      {"..", ""},
      {".", ""},
      {"a\\b", ""},
      {"a/b", ""},
      {"C:x", ""},
      {"..\\..\\Escape", ""},
      {"a\x01"
       "b",
       ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    WriteUserId(c.value);
    char path[kMaxPathSize];
    ASSERT_TRUE(GetUserDirectory(path, sizeof(path))) << c.value;
    EXPECT_EQ(std::string(path), ProductFolder() + c.expectedTail) << c.value;
  }
  // From Docs/ZTGames/Quorvane, the value "..\..\Escape" would lead to Docs/Escape. The outer
  // folder is checked as well, in case the path is joined one level higher.
  EXPECT_FALSE(folder_.Exists("Escape"));
  EXPECT_FALSE(folder_.Exists("Docs/Escape"));
}

TEST_F(UserFolderTest, RegistryValuesIgnoreCase) {
  WriteUserId("Someone");
  char value[64];
  ASSERT_TRUE(ReadRegistryValue("software\\zt games\\TAVRIK\\1.00.0000", "userid", value, sizeof(value)));
  EXPECT_STREQ(value, "Someone");
  EXPECT_FALSE(ReadRegistryValue("SOFTWARE\\Other", "USERID", value, sizeof(value)));
  // "Someone" needs 8 bytes with its terminator, so a size of 7 fails instead of giving a
  // shortened value.
  EXPECT_FALSE(ReadRegistryValue("SOFTWARE\\ZT Games\\Tavrik\\1.00.0000", "USERID", value, 7));
}

}  // namespace
}  // namespace qv
