/*
 * Tests the lookup of values by section and key in INI text, through PlatformGetProfileString on a
 * file and through GetProfileStringFromText on a buffer. The fixture writes one sample file and
 * later names it by a path in other case, and its Get helper checks each returned count against
 * the text it got back. The tests then cover trimming, quotes, repeated keys and sections,
 * defaults and small buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

// The text starts with a UTF-8 byte order mark and mixes both kinds of line end. It repeats a key
// within [General], brings that section back later in lower case, leaves one header without its
// bracket and ends without a line end, so an edit here can remove a case that the table below
// relies on.
constexpr const char* kIni =
    "\xEF\xBB\xBF"
    "Orphan=before any section\r\n"
    "; a comment\r\n"
    "# another comment\r\n"
    "[General]\r\n"
    "  Name = Quorvane  \r\n"
    "Quoted = \"  spaced  \"\r\n"
    "Single='one'\r\n"
    "Half=\"open\r\n"
    "Empty =\r\n"
    "Name = second of the same section\r\n"
    "NoEquals\r\n"
    ";Hidden=yes\r\n"
    "[Other]\n"
    "Name=Second\n"
    "key with spaces = v = w\n"
    "[ Spaced Section ]\n"
    "k=v2\n"
    "[general]\n"
    "Later=1\n"
    "[Unclosed\n"
    "u=3";

class ProfileStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    folder_.WriteFile("Settings/Game.ini", kIni);
    path_ = folder_.Engine("settings\\GAME.INI");
  }

  std::string Get(const char* section, const char* key, const char* defaultText = "default") const {
    char out[64];
    const uint32_t count =
        PlatformGetProfileString(section, key, defaultText, out, sizeof(out), path_.c_str());
    EXPECT_EQ(count, std::strlen(out));
    return out;
  }

  test::TempTestFolder folder_;
  std::string path_;
};

TEST_F(ProfileStringTest, LooksUpValues) {
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"General", "Name", "Quorvane"},  // trimmed; the first match wins
      {"GENERAL", "name", "Quorvane"},  {"General", "Quoted", "  spaced  "},
      {"General", "Single", "one"},     {"General", "Half", "\"open"},
      {"General", "Empty", ""},  // present but empty: not the default
      {"General", "Hidden", "default"}, {"General", "NoEquals", "default"},
      {"General", "Orphan", "default"}, {"General", "Later", "1"},  // a section may come back
      {"Other", "Name", "Second"},      {"Other", "Key With Spaces", "v = w"},
      {"Spaced Section", "k", "v2"},    {"Unclosed", "u", "3"},
      {"Missing", "Name", "default"},   {"General", "Missing", "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileStringTest, DefaultsAndBounds) {
  EXPECT_EQ(Get(nullptr, "Name"), "default");
  EXPECT_EQ(Get("General", nullptr), "default");
  EXPECT_EQ(Get("General", "Missing", nullptr), "");

  char out[4] = {'x', 'x', 'x', 'x'};
  // Four bytes hold three characters and the terminator, so "Quorvane" is cut to "Quo" and the
  // count is 3. With size 0 nothing may be written, which is why the Q of that result must still
  // be there.
  EXPECT_EQ(PlatformGetProfileString("General", "Name", "", out, sizeof(out), path_.c_str()), 3u);
  EXPECT_STREQ(out, "Quo");
  EXPECT_EQ(PlatformGetProfileString("General", "Name", "", out, 0, path_.c_str()), 0u);
  EXPECT_EQ(out[0], 'Q');

  char value[16];
  EXPECT_EQ(PlatformGetProfileString("General", "Name", "fallback", value, sizeof(value),
                                     folder_.Engine("absent.ini").c_str()),
            8u);
  EXPECT_STREQ(value, "fallback");
}

TEST_F(ProfileStringTest, TextEndsAtAZeroByte) {
  // The length is passed because a constructor without it would stop at the zero byte. That byte
  // is at offset 7 and "[t]" starts at offset 9, so the second lookup has to fall back to its
  // default.
  const std::string text("[s]\nk=v\0\n[t]\nk=w\n", 17);
  char out[8];
  GetProfileStringFromText(text.data(), text.size(), "s", "k", "d", out, sizeof(out));
  EXPECT_STREQ(out, "v");
  GetProfileStringFromText(text.data(), text.size(), "t", "k", "d", out, sizeof(out));
  EXPECT_STREQ(out, "d");
}

}  // namespace
}  // namespace qv
