/*
 * Reads the main game window's position and size from SDL at each call, keeping the zero defaults
 * without a window.
 */
#include "engine/input/devices/ClientArea.h"

#include <SDL2/SDL_video.h>

#include "engine/app/window/GameWindow.h"

namespace qv {

ClientArea GetMainClientArea() {
  ClientArea area;
  SDL_Window* window = GetSdlWindow(GetMainGameWindow());
  if (window == nullptr) return area;
  SDL_GetWindowPosition(window, &area.left, &area.top);
  SDL_GetWindowSize(window, &area.width, &area.height);
  return area;
}

}  // namespace qv
