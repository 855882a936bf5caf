// Framebuffer objects keyed by what is attached: up to four colour attachments (texture, cube face
// or 0, level) and a depth-stencil renderbuffer. Binding a set of targets finds or makes the FBO;
// when a texture or renderbuffer goes, every FBO it was part of goes with it (before GL may hand
// its name out again).
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlContextHolder.h"

namespace devicekit::gl {

struct ColorAttachment {
  GLuint texture = 0;  // 0: nothing attached
  GLenum target = GL_TEXTURE_2D;  // GL_TEXTURE_2D or a GL_TEXTURE_CUBE_MAP_* face
  GLint level = 0;
  friend bool operator==(const ColorAttachment&, const ColorAttachment&) = default;
};

struct FramebufferKey {
  ColorAttachment color[4];
  GLuint depthStencil = 0;  // renderbuffer
  bool depthHasStencil = false;
  friend bool operator==(const FramebufferKey&, const FramebufferKey&) = default;
};

class CFramebufferCache {
 public:
  explicit CFramebufferCache(CContextHolder& holder) : holder_(holder) {}
  ~CFramebufferCache();

  // The FBO for the attachments (made and checked on first use; draw buffers set to the colour
  // attachments in order). 0 when GL finds the combination incomplete. The caller holds the
  // context.
  GLuint Get(const FramebufferKey& key);
  // Forgets (and deletes through the holder) every FBO with this texture or renderbuffer.
  void ForgetTexture(GLuint texture);
  void ForgetRenderbuffer(GLuint renderbuffer);
  void Clear();

 private:
  struct Entry {
    FramebufferKey key;
    GLuint framebuffer = 0;
    uint64_t lastUse = 0;
  };
  CContextHolder& holder_;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

}  // namespace devicekit::gl
