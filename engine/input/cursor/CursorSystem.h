// The seam between the cursor service and the window system: the few calls CZTCursor makes, so
// tests can count them on a fake. GetSdlCursorSystem answers the real one over SDL2, acting on the
// main game window (GetMainGameWindow); with no window, the window calls do nothing and answer
// false.
//
// Rectangles are in screen coordinates; right and bottom are inclusive edges as the service
// computes them.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/input/cursor/CursorFile.h"

namespace qv {

struct CursorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const CursorRect&) const = default;
};

class ICursorSystem {
 public:
  virtual ~ICursorSystem() = default;
  virtual void SetCursorVisible(bool visible) = 0;
  // System cursors: null when one cannot be made.
  virtual void* CreateColorCursor(const CursorImage& image) = 0;
  virtual void* CreateArrowCursor() = 0;
  virtual void FreeCursor(void* cursor) = 0;
  virtual void SetCursor(void* cursor) = 0;
  // The client area: origin on the screen and size. False without a window.
  virtual bool GetClientArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
  virtual void WarpCursor(int32_t screenX, int32_t screenY) = 0;
  virtual void SetCapture(bool on) = 0;
  // The current confinement; false when there is none.
  virtual bool GetConfinement(CursorRect& rect) = 0;
  // Null releases the confinement.
  virtual void SetConfinement(const CursorRect* rect) = 0;
};

ICursorSystem& GetSdlCursorSystem();

}  // namespace qv
