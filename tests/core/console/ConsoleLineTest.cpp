// Console lines against the console repository and a state's stored settings.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/console/ConsoleVars.h"
#include "tests/core/console/ConsoleTestSupport.h"

namespace qv {
namespace {

std::string g_echo;  // what the recording print callback was given, one line per call

// Formats each call as printf would, cutting it to 255 characters, and puts a newline between
// calls so that an unexpected second echo shows up in the comparison.
void RecordEcho(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (!g_echo.empty()) g_echo += '\n';
  g_echo += text;
}

// The lines run in order on a fresh state; then one setting is looked up and the collected echo
// compared.
struct SettingCase {
  const char* what;
  std::vector<const char*> lines;
  const char* name;  // looked up afterwards
  const char* text;  // its expected text; null: no such setting
  float number;
  const char* echo;
};

TEST(ConsoleLine, StoresCommandsNoVariableTakes) {
  const SettingCase cases[] = {
      {"'+name value' stores under name", {"+Port 27015"}, "Port", "27015", 27015.0f, ""},
      {"without the '+'", {"+Port 27015"}, "+Port", nullptr, 0.0f, ""},
      {"'-name value' too", {"-Addr 10.0.0.1"}, "Addr", "10.0.0.1", 10.0f, ""},
      {"only one '+' is dropped", {"++x 1"}, "+x", "1", 1.0f, ""},
      {"the same value in another case changes nothing",
       {"+Name Alpha", "+NAME ALPHA"},
       "name",
       "Alpha",
       0.0f,
       ""},
      {"another value replaces it", {"Name Alpha", "NAME beta"}, "Name", "beta", 0.0f, ""},
      {"further tokens are ignored", {"Size 800 600"}, "Size", "800", 800.0f, ""},
      {"the number is the text's atof", {"Scale 2.5abc"}, "Scale", "2.5abc", 2.5f, ""},
      {"one token echoes the stored value", {"+Name Alpha", "NAME"}, "Name", "Alpha", 0.0f, "Name = Alpha"},
      {"one token of an unknown name echoes nothing", {"Ghost"}, "Ghost", nullptr, 0.0f, ""},
      {"quoted values with spaces and ';'", {"Motd \"a b;c\""}, "Motd", "a b;c", 0.0f, ""},
  };
  for (const SettingCase& test : cases) {
    CConsoleState state;
    state.SetPrintCallback(&RecordEcho);
    // The state is new for each case, but the echo text is global and has to be emptied by hand.
    g_echo.clear();
    for (const char* line : test.lines) ExecuteConsoleLine(state, line);
    const CConsoleValue* value = state.FindValue(test.name);
    if (test.text == nullptr) {
      EXPECT_EQ(value, nullptr) << test.what;
    } else if (value == nullptr) {
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << test.what << ": missing";
    } else {
      EXPECT_STREQ(value->GetText(), test.text) << test.what;
      EXPECT_EQ(value->GetFloat(), test.number) << test.what;
    }
    EXPECT_EQ(g_echo, test.echo) << test.what;
  }
}

CConsoleVarInt g_port("Test.Line.Port", 1, "");
CConsoleVarBool g_flag("Test.Line.Flag", false, "");
std::vector<int> g_argCounts;
bool CountArgs(int argc, const char* const*) {
  g_argCounts.push_back(argc);
  return true;
}
CConsoleCommand g_countArgs("Test.Line.Args", &CountArgs, "");

// A registered variable is tried first, by the name exactly as typed with its sign, and only a
// command that no variable takes becomes a stored setting.
TEST(ConsoleLine, VariablesTakeTheirCommandsBeforeStoredSettings) {
  CConsoleState state;
  CConsoleOutputCapture capture;
  // The semicolons make three commands of this line. The first sets the variable to 99, the second
  // is stored because of its plus sign, and the third reaches the Bool variable, which refuses 2
  // and prints a warning. A refused command still counts as taken, so it is not stored.
  ExecuteConsoleLine(state, "Test.Line.Port 99; +Test.Line.Port 7; test.line.flag 2");
  EXPECT_EQ(g_port.Get(), 99);
  EXPECT_FALSE(g_flag.Get());
  // "+Test.Line.Port" names no variable, so it is a stored setting; a refused value is not.
  ASSERT_NE(state.FindValue("Test.Line.Port"), nullptr);
  EXPECT_STREQ(state.FindValue("Test.Line.Port")->GetText(), "7");
  EXPECT_EQ(state.FindValue("test.line.flag"), nullptr);
  EXPECT_EQ(state.Count(), 1u);
  EXPECT_EQ(test::DescribeOutput(capture),
            "W:Warning: Bool was expecting 0 or 1 as input. Leaving variable unchanged.");
}

TEST(ConsoleLine, WarnsAndRunsNothingPastTheTokenLimit) {
  CConsoleState state;
  CConsoleOutputCapture capture;
  g_argCounts.clear();
  std::string line = "Test.Line.Args";
  // The name and 70 arguments make 71 tokens, of which 64 are kept, so the command sees 63
  // arguments. The single entry in g_argCounts shows that the second Test.Line.Args did not run,
  // and there is one warning for the whole line.
  for (int i = 0; i < 70; ++i) line += " a" + std::to_string(i);
  line += "; Test.Line.Args z; +Dropped 1";
  ExecuteConsoleLine(state, line.c_str());
  EXPECT_EQ(g_argCounts, std::vector<int>{63});
  EXPECT_EQ(state.FindValue("Dropped"), nullptr);
  const std::vector<CConsoleOutputCapture::Line> printed = capture.Take();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].colour, kConsoleColourWarning);
  EXPECT_NE(printed[0].text.find("dropped"), std::string::npos);
}

TEST(ConsoleLine, EchoGoesToTheConsoleUnlessTheHookIsInstalled) {
  CConsoleState state;
  CConsoleOutputCapture capture;
  // Parentheses group words as quotes do, so both words become one value. The echo further down
  // uses the stored spelling of the name, not the one typed.
  ExecuteConsoleLine(state, "+DeviceName (Main Display)");
  ExecuteConsoleLine(state, "devicename");
  EXPECT_EQ(test::DescribeOutput(capture), "V:DeviceName = Main Display");

  // From here on the hook receives the echo, so the capture on the console repository sees
  // nothing.
  InstallConsoleOutputHook(state);
  ExecuteConsoleLine(state, "devicename");
  EXPECT_EQ(test::DescribeOutput(capture), "");

  // A null or empty line does nothing: DeviceName remains the only setting.
  ExecuteConsoleLine(state, nullptr);
  ExecuteConsoleLine(state, "");
  EXPECT_EQ(state.Count(), 1u);
}

}  // namespace
}  // namespace qv
