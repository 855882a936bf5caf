// quorvane in a window on a virtual X server, played as a person would: closing the window ends
// the run with exit code 0. The program runs as it would by hand, without the test's LSAN_OPTIONS:
// whatever third-party libraries leak under a display (SDL's session-bus connection) must not
// fail a sanitizer build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/display/VirtualDisplay.h"

namespace qv::test {
namespace {

// What a window manager sends when the user closes the window.
void SendClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

TEST(WindowedRun, ClosingTheWindowEndsWithCode0) {
  if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
  const fs::path folder = fs::temp_directory_path() / ("qv-windowed-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  VirtualDisplay server(folder);
  ASSERT_FALSE(server.Name().empty()) << ReadFile(folder / "xvfb.log");

  std::vector<std::string> env;
  for (const std::string& entry : WindowedEnvironment(folder, server.Name())) {
    if (entry.rfind("LSAN_OPTIONS=", 0) != 0) env.push_back(entry);
  }
  const fs::path log = folder / "quorvane.log";
  const pid_t program = StartProcess({QV_QUORVANE}, env, log);
  ASSERT_GT(program, 0);

  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForWindow(display, log, "Game: client shell initialised", kStartLimit);
  ASSERT_NE(window, 0u) << ReadFile(log);
  SendClose(display, window);
  XSync(display, False);
  XCloseDisplay(display);

  EXPECT_EQ(WaitExit(program, kEndLimit), 0);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("Game: client shell ends after"), std::string::npos) << text;
  for (const char* fault : {"runtime error", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
    EXPECT_EQ(text.find(fault), std::string::npos) << text;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::test
