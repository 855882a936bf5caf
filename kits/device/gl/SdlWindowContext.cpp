// The windowed context: SDL's GL context of the device's window (GLX or EGL underneath, as SDL
// chooses). The window itself belongs to the engine; the context belongs to the device.
#include <SDL2/SDL.h>

#include "kits/device/gl/GlContext.h"

namespace devicekit::gl {

namespace {

class CSdlWindowContext final : public CGlContext {
 public:
  CSdlWindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~CSdlWindowContext() override {
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }

  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  void ReleaseCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }
  bool IsCurrent() const override { return SDL_GL_GetCurrentContext() == context_; }
  SDL_Window* Window() const override { return window_; }
  void SwapBuffers() override { SDL_GL_SwapWindow(window_); }
  bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
  void DrawableSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(window_, width, height); }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<CGlContext> CreateWindowContext(SDL_Window* window, std::string* error) {
  if (window == nullptr) {
    *error = "no window for the GL context";
    return nullptr;
  }
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
    *error = "the window was not made with SDL_WINDOW_OPENGL";
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#ifndef NDEBUG
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device renders into its own textures; the window only receives the final blit.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    *error = std::string("no GL 3.3 core context for the window: ") + SDL_GetError();
    return nullptr;
  }
  return std::make_unique<CSdlWindowContext>(window, context);
}

}  // namespace devicekit::gl
