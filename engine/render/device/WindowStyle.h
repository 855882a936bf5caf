// How the render device dresses its window for a mode, over SDL.
// - Windowed: the window leaves the full screen (SDL then gives the desktop its own mode back),
//   gets its border, and when that changed or its client area is not the mode's size, the client
//   area takes the mode's size around the old client area's centre, moved right or down so that
//   the window's frame never starts left of or above the screen. The desktop's mode is never
//   touched.
// - Full screen: the window becomes borderless at 0, 0 and takes the full screen with the
//   display mode closest to the mode's size (SDL changes the display's mode only while the
//   window holds the full screen, and restores the desktop when it leaves it or the program
//   ends).
// - Both show the window. Under an editor's tool control the window is the editor's: nothing is
//   changed. Without a window (headless) nothing happens.
//
// Threads: main thread (SDL's window calls).
#pragma once

#include <cstdint>

namespace qv {

// The frame around a window's client area, in pixels.
struct WindowFrame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

struct ClientPlacement {
  int x = 0;  // the client area's top-left corner on the screen
  int y = 0;
};

// Where a client area of width x height goes when it takes the place of the client area at
// (x, y) of clientWidth x clientHeight: the same centre (integer halves), moved right or down so
// that the frame's top-left corner is not negative.
ClientPlacement CentreClientArea(int x, int y, int clientWidth, int clientHeight, uint32_t width, uint32_t height,
                                 const WindowFrame& frame);

// `window` is an SDL_Window* (null: nothing).
void ApplyWindowStyle(void* window, uint32_t width, uint32_t height, bool windowed, bool toolControl);

}  // namespace qv
