#include "modules/memory/MemoryPool.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace qv::memory {

namespace {
constexpr size_t kElementAlign = alignof(std::max_align_t);
// The chunk header is padded so the first element keeps the element alignment.
constexpr size_t kChunkHeader = (sizeof(void*) + kElementAlign - 1) / kElementAlign * kElementAlign;
}  // namespace

MemoryPool::MemoryPool(size_t elementSize, size_t elementsPerChunk, OutOfMemoryHandler*, void**)
    : stride_((elementSize < sizeof(FreeNode) ? sizeof(FreeNode) : elementSize) + kElementAlign - 1),
      perChunk_(elementsPerChunk) {
  stride_ -= stride_ % kElementAlign;
}

bool MemoryPool::AddChunk() {
  auto* chunk = static_cast<Chunk*>(std::malloc(kChunkHeader + stride_ * perChunk_));
  if (chunk == nullptr) return false;
  chunk->next = chunks_;
  chunks_ = chunk;
  char* first = reinterpret_cast<char*>(chunk) + kChunkHeader;
  // Thread the new elements onto the free list so the lowest address is handed out first.
  for (size_t i = perChunk_; i-- > 0;) {
    auto* node = reinterpret_cast<FreeNode*>(first + i * stride_);
    node->next = free_;
    free_ = node;
  }
  return true;
}

void* MemoryPool::Alloc() {
  std::lock_guard<SpinLock> guard(lock_);
  if (free_ == nullptr && !AddChunk()) return nullptr;
  FreeNode* node = free_;
  free_ = node->next;
  return node;
}

void MemoryPool::Free(void* element) {
  if (element == nullptr) return;
  std::lock_guard<SpinLock> guard(lock_);
  auto* node = static_cast<FreeNode*>(element);
  node->next = free_;
  free_ = node;
}

void MemoryPool::Release() {
  Chunk* chunk = chunks_;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  delete this;
}

}  // namespace qv::memory
