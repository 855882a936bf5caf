/*
 * Hands out equal-sized elements from an IMemory pool, or from operator new without one. Alloc and
 * Free both choose by pool_, so an element must be freed before that changes.
 */
#include "engine/core/memory/FixedPool.h"

#include <new>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

void CFixedPool::Create(size_t elementSize, size_t elementsPerChunk) {
  Destroy();
  // Kept even when no pool results, because Alloc's fallback needs it.
  elementSize_ = elementSize;
  pool_ = GetEngineMemory()->CreatePool(elementSize, elementsPerChunk, 1);
}

void CFixedPool::Destroy() {
  if (pool_ != nullptr) {
    pool_->Release();
    pool_ = nullptr;
  }
}

void* CFixedPool::Alloc() {
  if (pool_ != nullptr) return pool_->Alloc();
  // operator new(0) would hand out a block no element fits in.
  if (elementSize_ == 0) return nullptr;
  return ::operator new(elementSize_, std::nothrow);
}

void CFixedPool::Free(void* element) {
  if (element == nullptr) return;
  if (pool_ != nullptr) {
    pool_->Free(element);
  } else {
    ::operator delete(element);
  }
}

}  // namespace qv
