// Scripts that play oddly, through the real quorvane and its game module: keys SDL knows but that
// reach no key of the game, pad steps that change nothing, and a pad unplugged while it vibrates.
// Each script runs in its own short headless process; the report lines say what was played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/common/HeadlessProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(InputReplayScripts, ReportWhatReachedTheGame) {
  const struct {
    const char* script;
    const char* line;  // expected in the log
  } cases[] = {
      // One-character names SDL turns into key codes that no key of the keyboard sends.
      {"5 key ! down", "Game: input replay refused, unknown key \"!\"\n"},
      {"5 key \xc3\xa9 down", "Game: input replay refused, unknown key \"\xc3\xa9\"\n"},
      {"5 key Left Shift down; 6 key Space down", "Game: input replay played 2/2 steps"},
      // Only the plug at 10 and the unplug at 20 change the pad.
      {"5 pad unplug; 6 pad lx 1; 10 pad plug; 11 pad plug; 20 pad unplug; 21 pad unplug",
       "Game: input replay played 2/6 steps"},
      // The pad goes while it still vibrates from the dash; the next one plugged in is quiet until
      // its own dash.
      {"10 pad plug; 20 pad a down; 22 pad a up; 24 pad unplug; 40 pad plug",
       "Game: input replay played 5/5 steps, pad vibrations 1\n"},
      {"10 pad plug; 20 pad a down; 22 pad a up; 24 pad unplug; 40 pad plug; 60 pad a down; 62 pad a up",
       "Game: input replay played 7/7 steps, pad vibrations 2\n"},
  };
  const fs::path folder = fs::temp_directory_path() / ("qv-replayscripts-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string log;
    std::vector<std::string> args = {QV_QUORVANE, "-RunningUnderToolControl", "1 0",
                                     "+Game.Headless.QuitAfterFrames", "90", "+Game.Input.Replay", c.script};
    const std::vector<std::string> cheap = qv::test::CheapPictureValues();
    args.insert(args.end(), cheap.begin(), cheap.end());
    const int exitCode = qv::test::RunHeadlessToEnd(folder, args, log);
    EXPECT_EQ(exitCode, 0) << c.script << "\n" << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << c.script << "\n" << log;
  }
  fs::remove_all(folder);
}

}  // namespace
