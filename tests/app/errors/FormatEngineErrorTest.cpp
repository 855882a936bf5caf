/*
 * Checks how an engine error code becomes text: the code picks a key, the key picks a template in
 * the [ErrorMsg] section, and the inserts replace its numbered markers. Most cases pass the file's
 * contents as a string, while the fixture's tests read real files, either named through a scoped
 * override or found by default. A result of 0 means a text was made, 1 that it was not and the
 * unknown text stands in. Path lookups are cached, so the cache is dropped after files or the
 * working folder change.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/errors/EngineErrors.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/TextConvert.h"

namespace qv {
namespace {

using Inserts = std::vector<ErrorInsert>;

// The value goes in unescaped, so quotes, blanks and percent signs reach the reader exactly as a
// row spells them.
std::string Ini(const std::string& key, const std::string& value) {
  return "[ErrorMsg]\n" + key + "=" + value + "\n";
}

struct FormatCase {
  const char* name;
  int code;
  std::string fileText;
  Inserts inserts;
  std::string text;
  int result;
};

// A directive between bangs applies only when it suits the insert's type; otherwise the insert is
// printed plainly, so -1 under !x! gives -1. An insert number takes at most two digits: with ten
// inserts of 4, %100 is %10 followed by a literal 0, giving 40. A marker with no matching insert
// stays in the text together with its directive, which is why %3!u! survives whole.
TEST(FormatEngineError, FromTextTable) {
  const std::string kUnknown = kUnknownEngineErrorText;
  // The literals after \xFF and \xBD are split because b is a hex digit and would otherwise be
  // read as part of the escape. The insert with a zero byte needs its explicit length of 5, since
  // building it from the bare literal would already stop at ab.
  const std::vector<FormatCase> cases = {
      {"code without a row", 50, Ini("SERVERERROR", "x"), {}, kUnknown, 1},
      {"missing key", 29, Ini("SERVERERROR", "x"), {}, kUnknown, 1},
      {"key in another section", 29, "[Other]\nMISSINGSHELLDLL=x\n", {}, kUnknown, 1},
      {"empty value", 29, Ini("MISSINGSHELLDLL", ""), {}, kUnknown, 1},
      {"blank value", 29, Ini("MISSINGSHELLDLL", "   "), {}, kUnknown, 1},
      {"empty file", 29, "", {}, kUnknown, 1},
      {"plain text", 27, Ini("CANTLOADGAMERESOURCES", "No resources."), {}, "No resources.", 0},
      {"names ignore case, first match wins",
       27,
       "[errormsg]\ncantloadgameresources = first  \nCANTLOADGAMERESOURCES=second\n",
       {},
       "first",
       0},
      {"quotes stripped", 27, Ini("CANTLOADGAMERESOURCES", "\"quoted text\""), {}, "quoted text", 0},
      {"text insert", 29, Ini("MISSINGSHELLDLL", "Missing %1."), {"Game.so"}, "Missing Game.so.", 0},
      {"signed insert", 49, Ini("SERVERERROR", "code %1"), {int64_t{-12}}, "code -12", 0},
      {"unsigned insert", 49, Ini("SERVERERROR", "code %1"), {uint32_t{4000000000u}}, "code 4000000000", 0},
      {"inserts in any order, twice",
       78,
       Ini("INVALIDNETVERSION", "%2/%1/%2"),
       {uint32_t{7}, uint32_t{9}},
       "9/7/9",
       0},
      {"!u! on unsigned", 78, Ini("INVALIDNETVERSION", "v%1!u!"), {uint32_t{7}}, "v7", 0},
      {"!08X! on unsigned", 78, Ini("INVALIDNETVERSION", "%1!08X!"), {uint32_t{0xBEEF}}, "0000BEEF", 0},
      {"!#x! on unsigned", 78, Ini("INVALIDNETVERSION", "%1!#x!"), {uint32_t{255}}, "0xff", 0},
      {"!d! on signed", 49, Ini("SERVERERROR", "[%1!5d!]"), {int64_t{-3}}, "[   -3]", 0},
      {"!I64d! keeps all bits", 49, Ini("SERVERERROR", "%1!I64d!"), {int64_t{-5000000000}}, "-5000000000", 0},
      {"!hd! does not cut a signed insert", 49, Ini("SERVERERROR", "%1!hd!"), {int64_t{70000}}, "70000", 0},
      {"!s! on text", 29, Ini("MISSINGSHELLDLL", "[%1!s!]"), {"a.so"}, "[a.so]", 0},
      {"!-6.3s! on text", 29, Ini("MISSINGSHELLDLL", "[%1!-6.3s!]"), {"abcdef"}, "[abc   ]", 0},
      {"!S! on text", 29, Ini("MISSINGSHELLDLL", "%1!S!"), {"wide"}, "wide", 0},
      // A directive that asks for another type never reads the insert as that type.
      {"!s! on a number", 78, Ini("INVALIDNETVERSION", "v%1!s!"), {uint32_t{7}}, "v7", 0},
      {"!s! on a signed number", 49, Ini("SERVERERROR", "%1!s!"), {int64_t{-1}}, "-1", 0},
      {"!d! on unsigned", 78, Ini("INVALIDNETVERSION", "%1!d!"), {uint32_t{4294967295u}}, "4294967295", 0},
      {"!x! on signed", 49, Ini("SERVERERROR", "%1!x!"), {int64_t{-1}}, "-1", 0},
      {"!d! on text", 29, Ini("MISSINGSHELLDLL", "%1!d!"), {"Game.so"}, "Game.so", 0},
      {"!n! is no conversion", 49, Ini("SERVERERROR", "%1!n!"), {int64_t{5}}, "5", 0},
      {"!*d! is not understood", 49, Ini("SERVERERROR", "%1!*d!"), {int64_t{5}}, "5", 0},
      {"!ds! has text after the conversion", 49, Ini("SERVERERROR", "%1!ds!"), {int64_t{5}}, "5", 0},
      {"huge width is not understood", 49, Ini("SERVERERROR", "%1!99999d!"), {int64_t{5}}, "5", 0},
      {"%%", 49, Ini("SERVERERROR", "100%% sure"), {}, "100% sure", 0},
      {"%n", 49, Ini("SERVERERROR", "one%ntwo"), {}, "one\ntwo", 0},
      {"%0 ends the text", 49, Ini("SERVERERROR", "kept%0dropped %1"), {"x"}, "kept", 0},
      {"%0 first leaves nothing", 49, Ini("SERVERERROR", "%0text"), {}, kUnknown, 1},
      {"insert number beyond the list",
       78,
       Ini("INVALIDNETVERSION", "%1 and %3!u!"),
       {uint32_t{7}},
       "7 and %3!u!",
       0},
      {"no inserts at all", 29, Ini("MISSINGSHELLDLL", "Missing %1."), {}, "Missing %1.", 0},
      {"two-digit insert number", 49, Ini("SERVERERROR", "%10"), Inserts(10, ErrorInsert{int64_t{1}}), "1",
       0},
      {"three digits read as two", 49, Ini("SERVERERROR", "%100"), Inserts(10, ErrorInsert{int64_t{4}}), "40",
       0},
      {"trailing percent", 49, Ini("SERVERERROR", "50%"), {}, "50%", 0},
      {"unknown escape", 49, Ini("SERVERERROR", "%q%!%.%t"), {}, "%q%!%.%t", 0},
      {"unclosed directive", 49, Ini("SERVERERROR", "%1!d tail"), {int64_t{3}}, "3!d tail", 0},
      {"empty directive", 49, Ini("SERVERERROR", "%1!!"), {int64_t{3}}, "3", 0},
      {"bang after the directive", 49, Ini("SERVERERROR", "%1!d!!"), {int64_t{3}}, "3!", 0},
      {"ill-formed UTF-8 becomes U+FFFD",
       49,
       Ini("SERVERERROR",
           "a\xFF"
           "b"),
       {},
       "a\xEF\xBF\xBD"
       "b",
       0},
      {"insert with a zero byte ends there",
       29,
       Ini("MISSINGSHELLDLL", "[%1]"),
       {std::string("ab\0cd", 5)},
       "[ab]",
       0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content must be replaced on failure too; a call that left the output alone would
    // show up as stale.
    std::string out = "stale";
    EXPECT_EQ(FormatEngineErrorFromText(c.fileText, c.code, c.inserts, out), c.result);
    EXPECT_EQ(out, c.text);
  }
}

TEST(FormatEngineError, TableRowsAreTheTenKeys) {
  const std::vector<std::pair<int, std::string>> expected = {
      {49, "SERVERERROR"},      {27, "CANTLOADGAMERESOURCES"}, {28, "CANTINITIALIZEINPUT"},
      {29, "MISSINGSHELLDLL"},  {30, "INVALIDSHELLDLL"},       {41, "MISSINGWORLDFILE"},
      {42, "INVALIDWORLDFILE"}, {48, "UNABLETORESTOREVIDEO"},  {53, "CANTCREATESERVERSHELL"},
      {78, "INVALIDNETVERSION"}};
  // Sizes must agree before the loop indexes both lists, and the rows are compared in order.
  ASSERT_EQ(EngineErrorTable.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(EngineErrorTable[i].code, expected[i].first);
    EXPECT_EQ(EngineErrorTable[i].key, expected[i].second);
    EXPECT_EQ(FindEngineErrorKey(expected[i].first), expected[i].second);
  }
  EXPECT_EQ(FindEngineErrorKey(0), nullptr);
  // A known code with a further bit set is not reduced to 29: it has no key, and the lookup
  // returns null.
  EXPECT_EQ(FindEngineErrorKey(0x4000000 | 29), nullptr);
}

// A result that does not fit the caller's buffer is a miss, as a full buffer was; the result never
// passes the 2048-unit buffer, whatever the inserts.
TEST(FormatEngineError, ResultLimits) {
  std::string out;
  const std::string ini = Ini("SERVERERROR", "%1");
  // The limit counts the terminator: in 10 units nine characters fit, while ten would need 11 and
  // fail.
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(9, 'x')}, out, 10), 0);
  EXPECT_EQ(out, std::string(9, 'x'));
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(10, 'x')}, out, 10), 1);
  EXPECT_EQ(out, "<Unknown ");  // the unknown text itself is cut to the buffer

  // "\xF0\x9F\x98\x80" takes two UTF-16 units.
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(2047, 'x')}, out), 0);
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(2048, 'x')}, out), 1);
  // Length is counted in UTF-16 units, not characters: 2046 plus a surrogate pair is 2048 units,
  // one more than the 2047 that fit beside the terminator, although it is only 2047 characters.
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(2046, 'x') + "\xF0\x9F\x98\x80"}, out), 1);
  // A larger caller buffer does not raise the limit; 2047 units still pass and 2048 still fail.
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(2047, 'x')}, out, 100000), 0);
  EXPECT_EQ(FormatEngineErrorFromText(ini, 49, Inserts{std::string(2048, 'x')}, out, 100000), 1);

  // Templates are read into 2048 units: a longer one is cut, then formatted.
  EXPECT_EQ(FormatEngineErrorFromText(Ini("SERVERERROR", std::string(3000, 'y')), 49, {}, out), 0);
  EXPECT_EQ(out, std::string(2047, 'y'));
  // Here the template itself fits with 2042 units, but the insert replaces the two units of %1
  // with eight, and the resulting 2048 are too many. An overlong template is cut, whereas an
  // overlong result is a miss.
  EXPECT_EQ(FormatEngineErrorFromText(Ini("SERVERERROR", std::string(2040, 'y') + "%1"), 49,
                                      Inserts{std::string(8, 'z')}, out),
            1);
}

// Gives each test a temporary folder of its own and drops the path cache on both sides of the
// test, so that no lookup result carries over.
class EngineMessageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-errors-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer, and the
    // folder's name is known only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    InvalidatePathCache();
  }
  void TearDown() override {
    // The overload taking an error code does not throw on a failed removal, so clean-up cannot
    // fail the test by itself.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    InvalidatePathCache();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the cache is dropped and the path is used. Binary mode keeps line ends and byte order
    // marks as given.
    std::ofstream(path, std::ios::binary) << bytes;
    InvalidatePathCache();
    return path;
  }
  static std::string Utf16LeWithBom(const std::string& utf8) {
    std::u16string wide(Utf8ToUtf16Length(utf8.data(), utf8.size()), u'\0');
    // The extra unit is the string's own terminator slot, where nothing but a zero may be stored.
    Utf8ToUtf16(utf8.data(), utf8.size(), wide.data(), wide.size() + 1);
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : wide) {
      // Low byte first: U+00AB becomes AB 00, and the pair D83D DE00 becomes 3D D8 00 DE.
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  }

  std::string folder_;
};

TEST_F(EngineMessageFileTest, ReadsTheNamedFileInEitherEncoding) {
  const std::string text =
      "; comment\r\n[ErrorMsg]\r\nMISSINGSHELLDLL=Kein Modul \xC2\xAB%1\xC2\xBB \xF0\x9F\x98\x80\r\n";
  std::string out;
  {
    ScopedEngineMessageFile file(Write("utf8.txt", "\xEF\xBB\xBF" + text).c_str());
    EXPECT_EQ(FormatEngineError(29, Inserts{"Game.so"}, out), 0);
    EXPECT_EQ(out, "Kein Modul \xC2\xABGame.so\xC2\xBB \xF0\x9F\x98\x80");
  }
  {
    ScopedEngineMessageFile file(Write("utf16.txt", Utf16LeWithBom(text)).c_str());
    EXPECT_EQ(FormatEngineError(29, Inserts{"Game.so"}, out), 0);
    EXPECT_EQ(out, "Kein Modul \xC2\xABGame.so\xC2\xBB \xF0\x9F\x98\x80");
    // The in-memory form reads the same bytes alike.
    EXPECT_EQ(FormatEngineErrorFromText(Utf16LeWithBom(text), 29, Inserts{"x"}, out), 0);
    EXPECT_EQ(out, "Kein Modul \xC2\xABx\xC2\xBB \xF0\x9F\x98\x80");
  }
  // Each override ended with its block, so the default path is in force again.
  EXPECT_EQ(GetEngineMessageFilePath(), kEngineMessageFile);
}

TEST_F(EngineMessageFileTest, MissingFileIsUnknown) {
  ScopedEngineMessageFile file((folder_ + "/absent.txt").c_str());
  std::string out;
  EXPECT_EQ(FormatEngineError(29, Inserts{"Game.so"}, out), 1);
  EXPECT_EQ(out, kUnknownEngineErrorText);
}

TEST_F(EngineMessageFileTest, DefaultFileIsReadFromTheWorkingFolder) {
  // The letter case differs from the enginemsg.txt expected beside the executable, yet this file
  // must be found as the default too. Its text also shows that the working folder is tried before
  // the executable's folder.
  Write("EngineMsg.TXT", Ini("UNABLETORESTOREVIDEO", "Video lost."));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  InvalidatePathCache();
  std::string out;
  const int result = FormatEngineError(48, {}, out, 256);
  // The working folder belongs to the whole process, so it is put back before any check and before
  // TearDown deletes the folder it points to.
  std::filesystem::current_path(previous);
  InvalidatePathCache();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "Video lost.");
}

// Started from another folder (the project's root, say), the engine still finds the texts the
// build put beside the executable: this test program sits in the same folder as quorvane.
TEST_F(EngineMessageFileTest, DefaultFileIsFoundBesideTheExecutableFromAnyWorkingFolder) {
  // Without this file the lookup below would have nothing to find, so its absence is reported here
  // first.
  ASSERT_TRUE(IsPlainFile((GetExecutableFolder() + "/enginemsg.txt").c_str()));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);  // holds no message file
  InvalidatePathCache();
  std::string out;
  const int result = FormatEngineError(29, Inserts{"NoSuchGame.so"}, out);
  std::filesystem::current_path(previous);
  InvalidatePathCache();
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("NoSuchGame.so"), std::string::npos) << out;
}

TEST(ShippedMessageFile, HasATextForEveryKey) {
  ScopedEngineMessageFile file(QV_SHIPPED_ENGINE_MESSAGE_FILE);
  for (const EngineErrorRow& row : EngineErrorTable) {
    SCOPED_TRACE(row.key);
    std::string out;
    // One pair of inserts serves every row, because inserts a template does not mention are
    // ignored.
    EXPECT_EQ(FormatEngineError(row.code, Inserts{"Game.so", uint32_t{7}}, out), 0);
    EXPECT_NE(out.find_first_not_of(' '), std::string::npos);
  }
  std::string out;
  EXPECT_EQ(FormatEngineError(29, Inserts{"Game.so"}, out), 0);
  EXPECT_NE(out.find("Game.so"), std::string::npos);
  EXPECT_EQ(FormatEngineError(78, Inserts{uint32_t{7}, uint32_t{8}}, out), 0);
  EXPECT_NE(out.find('7'), std::string::npos);
  EXPECT_NE(out.find('8'), std::string::npos);
  // A leftover percent sign would mean that a marker was not replaced.
  EXPECT_EQ(out.find('%'), std::string::npos);
}

TEST(MissingExportErrorText, NamesTheExport) {
  EXPECT_EQ(MissingExportErrorText("CreateClientShell"),
            "Game module does not support the function 'CreateClientShell'");
  // The export name is inserted literally; percent sequences in it are not treated as format
  // directives.
  EXPECT_EQ(MissingExportErrorText("%s%n"), "Game module does not support the function '%s%n'");
  EXPECT_EQ(MissingExportErrorText(nullptr), "Game module does not support the function ''");
}

}  // namespace
}  // namespace qv
