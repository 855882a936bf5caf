// Vertex array objects keyed by the declaration, the buffers bound to the streams it reads (with
// their offsets and strides) and the index buffer. A draw finds or makes its VAO; when a buffer
// or declaration goes, the VAOs that used it go too.
#pragma once

#include <cstdint>
#include <vector>

#include "kits/device/DeviceTypes.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlContextHolder.h"
#include "kits/device/gl/GlStateMaps.h"

namespace devicekit::gl {

struct VertexStreamBinding {
  GLuint buffer = 0;
  uint32_t offset = 0;
  uint32_t stride = 0;
  friend bool operator==(const VertexStreamBinding&, const VertexStreamBinding&) = default;
};

struct VertexArrayKey {
  uint64_t declaration = 0;
  GLuint indexBuffer = 0;
  VertexStreamBinding streams[kStreamCount];  // streams the declaration does not read stay zero
  friend bool operator==(const VertexArrayKey&, const VertexArrayKey&) = default;
};

// One element of a declaration as GL feeds it.
struct ResolvedElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  GLuint location = 0;
  VertexAttribFormat format;
};

class CVertexArrayCache {
 public:
  explicit CVertexArrayCache(CContextHolder& holder) : holder_(holder) {}
  ~CVertexArrayCache();

  // The VAO (bound on return). The caller holds the context.
  GLuint Bind(const VertexArrayKey& key, const std::vector<ResolvedElement>& elements);
  void ForgetBuffer(GLuint buffer);
  void ForgetDeclaration(uint64_t declaration);
  void Clear();

 private:
  struct Entry {
    VertexArrayKey key;
    GLuint vertexArray = 0;
    uint64_t lastUse = 0;
  };
  void Forget(size_t index);

  CContextHolder& holder_;
  std::vector<Entry> entries_;
  size_t lastHit_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace devicekit::gl
