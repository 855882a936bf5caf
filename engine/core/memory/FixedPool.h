// CFixedPool: a per-class pool of equal-sized elements from IMemory, for objects made often
// (messages, timers, streams, requests). Owners build it in a start-up initialiser (Create) and
// drop it in an exit handler (Destroy). Without a pool (IMemory gave none) it falls back to
// operator new/delete of the element size. Alloc/Free/DeleteObject may be called from any thread;
// Create/Destroy only while no other thread uses the pool.
#pragma once

#include <cstddef>
#include <type_traits>

#include "modules/memory/IMemory.h"

namespace qv {

class CFixedPool {
 public:
  // Constant-initialised, so a pool object is valid (empty) even before its initialiser runs.
  constexpr CFixedPool() = default;
  CFixedPool(size_t elementSize, size_t elementsPerChunk) { Create(elementSize, elementsPerChunk); }
  ~CFixedPool() { Destroy(); }
  CFixedPool(const CFixedPool&) = delete;
  CFixedPool& operator=(const CFixedPool&) = delete;

  // Releases a previous pool first (its elements become invalid).
  void Create(size_t elementSize, size_t elementsPerChunk);
  // Releases the pool; elements still out become invalid.
  void Destroy();

  // Storage for one element (aligned like malloc's blocks); null when memory ran out or the pool
  // was never given an element size.
  void* Alloc();
  void Free(void* element);  // null is ignored

  // Runs the object's (virtual) destructor without freeing, then gives its storage back. The
  // storage is that of the whole object, even when `object` points at a base subobject.
  template <typename T>
  void DeleteObject(T* object) {
    if (object == nullptr) return;
    void* storage;
    if constexpr (std::is_polymorphic_v<T>) {
      storage = dynamic_cast<void*>(object);
    } else {
      storage = object;
    }
    object->~T();
    Free(storage);
  }

  size_t ElementSize() const { return elementSize_; }
  bool HasPool() const { return pool_ != nullptr; }

 private:
  IMemoryPool* pool_ = nullptr;
  size_t elementSize_ = 0;
};

}  // namespace qv
