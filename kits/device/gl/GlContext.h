// The one GL context of a device, behind the two ways the back-end makes one: EGL surfaceless
// (headless: no window, the device renders only into its own textures) and an SDL GL context of
// the device's window. The device decides which thread holds it (GlContextHolder.h); this class
// only makes it current on or releases it from the calling thread.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace devicekit::gl {

class CGlContext {
 public:
  virtual ~CGlContext() = default;
  // Makes the context current on the calling thread; false when GL refuses (it is current on
  // another thread).
  virtual bool MakeCurrent() = 0;
  // The calling thread lets go of the context (and of its per-thread window-system state).
  virtual void ReleaseCurrent() = 0;
  // Whether the context is the one current on the calling thread (making another context current
  // on a thread, as creating a second device does, takes this one off it).
  virtual bool IsCurrent() const = 0;
  virtual SDL_Window* Window() const { return nullptr; }
  // Shows the default framebuffer of the window (nothing without one).
  virtual void SwapBuffers() {}
  // 0: no wait for the vertical blank, 1: wait. False when the driver refuses (Xvfb does).
  virtual bool SetSwapInterval(int interval) { return false; }
  // The window's drawable size in pixels (0 x 0 without a window).
  virtual void DrawableSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
  }
};

// A core 3.3 context on the surfaceless EGL platform, current on the calling thread; null with
// the reason in `error`.
std::unique_ptr<CGlContext> CreateSurfacelessContext(std::string* error);
// A core 3.3 context of an SDL window made with SDL_WINDOW_OPENGL, current on the calling thread;
// null with the reason in `error`.
std::unique_ptr<CGlContext> CreateWindowContext(SDL_Window* window, std::string* error);

}  // namespace devicekit::gl
