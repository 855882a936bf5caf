// The present: the back buffer drawn through the 256-entry gamma lookup (per channel) into the
// front image, which GetFrontBufferData reads; with a window, the front image is then blitted
// into the window's default framebuffer, flipped (GL's window rows run bottom up while the
// device's images keep Direct3D's top-first rows), and stretched when the window's size differs.
// The display's own gamma is never touched.
#pragma once

#include <cstdint>
#include <memory>

#include "kits/device/DeviceTypes.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlContextHolder.h"
#include "kits/device/gl/GlImage.h"

namespace devicekit::gl {

class CGlPresentPass {
 public:
  explicit CGlPresentPass(CContextHolder& holder);
  ~CGlPresentPass();
  // Compiles the program and makes the lookup texture (the caller holds the context); false
  // with the reason on stderr.
  bool Init(bool srgbDecode);

  // Draws `backBuffer` (a materialized A8R8G8B8 texture) through `ramp` into the front image
  // (made or remade for the size). Leaves GL state changed: the caller re-applies its own.
  void Resolve(GLuint backBuffer, uint32_t width, uint32_t height, const GammaRamp& ramp, bool rampChanged);
  // Blits the front image into the default framebuffer of the window (drawable size given).
  void BlitToWindow(int drawableWidth, int drawableHeight);
  // The front image's FBO for reading (0 before the first present).
  GLuint FrontFramebuffer() const { return frontFramebuffer_; }
  uint32_t FrontWidth() const { return width_; }
  uint32_t FrontHeight() const { return height_; }
  // Drops the GL objects through the holder.
  void Retire();

 private:
  void MakeFront(uint32_t width, uint32_t height);

  CContextHolder& holder_;
  bool srgbDecode_ = false;
  GLuint program_ = 0;
  GLuint vertexArray_ = 0;
  GLuint lookup_ = 0;
  GLuint sampler_ = 0;
  GLuint front_ = 0;
  GLuint frontFramebuffer_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace devicekit::gl
