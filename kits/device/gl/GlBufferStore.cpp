#include "kits/device/gl/GlBufferStore.h"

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
  if (Succeeded(result) && (flags & lock::kDiscard) != 0) discarded_.store(true, std::memory_order_release);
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
  if (discarded_.exchange(false, std::memory_order_acq_rel)) {
    // Fresh storage: draws already issued keep reading the old one.
    glBufferData(GL_COPY_WRITE_BUFFER, cpu_.Size(), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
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
