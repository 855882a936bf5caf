// The bytes of a vertex or index buffer as the GL back-end keeps them: a CPU copy (every pool;
// locks write it on any thread) and a GL buffer the context's holder makes and refreshes before
// a draw reads it. Only the bytes changed since the last refresh are sent; a Discard lock lets
// the holder give GL fresh storage first, so the GPU may go on reading the old contents.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kits/device/DeviceTypes.h"
#include "kits/device/core/BufferMemory.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

class CContextHolder;

class CGlBufferStore {
 public:
  HResult Init(uint32_t size, uint32_t usage, Pool pool);

  uint32_t Size() const { return cpu_.Size(); }
  uint32_t Usage() const { return usage_; }
  Pool GetPool() const { return pool_; }

  // The lock rules of the kit (size 0: to the end); any thread.
  HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  HResult Unlock();

  // ---- The holder's side (context current, device lock held)
  // The GL buffer with every finished write sent.
  GLuint PrepareForDraw();
  GLuint Name() const { return name_; }
  void Evict(CContextHolder& holder);
  void Retire(CContextHolder& holder);

 private:
  BufferMemory cpu_;
  // A lock does not begin while the holder reads the copy for an upload, so what a locker writes
  // after its lock is never read at the same time.
  std::mutex uploadLock_;
  uint32_t usage_ = 0;
  Pool pool_ = Pool::Default;
  std::atomic<bool> changed_{false};
  std::atomic<bool> discarded_{false};
  GLuint name_ = 0;
};

}  // namespace devicekit::gl
