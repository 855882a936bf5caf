// Fixed-size element pool of the memory module: chunks of elements carved from malloc, a free
// list threaded through the free elements, and a spin lock (the pools are hit from any thread,
// and a critical section is a few instructions long).
#pragma once

#include <atomic>
#include <cstddef>

#include "modules/memory/IMemory.h"

namespace qv::memory {

class SpinLock {
 public:
  void lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
      while (flag_.load(std::memory_order_relaxed)) {
        __builtin_ia32_pause();
      }
    }
  }
  void unlock() { flag_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> flag_{false};
};

class MemoryPool final : public IMemoryPool {
 public:
  MemoryPool(size_t elementSize, size_t elementsPerChunk, OutOfMemoryHandler* handler, void** handlerUser);

  void* Alloc() override;
  void Free(void* element) override;
  void Release() override;

 private:
  ~MemoryPool() = default;
  bool AddChunk();  // called with the lock held

  struct FreeNode {
    FreeNode* next;
  };
  struct Chunk {
    Chunk* next;
  };

  size_t stride_;
  size_t perChunk_;
  SpinLock lock_;
  FreeNode* free_ = nullptr;
  Chunk* chunks_ = nullptr;
};

}  // namespace qv::memory
