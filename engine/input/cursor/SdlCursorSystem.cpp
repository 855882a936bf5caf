// ICursorSystem over SDL2. SDL keeps no display count (the service counts); confinement is the
// window's mouse rectangle, which SDL stores relative to the window.
#include <SDL2/SDL.h>

#include "engine/app/window/GameWindow.h"
#include "engine/input/cursor/CursorSystem.h"

namespace qv {
namespace {

// Asked anew on each call, so no window pointer is kept that could outlive its window. Callers
// must test for null.
SDL_Window* MainWindow() { return GetSdlWindow(GetMainGameWindow()); }

// Holds no state of its own. Callers speak in screen coordinates while SDL's warp and mouse
// rectangle are relative to the window, so the methods add or subtract the window position.
class CSdlCursorSystem final : public ICursorSystem {
 public:
  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  void* CreateColorCursor(const CursorImage& image) override {
    // The surface borrows the image's pixels without copying them, so the image must outlive it.
    // The cast only satisfies SDL's signature. This format means R, G, B, A byte order on any
    // machine, matching the decoder's output.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.rgba.data()), static_cast<int>(image.width), static_cast<int>(image.height),
        32, static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(surface, static_cast<int>(image.hotspotX), static_cast<int>(image.hotspotY));
    // The cursor does not depend on the surface once made, so the surface is freed whether or not
    // creation succeeded.
    SDL_FreeSurface(surface);
    return cursor;
  }
  void* CreateArrowCursor() override { return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); }
  void FreeCursor(void* cursor) override { SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor)); }
  void SetCursor(void* cursor) override { SDL_SetCursor(static_cast<SDL_Cursor*>(cursor)); }

  bool GetClientArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override {
    SDL_Window* window = MainWindow();
    if (window == nullptr) return false;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return true;
  }
  void WarpCursor(int32_t screenX, int32_t screenY) override {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!GetClientArea(x, y, w, h)) return;
    // With the window at 100, 50, a screen target of 500, 350 becomes 400, 300 inside it.
    SDL_WarpMouseInWindow(MainWindow(), screenX - x, screenY - y);
  }
  void SetCapture(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

  bool GetConfinement(CursorRect& rect) override {
    SDL_Window* window = MainWindow();
    const SDL_Rect* r = window != nullptr ? SDL_GetWindowMouseRect(window) : nullptr;
    if (r == nullptr) return false;
    int32_t x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // Exact reverse of the conversion in SetConfinement, so a rectangle reads back equal to the
    // one set: with the window at 100, edges 100 and 899 are stored as offset 0, width 799, and
    // return as 100 and 899. ClipCursorToWindow's comparison relies on this.
    rect = {x + r->x, y + r->y, x + r->x + r->w, y + r->y + r->h};
    return true;
  }
  void SetConfinement(const CursorRect* rect) override {
    SDL_Window* window = MainWindow();
    if (window == nullptr) return;
    if (rect == nullptr) {
      SDL_SetWindowMouseRect(window, nullptr);
      return;
    }
    int32_t x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    const SDL_Rect r{rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
    SDL_SetWindowMouseRect(window, &r);
  }
};

}  // namespace

// Built on the first call and kept until the process ends; callers get a reference and do not own
// it.
ICursorSystem& GetSdlCursorSystem() {
  static CSdlCursorSystem system;
  return system;
}

}  // namespace qv
