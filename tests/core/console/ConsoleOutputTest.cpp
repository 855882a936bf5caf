// The console text buffer: append and overflow rules, colours, and console output reaching it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console/ConsoleOutput.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

constexpr size_t kSize = CConsoleOutput::kBufferSize;

struct AppendCase {
  const char* what;
  std::vector<std::string> texts;
  std::string expected;
};

TEST(ConsoleOutput, AppendJoinsLinesAndStartsOverWhenFull) {
  // Joining needs one byte for the newline and one for the terminator. Held text of 2046 and new
  // text of 2048 plus these 2 make exactly 4096 and fit; with 2049 the held text is discarded and
  // only the new one stays. A text of 4096 has no room for its terminator even alone, so it is
  // dropped together with what was held.
  const std::string half(2046, 'h');
  const AppendCase cases[] = {
      {"a newline goes between texts", {"one", "two"}, "one\ntwo"},
      {"none after a text that ends in one", {"one\n", "two"}, "one\ntwo"},
      {"empty texts are ignored", {"one", "", "two"}, "one\ntwo"},
      {"held + new + 2 = 4096 still fits", {half, half + "xy"}, half + "\n" + half + "xy"},
      {"one more starts over with the new text", {half, half + "xyz"}, half + "xyz"},
      {"a text of 4095 fills the buffer alone",
       {"old", std::string(kSize - 1, 'f')},
       std::string(kSize - 1, 'f')},
      {"a text too long for the buffer empties it", {"old", std::string(kSize, 'f')}, ""},
  };
  for (const AppendCase& test : cases) {
    CConsoleOutput output;
    // The texts go into one buffer in order, so what each call finds there depends on the calls
    // before it.
    for (const std::string& text : test.texts) output.Append(text.c_str());
    EXPECT_EQ(output.Text(), test.expected) << test.what;
  }
  CConsoleOutput output;
  output.Append(nullptr);
  output.Append("x");
  output.Clear();
  EXPECT_EQ(output.Text(), "");
}

// The first argument selects the colour, and the buffer has a single colour for all its text. Text
// of the same colour is appended on a new line, while a change of colour discards what was held.
TEST(ConsoleOutput, PrintKeepsTextOfOneColour) {
  CConsoleOutput output;
  // The result is 4 here and again for the print with 0 further down, so it does not repeat the
  // first argument.
  EXPECT_EQ(output.Printf(4, "warning %d", 1), 4);
  EXPECT_EQ(output.Colour(), 0xff7f0000u);
  output.Printf(4, "warning %d", 2);
  EXPECT_EQ(output.Text(), "warning 1\nwarning 2");

  output.Printf(3, "error");  // another colour replaces the text
  EXPECT_EQ(output.Colour(), 0xffff0000u);
  EXPECT_EQ(output.Text(), "error");
  output.Printf(2, "notice");
  EXPECT_EQ(output.Colour(), 0xffffff00u);
  output.Printf(7, "plain");
  EXPECT_EQ(output.Colour(), 0xffffffffu);
  EXPECT_EQ(output.Text(), "plain");

  // The percent sign would start a conversion if this text were formatted. It is appended to plain
  // and does not replace it, so 0 has the same colour as 7.
  EXPECT_EQ(output.Print(0, "100% literal", nullptr), 4);  // no arguments: the text as it is
  EXPECT_EQ(output.Text(), "plain\n100% literal");

  output.Clear();
  // 1000 characters go in and 499 come out, because the last byte of the format buffer holds the
  // terminator.
  output.Printf(0, "%s", std::string(1000, 'z').c_str());  // formatted prints are cut to 499
  EXPECT_EQ(output.Text(), std::string(CConsoleOutput::kFormatBufferSize - 1, 'z'));
}

// Output printed before attaching or after detaching must not arrive, and in between the colour
// rule for direct prints applies as well.
TEST(ConsoleOutput, ReceivesConsoleOutputWhileAttached) {
  CConsoleOutput output;
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "before %d", 0);
  output.AttachToConsole();
  // If this attached the buffer a second time, each line printed below would appear twice.
  output.AttachToConsole();  // once is enough
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "first %d", 1);
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "second");
  EXPECT_EQ(output.Text(), "first 1\nsecond");
  EXPECT_EQ(output.Colour(), kConsoleColourWarning);
  // The value colour differs from the warning colour, so both earlier lines are replaced.
  GetConsoleRepository().Print(kConsoleColourValue, 0, "value");
  EXPECT_EQ(output.Text(), "value");
  // One detach is enough, although attach was called twice.
  output.DetachFromConsole();
  GetConsoleRepository().Print(kConsoleColourValue, 0, "after");
  EXPECT_EQ(output.Text(), "value");
}


}  // namespace
}  // namespace qv
