#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/net/message/Message.h"

namespace qv {
namespace {

constexpr size_t kBlocksPerPoolChunk = 1024;

// Neither the pool nor the free-list lock is ever destroyed: readers held by static objects may
// release their chunks after other statics are gone.
CFixedPool& BlockPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(MessageBlock), kBlocksPerPoolChunk);
  return *pool;
}

std::mutex& FreeListLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

[[maybe_unused]] const bool s_poolsReady = (BlockPool(), FreeListLock(), true);

// Guarded by FreeListLock().
MessageChunk* s_freeHead = nullptr;

std::atomic<size_t> s_chunksCreated{0};
std::atomic<size_t> s_chunksOnFreeList{0};
std::atomic<size_t> s_blocksInUse{0};

MessageBlock* NewBlock() {
  void* storage = BlockPool().Alloc();
  if (storage == nullptr) {
    // Appending cannot fail by contract; without memory there is no message to keep.
    std::fprintf(stderr, "out of memory for message blocks\n");
    std::abort();
  }
  s_blocksInUse.fetch_add(1, std::memory_order_relaxed);
  return new (storage) MessageBlock;
}

}  // namespace

// Reference counting
// Counts above 1 move without any lock. Every move between 0 and 1 (the last release, the first
// reference to a fresh chunk, an AddRef on a released chunk) happens under the free-list lock, so
// "count 0" and "on the free list" change together: a count that reaches 0 pushes the chunk
// exactly once, and a chunk on the list is always unlinked before its count leaves 0.

MessageChunk* AllocMessageChunk() {
  {
    std::lock_guard<std::mutex> guard(FreeListLock());
    if (MessageChunk* chunk = s_freeHead) {
      s_freeHead = chunk->nextFree_;
      s_chunksOnFreeList.fetch_sub(1, std::memory_order_relaxed);
      chunk->nextFree_ = nullptr;
      chunk->onFreeList_ = false;
      chunk->Empty();
      return chunk;
    }
  }
  void* storage = MemAlloc(sizeof(MessageChunk));
  if (storage == nullptr) {
    std::fprintf(stderr, "out of memory for message chunks\n");
    std::abort();
  }
  s_chunksCreated.fetch_add(1, std::memory_order_relaxed);
  return new (storage) MessageChunk;
}

void MessageChunk::AddRef() {
  uint32_t count = refCount_.load(std::memory_order_relaxed);
  while (count != 0) {
    if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return;
  }
  std::lock_guard<std::mutex> guard(FreeListLock());
  if (onFreeList_) {
    // Someone kept a pointer after its last release. The chunk is taken back as if freshly
    // allocated; its old contents are gone.
#ifndef NDEBUG
    std::fprintf(stderr, "message chunk %p referenced again after its release\n", static_cast<void*>(this));
#endif
    MessageChunk** link = &s_freeHead;
    while (*link != this) link = &(*link)->nextFree_;
    *link = nextFree_;
    nextFree_ = nullptr;
    onFreeList_ = false;
    s_chunksOnFreeList.fetch_sub(1, std::memory_order_relaxed);
    Empty();
  }
  refCount_.fetch_add(1, std::memory_order_acq_rel);
}

void MessageChunk::Release() {
  uint32_t count = refCount_.load(std::memory_order_relaxed);
  while (count > 1) {
    if (refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return;
  }
  std::lock_guard<std::mutex> guard(FreeListLock());
  count = refCount_.load(std::memory_order_acquire);
  while (true) {
    if (count == 0) {
      assert(!"message chunk released more often than referenced");
      return;
    }
    if (refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) break;
  }
  if (count == 1) Recycle();
}

// Runs under the free-list lock with the count at 0.
void MessageChunk::Recycle() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    size_t blocks = 0;
    for (MessageBlock* block = first_; block != nullptr;) {
      MessageBlock* next = block->next;
      block->~MessageBlock();
      BlockPool().Free(block);
      block = next;
      ++blocks;
    }
    s_blocksInUse.fetch_sub(blocks, std::memory_order_relaxed);
    first_ = nullptr;
    last_ = nullptr;
    totalBits_ = 0;
  }
  nextFree_ = s_freeHead;
  s_freeHead = this;
  onFreeList_ = true;
  s_chunksOnFreeList.fetch_add(1, std::memory_order_relaxed);
}

// The blocks are already back in the pool (Recycle) or there never were any.
void MessageChunk::Empty() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  first_ = nullptr;
  last_ = nullptr;
  totalBits_ = 0;
  refCount_.store(0, std::memory_order_relaxed);
}

void MessageChunk::AddBlock() {
  MessageBlock* block = NewBlock();
  if (last_ == nullptr) {
    first_ = block;
  } else {
    last_->next = block;
  }
  last_ = block;
}

void MessageChunk::AppendWord(uint32_t word, uint32_t bits) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  totalBits_ += bits;
  if (last_ == nullptr) AddBlock();
  last_->words[last_->wordCount++] = word;
  // A full block gets its successor at once, so the cursor of the next word always has a block.
  if (last_->wordCount == kMessageBlockWords) AddBlock();
}

void MessageChunk::AppendWords(const void* bytes, uint32_t count) {
  static_assert(std::endian::native == std::endian::little, "words are stored as their bytes");
  const auto* from = static_cast<const uint8_t*>(bytes);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  totalBits_ += 32 * count;
  if (last_ == nullptr && count != 0) AddBlock();
  while (count != 0) {
    const uint32_t run = std::min(count, kMessageBlockWords - last_->wordCount);
    std::memcpy(last_->words + last_->wordCount, from, run * sizeof(uint32_t));
    last_->wordCount += run;
    from += run * sizeof(uint32_t);
    count -= run;
    if (last_->wordCount == kMessageBlockWords) AddBlock();
  }
}

size_t MessageChunk::FootprintBytes() const {
  size_t bytes = sizeof(MessageChunk);
  for (const MessageBlock* block = first_; block != nullptr; block = block->next) bytes += sizeof(MessageBlock);
  return bytes;
}

size_t MessageChunk::ChunksCreated() { return s_chunksCreated.load(std::memory_order_relaxed); }
size_t MessageChunk::ChunksOnFreeList() { return s_chunksOnFreeList.load(std::memory_order_relaxed); }
size_t MessageChunk::BlocksInUse() { return s_blocksInUse.load(std::memory_order_relaxed); }

}  // namespace qv
