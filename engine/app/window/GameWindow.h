// The game window: SDL video start and stop, and the one 320 x 200 window (centred, fixed size,
// caption, system menu, minimise box) that the engine renders into. Headless runs use SDL's
// offscreen (else dummy) video driver, so the window and its events exist without a display.
#pragma once

#include <SDL2/SDL_video.h>

namespace qv {

struct GameWindow;                 // opaque
using WindowHandle = GameWindow*;  // null: no window

constexpr int kGameWindowWidth = 320;
constexpr int kGameWindowHeight = 200;
constexpr const char* kDefaultWindowCaption = "Quorvane";

// Starts SDL video and events on the calling thread, which must be the main thread and stays the
// only one that creates windows and pumps events. headless: use the offscreen (else dummy) driver;
// without a display ($DISPLAY and $WAYLAND_DISPLAY unset, no $SDL_VIDEODRIVER) or when the normal
// drivers fail, runs headless too. False when no driver starts (SDL_GetError says why). Calls
// nest: each successful call needs one ShutdownWindowSystem. While it runs, a lost display
// connection goes to the display-lost handler (DisplayLoss.h).
bool InitWindowSystem(bool headless);
void ShutdownWindowSystem();
// True when the started driver has no display (offscreen or dummy).
bool IsWindowSystemHeadless();

struct GameWindowOptions {
  const char* caption = kDefaultWindowCaption;  // null: the default
  int toolControl = 0;  // the first "RunningUnderToolControl" number; not 0 keeps the window hidden
};

// Creates the window hidden (ShowGameWindow shows it). Null on failure. Main thread. With a
// display the window is made for OpenGL (a 3.3 core context, which the renderer's device makes
// in it); where that is refused it is made without.
WindowHandle CreateGameWindow(const GameWindowOptions& options);
void DestroyGameWindow(WindowHandle window);  // null is ignored
// The window the engine renders into: the first one created and not yet destroyed; null when
// none exists (engine code that is not the program entry reaches it here).
WindowHandle GetMainGameWindow();

// Main thread. Each ignores a null handle.
// Shows the window normally, raised and focused, unless the tool-control number is not zero.
void ShowGameWindow(WindowHandle window);
// Restores a minimised window.
void RestoreGameWindow(WindowHandle window);
// What the game module asks when it gives up the video: minimise, or hide the window.
void MinimiseGameWindow(WindowHandle window);
void HideGameWindow(WindowHandle window);
// What a second start asks of the first: restore when minimised, then to the front.
void RaiseGameWindow(WindowHandle window);
bool IsGameWindowMinimised(WindowHandle window);
bool IsGameWindowVisible(WindowHandle window);
const char* GetGameWindowCaption(WindowHandle window);
SDL_Window* GetSdlWindow(WindowHandle window);  // for the renderer's context; null for null
// True when the window runs under an editor's tool control (its number is not zero).
bool IsGameWindowToolControlled(WindowHandle window);

// The nearest counterpart of swallowing the system keys: while the window is fullscreen and the
// client asks to block system keys, SDL grabs the keyboard. Main thread.
void ApplySystemKeyGrab(WindowHandle window, bool fullscreen, bool blockSystemKeys);

}  // namespace qv
