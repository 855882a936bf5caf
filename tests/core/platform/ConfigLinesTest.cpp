/*
 * Pins down how configuration text is cut into lines, first from memory and then from files. The
 * callbacks append each line to a Lines vector passed through the user pointer, so a test compares
 * both the return value and the exact lines delivered. Lines handed out before a failure stay
 * delivered, and the last argument decides whether a refusing callback ends the walk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

bool Collect(const char* line, void* user) {
  static_cast<Lines*>(user)->push_back(line);
  return true;
}

TEST(ConfigLinesTest, SplitsLinesAsDesigned) {
  using namespace std::string_literals;
  // These sit on either side of the limit: 1023 characters pass, 1024 fail. A comment counts its
  // ';' too, so ';' plus 1023 characters is already too long.
  const std::string line1023(1023, 'a');
  const std::string line1024(1024, 'a');
  const struct {
    const char* what;
    // A std::string with its own length, because some cases contain zero bytes that would cut a
    // plain literal short.
    std::string text;
    bool result;
    Lines lines;
  } cases[] = {
      {"comment between CR LF lines", "x\r\n;y\r\nz", true, {"x", "z"}},
      {"empty lines skipped", "x\n\n\r\n\ny\n", true, {"x", "y"}},
      {"lone CR stays in the line", "a\rb\nc", true, {"a\rb", "c"}},
      {"CR before CR LF", "a\r\r\nb", true, {"a\r", "b"}},
      {"CR at a line start", "a\n\rb", true, {"a", "\rb"}},
      {"final CR ends the line", "a\r", true, {"a"}},
      {"CR before a zero byte is the last byte", "a\r\0b\n"s, true, {"a"}},
      {"zero byte ends the text", "ab\0cd\n"s, true, {"ab"}},
      {"not trimmed, ';' only in column 0", "  ;x  \n\tv \n", true, {"  ;x  ", "\tv "}},
      {"1023 characters accepted", line1023 + "\r\n" + line1023, true, {line1023, line1023}},
      {"1024 characters fail", "first\n" + line1024 + "\nlast", false, {"first"}},
      {"1024-character comment fails", ";" + line1023, false, {}},
      {"1024 characters fail without terminator", line1024, false, {}},
      {"empty text", "", true, {}},
  };
  for (const auto& c : cases) {
    Lines lines;
    EXPECT_EQ(ForEachConfigLine(c.text.data(), c.text.size(), Collect, &lines, true), c.result) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST(ConfigLinesTest, StaysWithinTheGivenLength) {
  Lines lines;
  // The length of 4 covers "abc" and the CR but leaves out the LF, so the CR has to end the line
  // by itself.
  EXPECT_TRUE(ForEachConfigLine("abc\r\n", 4, Collect, &lines, true));  // the CR is the last byte
  EXPECT_EQ(lines, Lines({"abc"}));
  lines.clear();
  EXPECT_TRUE(ForEachConfigLine("abcdef", 2, Collect, &lines, true));
  EXPECT_EQ(lines, Lines({"ab"}));
}

bool RefuseBad(const char* line, void* user) {
  // Records the line before judging it, so "bad" shows up in the results whether or not the walk
  // stops there.
  static_cast<Lines*>(user)->push_back(line);
  return std::string(line) != "bad";
}

TEST(ConfigLinesTest, FailingCallbackStopsOnlyWhenAsked) {
  const std::string text = "one\nbad\ntwo\n";
  Lines lines;
  EXPECT_FALSE(ForEachConfigLine(text.data(), text.size(), RefuseBad, &lines, true));
  EXPECT_EQ(lines, Lines({"one", "bad"}));
  lines.clear();
  // Without the stop flag a refusal neither ends the walk nor turns the result into a failure.
  EXPECT_TRUE(ForEachConfigLine(text.data(), text.size(), RefuseBad, &lines, false));
  EXPECT_EQ(lines, Lines({"one", "bad", "two"}));
}

TEST(ConfigLinesTest, ReadsFilesThroughTheFileObject) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  folder.WriteFile("Lists/Archives.txt", "; archives\r\nfirst.arch04\r\n\r\nsecond.arch04");
  folder.WriteFile("empty.txt", "");

  Lines lines;
  EXPECT_TRUE(ReadConfigLines(folder.Engine("LISTS/archives.TXT").c_str(), Collect, &lines, true));
  EXPECT_EQ(lines, Lines({"first.arch04", "second.arch04"}));
  // An empty file is a success, unlike a missing one.
  EXPECT_TRUE(ReadConfigLines(folder.Engine("empty.txt").c_str(), Collect, &lines, true));
  EXPECT_FALSE(ReadConfigLines(folder.Engine("missing.txt").c_str(), Collect, &lines, true));
  EXPECT_FALSE(ReadConfigLines(folder.Engine("Lists").c_str(), Collect, &lines, true));  // a folder
}

}  // namespace
}  // namespace qv
