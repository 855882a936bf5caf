// External ids and loose sound-file paths.
#include <gtest/gtest.h>

#include <string>

#include "engine/sound/fileio/SoundFileNames.h"

namespace qv {
namespace {

// Checks the pure naming rules for sound files: the hash that identifies external files, the path
// of a loose file, and the test that a name stays inside the sound folder. Nothing is opened; the
// functions only turn names and ids into values, so the cases are plain tables of input and
// expected result.
TEST(SoundFileNamesTest, ExternalIdIsFnv1Of64BitsOfTheLowerCasedName) {
  EXPECT_EQ(ExternalFileId(""), 0xcbf29ce484222325ull);
  // FNV-1 multiplies before it XORs. The reverse order, FNV-1a, would give 0xaf63dc4c8601ec8c for
  // this input.
  EXPECT_EQ(ExternalFileId("a"), 0xaf63bd4c8601b7beull);
  EXPECT_EQ(ExternalFileId("foobar"), 0x340d8765a4dda9c2ull);
  EXPECT_EQ(ExternalFileId("FooBAR"), ExternalFileId("foobar"));
  // Only A to Z fold: a UTF-8 capital keeps its bytes.
  EXPECT_NE(ExternalFileId("\xC3\x89t\xC3\xA9"), ExternalFileId("\xC3\xA9t\xC3\xA9"));
}

TEST(SoundFileNamesTest, LoosePathTable) {
  struct Case {
    bool byName;
    uint32_t codec;
    bool languageSpecific;
    const char* path;
  };
  // The path is the sound folder, the language folder if the request is language-specific, then
  // the name or decimal id with the codec's extension.
  const Case cases[] = {
      {false, kSoundPackageCodec, false, "sound\\42.pck"},
      {false, 4, false, "sound\\42.wem"},
      {false, kSoundPackageCodec, true, "sound\\German\\42.pck"},
      {false, 4, true, "sound\\German\\42.wem"},
      {true, kSoundPackageCodec, false, "sound\\Music.pck"},
      {true, 4, false, "sound\\Music.wem"},
      {true, kSoundPackageCodec, true, "sound\\German\\Music.pck"},
      {true, 4, true, "sound\\German\\Music.wem"},
  };
  for (const Case& c : cases) {
    const SoundFileRequest request{kSoundCompanyOwn, c.codec, c.languageSpecific};
    const auto path = c.byName ? LooseSoundFilePath("Music", request, "German") : LooseSoundFilePath(42, request, "German");
    ASSERT_TRUE(path.has_value()) << c.path;
    EXPECT_EQ(*path, c.path);
  }
  // No language folder yet: no empty component.
  EXPECT_EQ(LooseSoundFilePath(42, {kSoundCompanyOwn, 4, true}, ""), "sound\\42.wem");
}

TEST(SoundFileNamesTest, RequestsWithoutALoosePath) {
  EXPECT_FALSE(LooseSoundFilePath(1, {kSoundCompanyExternal, 4, false}, ""));
  EXPECT_FALSE(LooseSoundFilePath("x", {7, 4, false}, ""));
  EXPECT_FALSE(LooseSoundFilePath(1, {kSoundCompanyOwn, kSoundBankCodec, false}, "")) << "banks come from memory";
  // The limit is on the name alone: 259 characters pass although the path with "sound\" and ".wem"
  // has 269.
  EXPECT_TRUE(LooseSoundFilePath(std::string(259, 'n'), {kSoundCompanyOwn, 4, false}, ""));
  EXPECT_FALSE(LooseSoundFilePath(std::string(260, 'n'), {kSoundCompanyOwn, 4, false}, ""));
}

TEST(SoundFileNamesTest, NamesThatCouldLeaveTheSoundFolderHaveNoPath) {
  // Parent components are refused, not resolved, so "music\..\x" is out even though it would end
  // up inside the folder.
  const char* hostile[] = {"..",          "..\\secret",     "../secret",  "music\\..\\..\\secret", "music/../x",
                           "\\secret",    "/etc/passwd",    "C:secret",   "C:\\secret",           "x\\..",
                           "\\\\host\\x", "music\\..\\x"};
  for (const char* name : hostile) {
    EXPECT_FALSE(IsContainedSoundName(name)) << name;
    EXPECT_FALSE(LooseSoundFilePath(name, {kSoundCompanyOwn, 4, true}, "German")) << name;
  }
  // The length 7 keeps the part after the zero byte, which the check has to examine as well.
  EXPECT_FALSE(IsContainedSoundName(std::string("a\0/../b", 7)));
  // Dots are refused only as a component that is exactly "..", so "a..b" and "..." pass.
  for (const char* name : {"music", "music\\loop", "a..b", "...", ".hidden", "a/b"}) {
    EXPECT_TRUE(IsContainedSoundName(name)) << name;
  }
}

}  // namespace
}  // namespace qv
