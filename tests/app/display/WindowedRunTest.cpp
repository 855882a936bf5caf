// quorvane in a window on a virtual X server, played as a person would: a click on the menu's
// "start" button runs its command, and closing the window ends the run with exit code 0. The
// program runs as it would by hand, without the test's LSAN_OPTIONS: whatever third-party
// libraries leak under a display (SDL's session-bus connection) must not fail a sanitizer build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/display/VirtualDisplay.h"

namespace qv::test {
namespace {

// Where game/ui/menu.movdesc puts the centre of "start" on its 800 x 600 stage; the movie fills
// the screen, which the window shows stretched over its client area.
constexpr int kStageWidth = 800;
constexpr int kStageHeight = 600;
constexpr int kStartX = 400;
constexpr int kStartY = 280;

void SendButton(Display* display, Window window, int x, int y, bool down) {
  XEvent event{};
  event.xbutton.type = down ? ButtonPress : ButtonRelease;
  event.xbutton.display = display;
  event.xbutton.window = window;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.button = Button1;
  event.xbutton.same_screen = True;
  event.xbutton.state = down ? 0 : Button1Mask;
  XSendEvent(display, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
}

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

TEST(WindowedRun, AClickRunsTheMenuCommandAndClosingTheWindowEndsWithCode0) {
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
  // The pointer moving in gives the window the focus (no window manager runs), and SDL drops a
  // click that comes within 10 ms of a focus change unless told otherwise; a loaded machine can
  // hand the program both in one pump.
  env.push_back("SDL_MOUSE_FOCUS_CLICKTHROUGH=1");
  const fs::path log = folder / "quorvane.log";
  const pid_t program = StartProcess({QV_QUORVANE}, env, log);
  ASSERT_GT(program, 0);

  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForWindow(display, log, "Game: menu up", kStartLimit);
  ASSERT_NE(window, 0u) << ReadFile(log);
  XWindowAttributes area{};
  ASSERT_NE(XGetWindowAttributes(display, window, &area), 0);
  const int x = kStartX * area.width / kStageWidth;
  const int y = kStartY * area.height / kStageHeight;
  // The pointer moves there for real (the program hears it enter and move), then clicks.
  XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  SendButton(display, window, x, y, true);
  SendButton(display, window, x, y, false);
  XSync(display, False);
  const auto limit = Clock::now() + kStartLimit;
  while (Clock::now() < limit && ReadFile(log).find("Game: menu command") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  SendClose(display, window);
  XSync(display, False);
  XCloseDisplay(display);

  EXPECT_EQ(WaitExit(program, kEndLimit), 0);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("Game: menu command StartGame (arena)"), std::string::npos) << text;
  EXPECT_NE(text.find("Game: UI command ran: StartGame (arena)"), std::string::npos) << text;
  for (const char* fault : {"runtime error", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
    EXPECT_EQ(text.find(fault), std::string::npos) << text;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::test
