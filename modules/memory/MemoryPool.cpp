#include "modules/memory/MemoryPool.h"

#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace qv::memory {

namespace {
constexpr size_t kElementAlign = alignof(std::max_align_t);
// The chunk header is padded so the first element keeps the element alignment.
constexpr size_t kChunkHeader = (sizeof(void*) + kElementAlign - 1) / kElementAlign * kElementAlign;
// A magazine holds about kMagazineBytes of elements, and 1 to 32 elements. A thread keeps about
// kThreadCacheBytes of full magazines per pool, and at least one.
constexpr size_t kMagazineBytes = 8 * 1024;
constexpr uint32_t kMaxMagazine = 32;
constexpr size_t kThreadCacheBytes = 64 * 1024;

uint32_t MagazineSizeFor(size_t stride) {
  const size_t n = kMagazineBytes / stride;
  return n < 1 ? 1 : n > kMaxMagazine ? kMaxMagazine : static_cast<uint32_t>(n);
}

uint32_t FullMagazinesPerThread(size_t stride, uint32_t magazine) {
  const size_t n = kThreadCacheBytes / (stride * magazine);
  return n < 1 ? 1 : static_cast<uint32_t>(n);
}
}  // namespace

void SpinLock::WaitUntilFree() {
  // Spin briefly (the holder is a few instructions from unlocking); if it is not, it was
  // probably preempted, so give the core away instead of burning the time slice.
  for (int spins = 0; flag_.load(std::memory_order_relaxed); ++spins) {
    if (spins < 64) {
      __builtin_ia32_pause();
    } else {
      sched_yield();
    }
  }
}

MemoryPool* MemoryPool::Create(size_t elementSize, size_t elementsPerChunk, OutOfMemorySignal& outOfMemory) {
  static_assert(sizeof(FreeNode) <= kElementAlign, "a free element's two words fit the smallest stride");
  if (elementSize == 0 || elementsPerChunk == 0) return nullptr;
  if (elementSize > SIZE_MAX - kElementAlign) return nullptr;
  const size_t stride = (elementSize + kElementAlign - 1) / kElementAlign * kElementAlign;
  if (elementsPerChunk > (SIZE_MAX - kChunkHeader) / stride) return nullptr;
  auto* pool = new (std::nothrow) MemoryPool(stride, elementsPerChunk, outOfMemory);
  if (pool == nullptr) outOfMemory.Raise();
  return pool;
}

MemoryPool::MemoryPool(size_t stride, size_t elementsPerChunk, OutOfMemorySignal& outOfMemory)
    : stride_(stride),
      perChunk_(elementsPerChunk),
      magazine_(MagazineSizeFor(stride)),
      fullPerThread_(FullMagazinesPerThread(stride, magazine_)),
      outOfMemory_(outOfMemory) {}

MemoryPool::ThreadCache* MemoryPool::CacheOfThisThread() {
  const uint32_t slot = CurrentThreadSlot();
  if (slot >= kThreadSlotCount) return nullptr;
  ThreadCache*& cache = caches_[slot];
  if (cache == nullptr) {
    // Without memory for a cache the thread simply uses the loose list.
    cache = new (std::nothrow) ThreadCache();
  }
  return cache;
}

void* MemoryPool::Alloc() {
  ThreadCache* cache = CacheOfThisThread();
  if (cache == nullptr) return AllocLoose();
  if (FreeNode* node = cache->loaded) {
    cache->loaded = node->next;
    --cache->loadedCount;
    return node;
  }
  return AllocSlow(*cache);
}

void MemoryPool::Free(void* element) {
  if (element == nullptr) return;
  auto* node = static_cast<FreeNode*>(element);
  ThreadCache* cache = CacheOfThisThread();
  if (cache == nullptr) return FreeLoose(node);
  if (cache->loadedCount < magazine_) {
    node->next = cache->loaded;
    cache->loaded = node;
    ++cache->loadedCount;
    return;
  }
  FreeSlow(*cache, node);
}

