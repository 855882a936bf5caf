/*
 * Keeps framebuffers in a small unsorted vector that Get searches from the front, with a counter
 * as the clock for evicting the least recently used. Get makes GL calls itself, while deletions go
 * to the holder. A returned name is good only until a later Get evicts it or its entry is
 * forgotten, so callers should ask again, not store it.
 */
#include "kits/device/gl/GlFramebufferCache.h"

#include <cstdio>

namespace devicekit::gl {

namespace {

// Enough for every target set a frame binds; the least recently used goes beyond it.
constexpr size_t kMaxFramebuffers = 64;

}  // namespace

// Clear deletes through `holder_`, so the holder has to outlive the cache.
CFramebufferCache::~CFramebufferCache() { Clear(); }

GLuint CFramebufferCache::Get(const FramebufferKey& key) {
  ++clock_;
  for (Entry& entry : entries_) {
    if (entry.key == key) {
      entry.lastUse = clock_;
      // A hit binds nothing, while a miss leaves the new framebuffer bound, so callers cannot rely
      // on the binding.
      return entry.framebuffer;
    }
  }
  if (entries_.size() >= kMaxFramebuffers) {
    size_t oldest = 0;
    for (size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].lastUse < entries_[oldest].lastUse) oldest = i;
    }
    holder_.Delete(GlObjectKind::Framebuffer, entries_[oldest].framebuffer);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLenum drawBuffers[4];
  for (int i = 0; i < 4; ++i) {
    const ColorAttachment& c = key.color[i];
    if (c.texture != 0) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, c.target, c.texture, c.level);
      drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    } else {
      // GL_NONE keeps the slot, so shader output 2 still reaches colour 2 when colour 1 is empty.
      drawBuffers[i] = GL_NONE;
    }
  }
  if (key.depthStencil != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, key.depthHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, key.depthStencil);
  }
  glDrawBuffers(4, drawBuffers);
  glReadBuffer(key.color[0].texture != 0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "device: render target combination refused by GL (status 0x%04X)\n", status);
    // A refused key is not cached, so asking for it again repeats the attempt and the message.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    holder_.Delete(GlObjectKind::Framebuffer, framebuffer);
    return 0;
  }
  entries_.push_back(Entry{key, framebuffer, clock_});
  return framebuffer;
}

void CFramebufferCache::ForgetTexture(GLuint texture) {
  // 0 marks an empty slot, so matching it would drop every entry with a free colour slot.
  if (texture == 0) return;
  for (size_t i = 0; i < entries_.size();) {
    bool uses = false;
    for (const ColorAttachment& c : entries_[i].key.color) uses = uses || c.texture == texture;
    if (uses) {
      holder_.Delete(GlObjectKind::Framebuffer, entries_[i].framebuffer);
      // The next entry moves into position `i`, so the index must not advance here.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void CFramebufferCache::ForgetRenderbuffer(GLuint renderbuffer) {
  if (renderbuffer == 0) return;
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i].key.depthStencil == renderbuffer) {
      holder_.Delete(GlObjectKind::Framebuffer, entries_[i].framebuffer);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void CFramebufferCache::Clear() {
  for (const Entry& entry : entries_) holder_.Delete(GlObjectKind::Framebuffer, entry.framebuffer);
  entries_.clear();
}

}  // namespace devicekit::gl
