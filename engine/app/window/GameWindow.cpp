/*
 * Starts and stops SDL video under a use count and wraps each SDL window in a heap record that
 * callers hold as a handle. InitWindowSystem must come first, because the headless state it stores
 * decides which kind of window is created. The first window created is the main one until it is
 * destroyed. After a display loss, teardown skips its SDL calls and clears only the state kept
 * here.
 */
#include "engine/app/window/GameWindow.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/app/window/DisplayLoss.h"

namespace qv {

struct GameWindow {
  SDL_Window* window = nullptr;
  // Copied from the options at creation. Nonzero turns ShowGameWindow into a no-op, leaving the
  // window hidden as it was created.
  int toolControl = 0;
};

namespace {

int g_initCount = 0;
WindowHandle g_mainWindow = nullptr;
bool g_headless = false;

// A null driver leaves the choice to SDL. The hint is reset after the attempt, so a failed try
// does not influence the next one.
bool StartVideo(const char* driver) {
  if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);  // the environment still wins
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  if (driver) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return started;
}

bool StartHeadless() { return StartVideo("offscreen") || StartVideo("dummy"); }

// A driver named in SDL_VIDEODRIVER counts as a display, so the normal start is tried before the
// headless fallback.
bool HasDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
}

bool DriverIsHeadless() {
  const char* name = SDL_GetCurrentVideoDriver();
  return !name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

}  // namespace

bool InitWindowSystem(bool headless) {
  // Only the first call starts anything; nested calls ignore the headless argument. Each
  // successful call needs its own ShutdownWindowSystem, while a failed start leaves the count at 0
  // and can be retried.
  if (g_initCount > 0) {
    ++g_initCount;
    return true;
  }
  bool started;
  if (headless || !HasDisplay()) {
    started = StartHeadless();
  } else {
    started = StartVideo(nullptr) || StartHeadless();
  }
  if (!started) return false;
  // Asks the running driver instead of trusting the argument, since the fallback or the
  // environment may have chosen another one.
  g_headless = DriverIsHeadless();
  // Has to follow the start: it looks at the current driver's name and replaces the X handlers
  // installed until then.
  WatchDisplay();
  ++g_initCount;
  return true;
}

void ShutdownWindowSystem() {
  if (g_initCount == 0) return;
  if (--g_initCount == 0) {
    // The driver's end talks to the display, and after a loss its calls wait forever for
    // replies that never come: the process ends right after, leaving SDL as it is.
    if (!IsDisplayLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // Comes after SDL has quit, so a connection that breaks during the driver's own shutdown still
    // reaches the display-lost handler.
    RemoveDisplayWatch();
    g_headless = false;
  }
}

bool IsWindowSystemHeadless() { return g_headless; }

WindowHandle CreateGameWindow(const GameWindowOptions& options) {
  const char* caption = options.caption ? options.caption : kDefaultWindowCaption;
  SDL_Window* sdlWindow = nullptr;
  if (!g_headless) {
    // The renderer's device asks for a 3.3 core context; the attributes must be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    sdlWindow = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kGameWindowWidth,
                                 kGameWindowHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  }
  // Reached when headless or when the OpenGL window could not be made; a plain window is tried
  // before giving up with null.
  if (!sdlWindow) {
    sdlWindow = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kGameWindowWidth,
                                 kGameWindowHeight, SDL_WINDOW_HIDDEN);
  }
  if (!sdlWindow) return nullptr;
  auto* window = new GameWindow;
  window->window = sdlWindow;
  window->toolControl = options.toolControl;
  if (!g_mainWindow) g_mainWindow = window;
  return window;
}

WindowHandle GetMainGameWindow() { return g_mainWindow; }

void DestroyGameWindow(WindowHandle window) {
  if (!window) return;
  // Cleared before the record is freed, so GetMainGameWindow never returns this dead handle. The
  // next window created then becomes the main one.
  if (window == g_mainWindow) g_mainWindow = nullptr;
  // Once the display is lost, destroying the window would wait for its unmapping forever.
  if (!IsDisplayLost()) SDL_DestroyWindow(window->window);
  delete window;
}

void ShowGameWindow(WindowHandle window) {
  if (!window || window->toolControl != 0) return;
  SDL_ShowWindow(window->window);
  SDL_RaiseWindow(window->window);
}

void RestoreGameWindow(WindowHandle window) {
  if (window) SDL_RestoreWindow(window->window);
}

void MinimiseGameWindow(WindowHandle window) {
  if (window) SDL_MinimizeWindow(window->window);
}

void HideGameWindow(WindowHandle window) {
  if (window) SDL_HideWindow(window->window);
}

void RaiseGameWindow(WindowHandle window) {
  if (!window) return;
  if (IsGameWindowMinimised(window)) SDL_RestoreWindow(window->window);
  SDL_RaiseWindow(window->window);
}

bool IsGameWindowMinimised(WindowHandle window) {
  return window && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsGameWindowVisible(WindowHandle window) {
  return window && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_SHOWN) != 0;
}

const char* GetGameWindowCaption(WindowHandle window) {
  return window ? SDL_GetWindowTitle(window->window) : "";
}

SDL_Window* GetSdlWindow(WindowHandle window) { return window ? window->window : nullptr; }

bool IsGameWindowToolControlled(WindowHandle window) { return window && window->toolControl != 0; }

void ApplySystemKeyGrab(WindowHandle window, bool fullscreen, bool blockSystemKeys) {
  // The grab needs both conditions; a call with either one false releases a grab made earlier.
  if (window) SDL_SetWindowKeyboardGrab(window->window, fullscreen && blockSystemKeys ? SDL_TRUE : SDL_FALSE);
}

}  // namespace qv
