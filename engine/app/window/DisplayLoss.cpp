#include "engine/app/window/DisplayLoss.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Last: Xlib's header defines macros (None, Bool, Status) that clash with names elsewhere.
#include <X11/Xlib.h>

namespace qv {
namespace {

std::atomic<DisplayLostHandler> g_handler{nullptr};
std::atomic<bool> g_lost{false};
std::atomic<bool> g_handling{false};
std::thread::id g_mainThread;
XIOErrorHandler g_previousIoHandler = nullptr;
XErrorHandler g_previousErrorHandler = nullptr;
bool g_watching = false;

[[noreturn]] void EndAtOnce() {
  std::fprintf(stderr, "The connection to the display was lost; ending at once.\n");
  std::fflush(nullptr);
  std::_Exit(kDisplayLostExitCode);
}

int OnXlibIoError(Display*) { OnDisplayLost(); }

// A protocol error is as final as Xlib's own handler made it (it ends the process), and what
// causes one here is the display taking the window away (destroyed from outside): the window
// system can go on no more than without a connection.
int OnXlibError(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "X error: %s (request %u, resource 0x%lx)\n", text,
               static_cast<unsigned>(error->request_code), static_cast<unsigned long>(error->resourceid));
  OnDisplayLost();
}

}  // namespace

DisplayLostHandler SetDisplayLostHandler(DisplayLostHandler handler) { return g_handler.exchange(handler); }

bool IsDisplayLost() { return g_lost.load(); }

void OnDisplayLost() {
  g_lost.store(true);
  const DisplayLostHandler handler = g_handler.load();
  if (handler == nullptr || std::this_thread::get_id() != g_mainThread || g_handling.exchange(true)) EndAtOnce();
  handler();
  EndAtOnce();
}

void WatchDisplay() {
  g_mainThread = std::this_thread::get_id();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (g_watching || driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  g_previousIoHandler = XSetIOErrorHandler(&OnXlibIoError);
  g_previousErrorHandler = XSetErrorHandler(&OnXlibError);
  g_watching = true;
}

void RemoveDisplayWatch() {
  if (!g_watching) return;
  XSetIOErrorHandler(g_previousIoHandler);
  XSetErrorHandler(g_previousErrorHandler);
  g_previousIoHandler = nullptr;
  g_previousErrorHandler = nullptr;
  g_watching = false;
}

}  // namespace qv
