// A virtual X server (Xvfb) for tests that run quorvane in a window, and what they do with it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/HeadlessProcess.h"

// Last: Xlib's header defines macros (None, Bool, Status) that clash with names elsewhere.
#include <X11/Xlib.h>

namespace qv::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr char kXvfb[] = "/usr/bin/Xvfb";
inline constexpr auto kStartLimit = std::chrono::seconds(90);
inline constexpr auto kEndLimit = std::chrono::seconds(90);

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for the process to end; its exit code, -1 for a signal, -2 (after killing it) when it
// did not end in time.
inline int WaitExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (Clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

// A virtual X server on a display number it picks itself (-displayfd).
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = qv::test::StartProcess(
        {kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
        {"HOME=" + folder.string()}, folder / "xvfb.log");
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_, std::chrono::seconds(30));
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }  // empty when the server did not start
  void Kill() {
    kill(pid_, SIGKILL);
    WaitExit(pid_, std::chrono::seconds(30));
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

inline Window FindNamedWindow(Display* display, Window parent, const char* name) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
    if (found == 0) found = FindNamedWindow(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The headless environment of `folder` with the display instead of SDL's dummy video driver.
inline std::vector<std::string> WindowedEnvironment(const fs::path& folder, const std::string& display) {
  std::vector<std::string> env;
  for (const std::string& entry : HeadlessEnvironment(folder)) {
    if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  return env;
}

inline int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// FindNamedWindow while the program makes and drops windows of its own (its GL device probes the
// display with a short-lived hidden one): a window gone between the listing and the question is
// skipped instead of ending the test with Xlib's error exit.
inline Window FindNamedWindowWhileTheyChange(Display* display, const char* name) {
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
  const Window found = FindNamedWindow(display, DefaultRootWindow(display), name);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

// Waits until the program's window exists and its log holds `text`; the window, or 0.
inline Window WaitForWindow(Display* display, const fs::path& log, const std::string& text,
                            std::chrono::seconds limit) {
  Window window = 0;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (window == 0) window = FindNamedWindowWhileTheyChange(display, "Quorvane");
    if (window != 0 && ReadFile(log).find(text) != std::string::npos) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

}  // namespace qv::test
