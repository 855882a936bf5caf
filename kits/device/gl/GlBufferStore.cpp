#include "kits/device/gl/GlBufferStore.h"

#include <cstring>

#include "kits/device/core/LockRules.h"
#include "kits/device/gl/GlContextHolder.h"

namespace devicekit::gl {

HResult CGlBufferStore::Init(uint32_t size, uint32_t usage, Pool pool) {
  usage_ = usage;
  pool_ = pool;
  return cpu_.Init(size);
}

HResult CGlBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  const HResult rule = CheckBufferLock(flags);
  if (Failed(rule)) return rule;
  std::lock_guard<std::mutex> guard(uploadLock_);
  const HResult result = cpu_.Lock(offset, size, flags, data);
  if (Succeeded(result)) {
    // Only a dynamic buffer gives its old contents up on a discard; on any other the flag is
    // ignored, as the design's device ignores it, and bytes outside the lock stay valid.
    if ((flags & lock::kDiscard) != 0 && (usage_ & usage::kDynamic) != 0) {
      discarded_.store(true, std::memory_order_release);
    }
    if ((flags & (lock::kDiscard | lock::kNoOverwrite)) == 0) overwrites_.store(true, std::memory_order_release);
  }
  return result;
}

HResult CGlBufferStore::Unlock() {
  std::lock_guard<std::mutex> guard(uploadLock_);
  const HResult result = cpu_.Unlock();
  if (Succeeded(result)) changed_.store(true, std::memory_order_release);
  return result;
}

GLuint CGlBufferStore::PrepareForDraw() {
  if (name_ != 0 && !changed_.load(std::memory_order_acquire)) return name_;
  std::lock_guard<std::mutex> guard(uploadLock_);
  const bool dynamic = (usage_ & usage::kDynamic) != 0;
  if (name_ == 0) {
    glGenBuffers(1, &name_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    discarded_.store(false, std::memory_order_release);
    if (cpu_.IsLocked()) {
      // Being written right now: the whole copy goes up once the lock ends.
      glBufferData(GL_COPY_WRITE_BUFFER, cpu_.Size(), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
      cpu_.MarkChanged(0, cpu_.Size());
      changed_.store(true, std::memory_order_release);
      return name_;
    }
    // The whole copy goes up at once; what changed before now is in it.
    uint32_t begin = 0;
    uint32_t end = 0;
    cpu_.TakeChanges(&begin, &end);
    changed_.store(false, std::memory_order_release);
    glBufferData(GL_COPY_WRITE_BUFFER, cpu_.Size(), cpu_.Data(), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return name_;
  }
  if (!changed_.load(std::memory_order_acquire)) return name_;
  // A buffer being written right now sends its bytes after the lock ends.
  if (cpu_.IsLocked()) return name_;
  changed_.store(false, std::memory_order_release);
  uint32_t begin = 0;
  uint32_t end = 0;
  if (!cpu_.TakeChanges(&begin, &end)) return name_;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  const bool discarded = discarded_.exchange(false, std::memory_order_acq_rel);
  const bool overwrites = overwrites_.exchange(false, std::memory_order_acq_rel);
  GLbitfield access = 0;
  if (discarded) {
    // The old contents go: draws already issued keep reading them while GL hands out fresh
    // storage (or the same, when nothing reads it any more; cheaper than new storage).
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  } else if (dynamic && !overwrites) {
    // Only bytes no issued draw reads changed: no wait for the GPU.
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  }
  if (access != 0) {
    void* mapped = glMapBufferRange(GL_COPY_WRITE_BUFFER, begin, end - begin, access);
    if (mapped != nullptr) {
      std::memcpy(mapped, cpu_.Data() + begin, end - begin);
      if (glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE) return name_;
    }
  }
  glBufferSubData(GL_COPY_WRITE_BUFFER, begin, end - begin, cpu_.Data() + begin);
  return name_;
}

void CGlBufferStore::Evict(CContextHolder& holder) {
  if (name_ == 0) return;
  holder.Delete(GlObjectKind::Buffer, name_);
  name_ = 0;
}

void CGlBufferStore::Retire(CContextHolder& holder) { Evict(holder); }

}  // namespace devicekit::gl
