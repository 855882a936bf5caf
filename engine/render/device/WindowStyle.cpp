/*
 * Brings an SDL window into the state a display mode needs, then shows it. The windowed path
 * leaves full screen, restores the border and resizes around the old centre; the full-screen path
 * strips the border and switches the display mode. Each undoes what the other set, so a window can
 * go back and forth.
 */
#include "engine/render/device/WindowStyle.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {

// SDL takes sizes and positions as int; a mode's size is far below this.
constexpr int64_t kLargestExtent = 1 << 20;

// Limits the value before narrowing it: 0xFFFFFFFF becomes 1048576, where a direct cast would give
// -1.
int ClampExtent(uint32_t extent) { return static_cast<int>(std::min<int64_t>(extent, kLargestExtent)); }

void StyleWindowed(SDL_Window* window, uint32_t width, uint32_t height) {
  bool changed = false;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window, 0);
    changed = true;
  }
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) != 0) {
    SDL_SetWindowBordered(window, SDL_TRUE);
    changed = true;
  }
  int clientWidth = 0;
  int clientHeight = 0;
  SDL_GetWindowSize(window, &clientWidth, &clientHeight);
  const int wantedWidth = ClampExtent(width);
  const int wantedHeight = ClampExtent(height);
  // A window already in the wanted state keeps its position, so a reset at the same size does not
  // move it.
  if (!changed && clientWidth == wantedWidth && clientHeight == wantedHeight) return;
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  WindowFrame frame;
  // Without a window manager's answer the frame counts as none.
  if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) frame = {};
  // Uses the position and size read before the calls below change them; otherwise the old centre
  // would be lost.
  const ClientPlacement placement = CentreClientArea(x, y, clientWidth, clientHeight, width, height, frame);
  SDL_SetWindowSize(window, wantedWidth, wantedHeight);
  SDL_SetWindowPosition(window, placement.x, placement.y);
}

void StyleFullScreen(SDL_Window* window, uint32_t width, uint32_t height) {
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, 0, 0);
  SDL_DisplayMode mode{};
  mode.w = ClampExtent(width);
  mode.h = ClampExtent(height);
  // Format and refresh rate 0: the display's closest mode of that size.
  SDL_SetWindowDisplayMode(window, &mode);
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

}  // namespace

ClientPlacement CentreClientArea(int x, int y, int clientWidth, int clientHeight, uint32_t width, uint32_t height,
                                 const WindowFrame& frame) {
  // With an 800 x 600 client at (100, 100) the centre is (500, 400). For 1280 x 720 that gives
  // left -140 and top 40; with a frame of 8 left and 30 top, left becomes 8 and top stays 40.
  const int64_t centreX = static_cast<int64_t>(x) + clientWidth / 2;
  const int64_t centreY = static_cast<int64_t>(y) + clientHeight / 2;
  int64_t left = centreX - ClampExtent(width) / 2;
  int64_t top = centreY - ClampExtent(height) / 2;
  // Keeps the frame's left and top edges, and so the title bar, at 0 or beyond. The right and
  // bottom edges are not limited.
  if (left - frame.left < 0) left = frame.left;
  if (top - frame.top < 0) top = frame.top;
  return ClientPlacement{static_cast<int>(std::min<int64_t>(left, INT32_MAX)),
                         static_cast<int>(std::min<int64_t>(top, INT32_MAX))};
}

void ApplyWindowStyle(void* window, uint32_t width, uint32_t height, bool windowed, bool toolControl) {
  // With toolControl set the window is left wholly alone, not even shown.
  if (window == nullptr || toolControl) return;
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  if (windowed) {
    StyleWindowed(sdlWindow, width, height);
  } else {
    StyleFullScreen(sdlWindow, width, height);
  }
  SDL_ShowWindow(sdlWindow);
}

}  // namespace qv
