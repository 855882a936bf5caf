// CFixedPool: a per-class pool of equal-sized elements from IMemory, for objects made often
// (messages, timers, streams, requests). Owners build it in a start-up initialiser (Create) and
// drop it in an exit handler (Destroy). Without a pool it falls back to operator new/delete of
// the element size. Alloc/Free may be called from any thread.
#pragma once

#include <cstddef>

#include "modules/memory/IMemory.h"

namespace qv {

class CFixedPool {
 public:
  CFixedPool() = default;
  CFixedPool(size_t elementSize, size_t elementsPerChunk) { Create(elementSize, elementsPerChunk); }
  ~CFixedPool() { Destroy(); }
  CFixedPool(const CFixedPool&) = delete;
  CFixedPool& operator=(const CFixedPool&) = delete;

  void Create(size_t elementSize, size_t elementsPerChunk);
  void Destroy();

  void* Alloc();
  void Free(void* element);  // null is ignored

  // Runs the object's destructor without freeing, then gives its storage back.
  template <typename T>
  void DeleteObject(T* object) {
    if (object == nullptr) return;
    object->~T();
    Free(object);
  }

  size_t ElementSize() const { return elementSize_; }
  bool HasPool() const { return pool_ != nullptr; }

 private:
  IMemoryPool* pool_ = nullptr;
  size_t elementSize_ = 0;
};

}  // namespace qv
