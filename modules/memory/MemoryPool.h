// Fixed-size element pool of the memory module. Elements are carved from malloc'd chunks and
// kept on free lists threaded through the free elements themselves.
// - Each thread has, per pool, a loaded magazine (a free list of up to one magazine of
//   elements) and a stack of full magazines, together up to about kThreadCacheBytes. Alloc pops
//   and free pushes on the loaded magazine, which is swapped whole with the stack when it runs
//   empty or full. This common path takes no lock and no atomic operation, and elements a thread
//   frees stay warm in its core's cache for its next allocations.
// - Beyond that the thread exchanges whole magazines with the pool's depot of full magazines
//   under a spin lock: one O(1) step per magazine.
// - Fresh chunks are cut into full magazines; elements that do not fill one, and the elements of
//   threads without a slot (more than kThreadSlotCount threads at once), go on a loose list.
// Safe from any thread; Release only while no other thread uses the pool.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modules/memory/IMemory.h"
#include "modules/memory/OutOfMemory.h"
#include "modules/memory/ThreadSlot.h"

namespace qv::memory {

class SpinLock {
 public:
  void lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
      WaitUntilFree();
    }
  }
  void unlock() { flag_.store(false, std::memory_order_release); }

 private:
  void WaitUntilFree();

  std::atomic<bool> flag_{false};
};

class MemoryPool final : public IMemoryPool {
 public:
  // Null when the sizes are 0, when a chunk's byte size would overflow, or when the pool object
  // itself cannot be allocated.
  static MemoryPool* Create(size_t elementSize, size_t elementsPerChunk, OutOfMemorySignal& outOfMemory);

  void* Alloc() override;
  void Free(void* element) override;
  void Release() override;

 private:
  // A free element: the next element of its list, and (first element of a magazine in the
  // depot only) the next magazine. Elements are at least 16 bytes, so both words fit.
  struct FreeNode {
    FreeNode* next;
    FreeNode* nextMagazine;
  };
  struct Chunk {
    Chunk* next;
  };
  // One thread's magazines; touched only by the thread holding the slot (and by Release).
  // Aligned to a cache line so two threads' caches never share one.
  struct alignas(64) ThreadCache {
    FreeNode* loaded = nullptr;
    uint32_t loadedCount = 0;
    uint32_t fullCount = 0;
    FreeNode* full = nullptr;  // full magazines linked by nextMagazine
  };

  MemoryPool(size_t stride, size_t elementsPerChunk, OutOfMemorySignal& outOfMemory);
  ~MemoryPool() = default;

  ThreadCache* CacheOfThisThread();
  void* AllocSlow(ThreadCache& cache);
  void FreeSlow(ThreadCache& cache, FreeNode* node);
  void* AllocLoose();
  void FreeLoose(FreeNode* node);
  bool AddChunk();  // called with the lock held

  const size_t stride_;
  const size_t perChunk_;
  const uint32_t magazine_;       // elements per magazine
  const uint32_t fullPerThread_;  // full magazines a thread keeps before it feeds the depot
  OutOfMemorySignal& outOfMemory_;
  // Written only by the thread that holds the slot; a slot passes between threads through
  // ThreadSlot's atomics, which order the accesses.
  ThreadCache* caches_[kThreadSlotCount] = {};

  SpinLock lock_;
  FreeNode* fullMagazines_ = nullptr;  // the depot: full magazines linked by nextMagazine
  FreeNode* loose_ = nullptr;
  Chunk* chunks_ = nullptr;
};

}  // namespace qv::memory
