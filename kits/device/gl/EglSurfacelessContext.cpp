// The headless context: EGL on Mesa's surfaceless platform, which needs neither a display server
// nor a render node (llvmpipe). The EGL display is initialised once and kept for the process's
// life: eglTerminate would pull it from under other devices, and it unloads the driver, which
// leaks what the driver keeps (and the next device would load it again).
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

#include "kits/device/gl/GlContext.h"

namespace devicekit::gl {

namespace {

std::mutex gDisplayLock;
EGLDisplay gDisplay = EGL_NO_DISPLAY;

EGLDisplay SurfacelessDisplay(std::string* error) {
  std::lock_guard<std::mutex> guard(gDisplayLock);
  if (gDisplay != EGL_NO_DISPLAY) return gDisplay;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    *error = "EGL has no eglGetPlatformDisplayEXT";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    *error = "no surfaceless EGL display";
    return EGL_NO_DISPLAY;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    *error = "eglInitialize failed on the surfaceless display";
    return EGL_NO_DISPLAY;
  }
  gDisplay = display;
  return display;
}

class CEglSurfacelessContext final : public CGlContext {
 public:
  CEglSurfacelessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~CEglSurfacelessContext() override {
    // Destroying a context current on this thread only marks it; letting go frees it.
    eglDestroyContext(display_, context_);
    if (eglGetCurrentContext() == context_) ReleaseCurrent();
  }

  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }

  void ReleaseCurrent() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
  }

  bool IsCurrent() const override { return eglGetCurrentContext() == context_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

}  // namespace

std::unique_ptr<CGlContext> CreateSurfacelessContext(std::string* error) {
  EGLDisplay display = SurfacelessDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = "EGL cannot bind the OpenGL API";
    return nullptr;
  }
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, 3,
      EGL_CONTEXT_MINOR_VERSION, 3,
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
#ifndef NDEBUG
      EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE,
#endif
      EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    *error = "no GL 3.3 core context on the surfaceless display";
    return nullptr;
  }
  auto result = std::make_unique<CEglSurfacelessContext>(display, context);
  if (!result->MakeCurrent()) {
    *error = "the surfaceless GL context cannot be made current";
    return nullptr;
  }
  return result;
}

}  // namespace devicekit::gl