// The loaded magazine is empty: load a full one from the thread's stack, else from the depot
// (cutting a fresh chunk into magazines when the depot is empty), else gather loose elements.
void* MemoryPool::AllocSlow(ThreadCache& cache) {
  if (cache.full != nullptr) {
    cache.loaded = cache.full;
    cache.loadedCount = magazine_;
    cache.full = cache.full->nextMagazine;
    --cache.fullCount;
  } else {
    std::unique_lock<SpinLock> guard(lock_);
    if (fullMagazines_ == nullptr && loose_ == nullptr && !AddChunk()) {
      guard.unlock();
      // Raised outside the lock: the handler may well free pool elements.
      outOfMemory_.Raise();
      return nullptr;
    }
    if (fullMagazines_ != nullptr) {
      cache.loaded = fullMagazines_;
      cache.loadedCount = magazine_;
      fullMagazines_ = fullMagazines_->nextMagazine;
    } else {
      uint32_t n = 0;
      while (loose_ != nullptr && n < magazine_) {
        FreeNode* node = loose_;
        loose_ = node->next;
        node->next = cache.loaded;
        cache.loaded = node;
        ++n;
      }
      cache.loadedCount = n;
    }
  }
  FreeNode* node = cache.loaded;
  cache.loaded = node->next;
  --cache.loadedCount;
  return node;
}

// The loaded magazine is full: it goes onto the thread's stack, or to the depot when the stack
// is at its limit, and the element starts a new loaded magazine.
void MemoryPool::FreeSlow(ThreadCache& cache, FreeNode* node) {
  FreeNode* full = cache.loaded;
  if (cache.fullCount < fullPerThread_) {
    full->nextMagazine = cache.full;
    cache.full = full;
    ++cache.fullCount;
  } else {
    std::lock_guard<SpinLock> guard(lock_);
    full->nextMagazine = fullMagazines_;
    fullMagazines_ = full;
  }
  node->next = nullptr;
  cache.loaded = node;
  cache.loadedCount = 1;
}

void* MemoryPool::AllocLoose() {
  {
    std::lock_guard<SpinLock> guard(lock_);
    if (loose_ == nullptr && fullMagazines_ != nullptr) {
      // Break a full magazine up: its elements are linked by `next` already.
      loose_ = fullMagazines_;
      fullMagazines_ = fullMagazines_->nextMagazine;
    }
    if (loose_ != nullptr || AddChunk()) {
      if (loose_ == nullptr) {
        loose_ = fullMagazines_;
        fullMagazines_ = fullMagazines_->nextMagazine;
      }
      FreeNode* node = loose_;
      loose_ = node->next;
      return node;
    }
  }
  outOfMemory_.Raise();
  return nullptr;
}

void MemoryPool::FreeLoose(FreeNode* node) {
  std::lock_guard<SpinLock> guard(lock_);
  node->next = loose_;
  loose_ = node;
}

// Cuts a new chunk into full magazines for the depot, and the rest onto the loose list. The
// lowest addresses are handed out first.
bool MemoryPool::AddChunk() {
  auto* chunk = static_cast<Chunk*>(std::malloc(kChunkHeader + stride_ * perChunk_));
  if (chunk == nullptr) return false;
  chunk->next = chunks_;
  chunks_ = chunk;
  char* first = reinterpret_cast<char*>(chunk) + kChunkHeader;
  auto element = [&](size_t i) { return reinterpret_cast<FreeNode*>(first + i * stride_); };
  const size_t magazines = perChunk_ / magazine_;
  const size_t inMagazines = magazines * magazine_;
  for (size_t i = perChunk_; i-- > inMagazines;) {
    element(i)->next = loose_;
    loose_ = element(i);
  }
  for (size_t m = magazines; m-- > 0;) {
    const size_t begin = m * magazine_;
    for (size_t i = 0; i < magazine_; ++i) {
      element(begin + i)->next = i + 1 < magazine_ ? element(begin + i + 1) : nullptr;
    }
    element(begin)->nextMagazine = fullMagazines_;
    fullMagazines_ = element(begin);
  }
  return true;
}

void MemoryPool::Release() {
  // Elements in the caches live in the chunks: dropping the caches and the chunks frees them all.
  for (ThreadCache* cache : caches_) delete cache;
  Chunk* chunk = chunks_;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  delete this;
}

}  // namespace qv::memory
