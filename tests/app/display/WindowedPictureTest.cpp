// quorvane drawing into its window on a virtual X server: the window takes the mode's size and
// shows the sample game's picture once its menu is clicked away (the scene covers the whole back
// buffer; its centre pixel, read back from the device at the end of the run, is opaque), and the
// display's own mode is never changed (a window never touches it; a full-screen mode the display
// does not list falls back to the display's size).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/display/VirtualDisplay.h"

namespace qv::test {
namespace {

struct PictureCase {
  const char* what;
  std::vector<std::string> args;
  int windowWidth;
  int windowHeight;
  const char* report;  // the device's run line up to its centre pixel's colour
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.what; }

class WindowedPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WindowedPictureTest, TheWindowShowsTheGamesPictureAndTheDisplayKeepsItsMode) {
  if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
  const PictureCase& c = GetParam();
  const fs::path folder = fs::temp_directory_path() / ("qv-picture-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  VirtualDisplay server(folder);
  ASSERT_FALSE(server.Name().empty()) << ReadFile(folder / "xvfb.log");

  std::vector<std::string> env;
  for (const std::string& entry : WindowedEnvironment(folder, server.Name())) {
    if (entry.rfind("LSAN_OPTIONS=", 0) != 0) env.push_back(entry);
  }
  std::vector<std::string> args = {QV_QUORVANE};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // The menu fills the screen until the game starts: the run clicks its "start" (half a second
  // after it comes up), so the last frames show the game's own picture.
  args.insert(args.end(), {"+Game.Headless.QuitAfterFrames", "90", "+Game.UI.Click", "start"});
  const fs::path log = folder / "quorvane.log";
  const pid_t program = StartProcess(args, env, log);
  ASSERT_GT(program, 0);

  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForWindow(display, log, "Game: menu up", kStartLimit);
  ASSERT_NE(window, 0u) << ReadFile(log);
  XWindowAttributes area{};
  ASSERT_NE(XGetWindowAttributes(display, window, &area), 0);
  EXPECT_EQ(area.width, c.windowWidth);
  EXPECT_EQ(area.height, c.windowHeight);
  EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), 1024);
  EXPECT_EQ(DisplayHeight(display, DefaultScreen(display)), 768);
  XCloseDisplay(display);

  EXPECT_EQ(WaitExit(program, kEndLimit), 0);
  const std::string text = ReadFile(log);
  // What the scene shows at the centre is the game's to choose; that it was read back from the
  // presented picture, whole and opaque, is the device's.
  const size_t at = text.find(c.report);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  unsigned r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(std::sscanf(line.c_str() + std::string(c.report).size(), " R %u G %u B %u A %u", &r, &g, &b, &a),
            4)
      << line;
  EXPECT_EQ(a, 255u) << line;
  // The game clears to its sample colour before the scene; the scene's frame covers it.
  EXPECT_FALSE(r == 32 && g == 64 && b == 96) << "the scene left the clear colour: " << line;
  for (const char* fault : {"runtime error", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
    EXPECT_EQ(text.find(fault), std::string::npos) << text;
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WindowedPictureTest,
    ::testing::Values(PictureCase{"windowed",
                                  {"+Windowed", "1", "+ScreenWidth", "800", "+ScreenHeight", "600"},
                                  800,
                                  600,
                                  "at 800 x 600 windowed, 90 frames presented, back buffer centre pixel"},
                      PictureCase{
                          "full screen at a size the display does not list",
                          {"+Fullscreen", "True", "+ScreenWidth", "800", "+ScreenHeight", "600"},
                          1024,
                          768,
                          "at 1024 x 768 full screen, 90 frames presented, back buffer centre pixel"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
      return info.index == 0 ? std::string("Windowed") : std::string("FullScreen");
    });

}  // namespace
}  // namespace qv::test
