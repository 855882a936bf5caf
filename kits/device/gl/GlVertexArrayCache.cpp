/*
 * Keeps a list of vertex array objects and hands each draw the one whose key matches, building it
 * on the first request. A lookup tries the last hit, then scans the list, and stamps what it finds
 * with a clock that rises on every Bind, so the entry with the smallest stamp is the one to evict.
 * Removal goes through the context holder, which the cache references and does not own.
 */
#include "kits/device/gl/GlVertexArrayCache.h"

namespace devicekit::gl {

namespace {

// Dynamic buffers bound at many offsets make many VAOs; the least recently used go beyond this.
constexpr size_t kMaxVertexArrays = 256;

}  // namespace

CVertexArrayCache::~CVertexArrayCache() { Clear(); }

GLuint CVertexArrayCache::Bind(const VertexArrayKey& key, const std::vector<ResolvedElement>& elements) {
  ++clock_;
  // Consecutive draws mostly repeat the previous key.
  if (lastHit_ < entries_.size() && entries_[lastHit_].key == key) {
    entries_[lastHit_].lastUse = clock_;
    glBindVertexArray(entries_[lastHit_].vertexArray);
    return entries_[lastHit_].vertexArray;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) {
      entries_[i].lastUse = clock_;
      lastHit_ = i;
      glBindVertexArray(entries_[i].vertexArray);
      return entries_[i].vertexArray;
    }
  }
  if (entries_.size() >= kMaxVertexArrays) {
    size_t oldest = 0;
    for (size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].lastUse < entries_[oldest].lastUse) oldest = i;
    }
    Forget(oldest);
  }
  GLuint vertexArray = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  for (const ResolvedElement& element : elements) {
    const VertexStreamBinding& stream = key.streams[element.stream];
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
    glEnableVertexAttribArray(element.location);
    // With a buffer bound, GL reads the pointer argument as a byte offset, here the stream's start
    // plus the element's place in the vertex.
    const uintptr_t offset = static_cast<uintptr_t>(stream.offset) + element.offset;
    glVertexAttribPointer(element.location, element.format.size, element.format.type, element.format.normalized,
                          static_cast<GLsizei>(stream.stride), reinterpret_cast<const void*>(offset));
  }
  // Each attribute has already recorded its buffer, so this unbinding loses nothing. The index
  // buffer binding is part of the VAO itself and must stay bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, key.indexBuffer);
  entries_.push_back(Entry{key, vertexArray, clock_});
  lastHit_ = entries_.size() - 1;
  return vertexArray;
}

void CVertexArrayCache::Forget(size_t index) {
  holder_.Delete(GlObjectKind::VertexArray, entries_[index].vertexArray);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // Erasing shifts later entries down, so the remembered index is set out of range to make the
  // next Bind scan.
  lastHit_ = entries_.size();
}

// Must run when a buffer is deleted: GL can hand the same name out again, and an old key would
// then match a VAO still tied to the former storage.
void CVertexArrayCache::ForgetBuffer(GLuint buffer) {
  if (buffer == 0) return;
  for (size_t i = 0; i < entries_.size();) {
    bool uses = entries_[i].key.indexBuffer == buffer;
    for (const VertexStreamBinding& s : entries_[i].key.streams) uses = uses || s.buffer == buffer;
    if (uses) {
      Forget(i);
    } else {
      ++i;
    }
  }
}

void CVertexArrayCache::ForgetDeclaration(uint64_t declaration) {
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i].key.declaration == declaration) {
      Forget(i);
    } else {
      ++i;
    }
  }
}

void CVertexArrayCache::Clear() {
  for (const Entry& entry : entries_) holder_.Delete(GlObjectKind::VertexArray, entry.vertexArray);
  entries_.clear();
  lastHit_ = 0;
}

}  // namespace devicekit::gl
