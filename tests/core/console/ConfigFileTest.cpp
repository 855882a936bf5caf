// Configuration files: running them, and the settings file written and read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "tests/core/console/ConsoleTestSupport.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// These objects register with the console repository as they are constructed, so a line that
// starts with one of their names reaches them and does not become a stored setting. They outlive
// the single tests, so a value set by one test is still there in the next.
CConsoleVarInt g_port("Test.Config.Port", 0, "");
CConsoleVarString g_serverName("Test.Config.Name", "", "");
// The argument count of each call to Test.Config.Args; a test that uses it has to clear it first.
std::vector<int> g_argCounts;
bool CountArgs(int argc, const char* const*) {
  g_argCounts.push_back(argc);
  return true;
}
CConsoleCommand g_countArgs("Test.Config.Args", &CountArgs, "");

// Gives each test an empty folder of its own and helpers to write, read and list files there.
// SetUp and WriteFile call InvalidatePathCache after changing the disk, so that the engine's path
// lookup does not answer from an earlier state of the folder.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "qv-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    InvalidatePathCache();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The engine path of a file in the test folder.
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  void WriteFile(const std::string& name, const std::string& text) const {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the cache is invalidated.
    std::ofstream(folder_ / name, std::ios::binary) << text;
    InvalidatePathCache();
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

// Returns a visible marker for an absent setting, so that a failed comparison says what went
// wrong.
const char* TextOf(const CConsoleState& state, const char* name) {
  const CConsoleValue* value = state.FindValue(name);
  return value != nullptr ? value->GetText() : "(missing)";
}

// The file is written as AutoExec.CFG and opened as autoexec.cfg, so the lookup must ignore case.
// The two Test.Config lines go to their variables. Of the others, ScreenWidth appears twice in
// different case and counts once, which leaves four stored settings: Windowed, ScreenWidth,
// ScreenHeight and LastAddress.
TEST_F(ConfigFile, RunsVariablesStoredSettingsAndPlusCommands) {
  WriteFile("AutoExec.CFG",
            "Test.Config.Port 27016\r\n"
            "Test.Config.Name \"Big Server\"; +Windowed 1\r\n"
            "\r\n"
            "+ScreenWidth 1024\n"
            "-ScreenHeight 768\n"
            "screenwidth 1024\n"
            "LastAddress \"10.0.0.2:27015\"");  // no newline at the end
  CConsoleState state;
  ASSERT_TRUE(ExecuteConfigFile(state, PathOf("autoexec.cfg").c_str()));
  EXPECT_EQ(g_port.Get(), 27016);
  EXPECT_STREQ(g_serverName.Get(), "Big Server");
  EXPECT_EQ(state.Count(), 4u);
  EXPECT_STREQ(TextOf(state, "Windowed"), "1");
  EXPECT_STREQ(TextOf(state, "ScreenWidth"), "1024");
  EXPECT_EQ(state.FindValue("ScreenWidth")->GetFloat(), 1024.0f);
  EXPECT_STREQ(TextOf(state, "ScreenHeight"), "768");
  EXPECT_STREQ(TextOf(state, "LastAddress"), "10.0.0.2:27015");

  // A missing file, a folder and a null path are all reported as false.
  EXPECT_FALSE(ExecuteConfigFile(state, PathOf("missing.cfg").c_str()));
  EXPECT_FALSE(ExecuteConfigFile(state, folder_.string().c_str()));
  EXPECT_FALSE(ExecuteConfigFile(state, nullptr));
}

// Editors that save UTF-8 may put a byte-order mark first; it belongs to no setting. Only the
// file's first three bytes count as a mark: one anywhere else is part of the text.
TEST_F(ConfigFile, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string text;
    size_t count;  // stored settings
    std::string storedName;
    const char* storedText;
  };
  const Case cases[] = {
      {"a stored setting", mark + "WindowWidth 1024\n", 1, "WindowWidth", "1024"},
      {"a mark alone", mark, 0, "", nullptr},
      {"a second mark stays", mark + mark + "Twice 1\n", 1, mark + "Twice", "1"},
      {"a mark on a later line stays", "First 1\n" + mark + "Later 2\n", 2, mark + "Later", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("marked.cfg", c.text);
    CConsoleState state;
    ASSERT_TRUE(ExecuteConfigFile(state, PathOf("marked.cfg").c_str()));
    EXPECT_EQ(state.Count(), c.count);
    // A file that holds only the mark stores nothing, so there is no name to look up.
    if (c.storedText != nullptr) { EXPECT_STREQ(TextOf(state, c.storedName.c_str()), c.storedText); }
  }

  // The first line may set a console variable too.
  g_port.Set(0);
  WriteFile("port.cfg", mark + "Test.Config.Port 27999\r\n");
  CConsoleState state;
  ASSERT_TRUE(ExecuteConfigFile(state, PathOf("port.cfg").c_str()));
  EXPECT_EQ(g_port.Get(), 27999);
  // Had the mark stayed in the name, the line would have matched no variable and ended up here as
  // a stored setting.
  EXPECT_EQ(state.Count(), 0u);
}

TEST_F(ConfigFile, ALongLineRunsAsOneLine) {
  // Read in 512-byte pieces, the text from character 512 on would run as a command of its own.
  std::string line = "+Motd \"" + std::string(504, 'a') + " +Injected 1 ";
  // The opening text takes 7 characters and the a's 504, so the space before +Injected is
  // character 511 and its plus sign is character 512, just where a second piece would begin. The
  // b's fill the line to 599 and the closing quote makes 600, which leaves 592 characters between
  // the quotes.
  line += std::string(599 - line.size(), 'b') + "\"";
  ASSERT_EQ(line.size(), 600u);
  WriteFile("long.cfg", line + "\n+After 1\n");
  CConsoleState state;
  CConsoleOutputCapture capture;
  ASSERT_TRUE(ExecuteConfigFile(state, PathOf("long.cfg").c_str()));
  EXPECT_EQ(std::string(TextOf(state, "Motd")), line.substr(7, 592));
  EXPECT_EQ(state.FindValue("Injected"), nullptr);
  EXPECT_STREQ(TextOf(state, "After"), "1");
  EXPECT_EQ(test::DescribeOutput(capture), "");
}

TEST_F(ConfigFile, TextPastTheTokenizerLimitsIsDroppedWithAWarning) {
  std::string many = "Test.Config.Args";
  for (int i = 0; i < 100; ++i) many += " arg" + std::to_string(i);
  const std::string huge = "+Huge " + std::string(10000, 'h');
  WriteFile("big.cfg", "+Before 1\n" + many + "; +Lost 1\n" + huge + "\n+After 1\n");
  CConsoleState state;
  CConsoleOutputCapture capture;
  g_argCounts.clear();
  ASSERT_TRUE(ExecuteConfigFile(state, PathOf("big.cfg").c_str()));
  // The line holds the command name and 100 arguments, but only 64 tokens are kept, so the command
  // runs with 63 arguments. What follows on that line, +Lost included, is dropped.
  EXPECT_EQ(g_argCounts, std::vector<int>{63});
  EXPECT_EQ(state.FindValue("Lost"), nullptr);
  // "+Huge" and its terminator take 6 bytes of the buffer and the value's own terminator takes 1;
  // the h's fill what is left.
  EXPECT_EQ(std::string(TextOf(state, "Huge")), std::string(kConsoleTokenBufferSize - 6 - 1, 'h'));
  EXPECT_STREQ(TextOf(state, "Before"), "1");
  EXPECT_STREQ(TextOf(state, "After"), "1");
  const std::vector<CConsoleOutputCapture::Line> printed = capture.Take();
  ASSERT_EQ(printed.size(), 2u);
  for (const CConsoleOutputCapture::Line& warning : printed) EXPECT_EQ(warning.colour, kConsoleColourWarning);
  EXPECT_NE(printed[0].text.find("big.cfg line 2 "), std::string::npos) << printed[0].text;
  EXPECT_NE(printed[1].text.find("big.cfg line 3 "), std::string::npos) << printed[1].text;
}

// Saves values full of characters that mean something to the tokenizer, runs the file into a
// second state and expects the same names, texts and numbers. In the file, % is the escape
// character: a percent sign is written as %% and a quote as %". Running a line drops one leading
// sign from the name, so +Plus is written as ++Plus, and the empty name as a lone +.
TEST_F(ConfigFile, SettingsReadBackAsWritten) {
  // 611 characters with the special ones in the middle, so the round trip also covers a line of
  // more than 512 bytes.
  const std::string longText = std::string(300, 'L') + " ; % \" ( ) " + std::string(300, 'l');
  const struct {
    const char* name;
    std::string text;
  } settings[] = {
      {"PlayerName", "Player One"},
      {"Percent", "100% sure %d %s %"},
      {"Quote", "say \"hi\"; quit"},
      {"Semicolon", "a;b; c"},
      {"Paren", "x);Injected 1;("},
      {"Groups", "((nested)) (open"},
      {"Spaces", "  padded  "},
      {"Long", longText},
      {"+Plus", "1"},
      {"-", "minus"},
      {"", "empty name"},
      {"Name with spaces", "v"},
  };
  CConsoleState state;
  std::vector<const char*> names;
  for (const auto& setting : settings) {
    ASSERT_NE(state.SetValueString(setting.name, setting.text.c_str()), nullptr);
    names.push_back(setting.name);
  }
  // The list decides what is saved: this setting is stored but not listed, so it stays out of the
  // file. The next name is listed but not stored, and it is skipped without making the save fail.
  state.SetValueString("Unlisted", "x");
  names.push_back("NeverStored");

  ASSERT_TRUE(
      SaveConsoleValues(state, PathOf("settings.cfg").c_str(), static_cast<int>(names.size()), names.data()));
  const std::string file = ReadFile("settings.cfg");
  EXPECT_NE(file.find("\"PlayerName\" \"Player One\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Percent\" \"100%% sure %%d %%s %%\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Quote\" \"say %\"hi%\"; quit\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"++Plus\" \"1\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"+\" \"empty name\"\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("Unlisted"), std::string::npos);

  CConsoleState reloaded;
  CConsoleOutputCapture capture;
  ASSERT_TRUE(ExecuteConfigFile(reloaded, PathOf("SETTINGS.CFG").c_str()));
  EXPECT_EQ(test::DescribeOutput(capture), "");
  EXPECT_EQ(reloaded.Count(), std::size(settings));
  for (const auto& setting : settings) {
    const CConsoleValue* value = reloaded.FindValue(setting.name);
    ASSERT_NE(value, nullptr) << "'" << setting.name << "'";
    // This comparison is case-sensitive, unlike the lookup, so it shows that the spelling of the
    // name survives.
    EXPECT_STREQ(value->GetName(), setting.name);
    EXPECT_EQ(value->GetText(), setting.text) << setting.name;
    EXPECT_EQ(value->GetFloat(), state.FindValue(setting.name)->GetFloat()) << setting.name;
  }
}

// A line break inside a value would end its line when the file is run. Tab, CR, LF and the 0x7f
// character are removed, which leaves abc. The name is written as it was stored, Tabbed, not as
// the list spells it.
TEST_F(ConfigFile, ControlCharactersAreLeftOutOfTheSettingsFile) {
  CConsoleState state;
  state.SetValueString("Tabbed", "a\tb\r\nc\x7f");
  const char* names[] = {"tabbed"};
  ASSERT_TRUE(SaveConsoleValues(state, PathOf("settings.cfg").c_str(), 1, names));
  EXPECT_EQ(ReadFile("settings.cfg"), "\"Tabbed\" \"abc\"\n");
}

TEST_F(ConfigFile, SavingFailsForNoNamesOrAnUnwritablePath) {
  CConsoleState state;
  state.SetValueString("A", "1");
  const char* names[] = {"A"};
  // An empty or null list is refused before anything is created, as the empty folder shows.
  EXPECT_FALSE(SaveConsoleValues(state, PathOf("settings.cfg").c_str(), 0, names));
  EXPECT_FALSE(SaveConsoleValues(state, PathOf("settings.cfg").c_str(), 1, nullptr));
  EXPECT_TRUE(Listing().empty());

  EXPECT_FALSE(SaveConsoleValues(state, PathOf("no-such-folder/settings.cfg").c_str(), 1, names));
  // A folder that already has the target's name cannot be replaced by a file, so the save fails at
  // a later point than with a missing parent folder.
  fs::create_directory(folder_ / "settings.cfg");
  EXPECT_FALSE(SaveConsoleValues(state, PathOf("settings.cfg").c_str(), 1, names));
  EXPECT_EQ(Listing(), std::vector<std::string>{"settings.cfg"});  // no temporary file left behind
  EXPECT_TRUE(fs::is_directory(folder_ / "settings.cfg"));
}

TEST_F(ConfigFile, TheSettingsFileIsReplacedWholeNeverRewrittenInPlace) {
  const std::string old = "\"A\" \"old\"\n";
  WriteFile("Settings.cfg", old);
  // The descriptor stays tied to the file that exists now. Rewriting that file in place would show
  // the new text through it, while putting another file under the same name does not.
  const int reader = open((folder_ / "Settings.cfg").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  CConsoleState state;
  state.SetValueString("A", "new");
  const char* names[] = {"A"};
  ASSERT_TRUE(SaveConsoleValues(state, PathOf("settings.cfg").c_str(), 1, names));

  // The file found case-insensitively was replaced by a complete new one; whoever had the old file
  // open still reads all of it.
  EXPECT_EQ(Listing(), std::vector<std::string>{"Settings.cfg"});
  EXPECT_EQ(ReadFile("Settings.cfg"), "\"A\" \"new\"\n");
  // Zero-filled and larger than the 10 bytes of the old text, so the bytes read end in a NUL and
  // extra content would change the returned size.
  char buffer[64] = {};
  EXPECT_EQ(pread(reader, buffer, sizeof(buffer), 0), static_cast<ssize_t>(old.size()));
  EXPECT_EQ(std::string(buffer), old);
  close(reader);
}

}  // namespace
}  // namespace qv
