// quorvane runs the sample game in a window on a virtual X server; then the display goes away
// under it: the server ends, or it cuts the program's connection (what xkill does), or another
// program destroys the game window. Each time the program must end in order (the game's end
// reports come), say why, and exit with code 1, with no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/app/display/VirtualDisplay.h"

namespace qv::test {
namespace {

enum class Loss { kServerEnds, kConnectionCut, kWindowDestroyed };

struct Case {
  const char* what;
  Loss loss;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class DisplayLossTest : public testing::TestWithParam<Case> {};

TEST_P(DisplayLossTest, TheProgramEndsInOrderWithExitCode1) {
  if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
  const Case& c = GetParam();
  const fs::path folder =
      fs::temp_directory_path() / ("qv-display-" + std::to_string(getpid()) + "-" + std::to_string(int(c.loss)));
  fs::remove_all(folder);
  fs::create_directories(folder);
  VirtualDisplay server(folder);
  ASSERT_FALSE(server.Name().empty()) << ReadFile(folder / "xvfb.log");

  const fs::path log = folder / "quorvane.log";
  const pid_t program = StartProcess({QV_QUORVANE}, WindowedEnvironment(folder, server.Name()), log);
  ASSERT_GT(program, 0);

  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForWindow(display, log, "Game: client shell initialised", kStartLimit);
  ASSERT_NE(window, 0u) << ReadFile(log);

  switch (c.loss) {
    case Loss::kServerEnds:
      XCloseDisplay(display);
      display = nullptr;
      server.Kill();
      break;
    case Loss::kConnectionCut:
      XKillClient(display, window);
      break;
    case Loss::kWindowDestroyed:
      XDestroyWindow(display, window);
      break;
  }
  if (display != nullptr) {
    XSync(display, False);
    XCloseDisplay(display);
  }

  EXPECT_EQ(WaitExit(program, kEndLimit), 1);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("Game: client shell ends after"), std::string::npos) << text;
  EXPECT_NE(text.find("Quorvane: The connection to the display was lost."), std::string::npos) << text;
  for (const char* fault : {"runtime error", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "Segmentation"}) {
    EXPECT_EQ(text.find(fault), std::string::npos) << text;
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Losses, DisplayLossTest,
                         testing::Values(Case{"ServerEnds", Loss::kServerEnds},
                                         Case{"ConnectionCut", Loss::kConnectionCut},
                                         Case{"WindowDestroyed", Loss::kWindowDestroyed}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qv::test
