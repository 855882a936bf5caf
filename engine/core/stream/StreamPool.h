// The pool of one stream kind: elements of sizeof(T), three per chunk. Built on first use and
// never destroyed, so a stream released by an exit handler still finds its pool. Every stream kind
// of the engine (here and in the layers above) takes its objects from one.
#pragma once

#include <new>
#include <utility>

#include "engine/core/memory/FixedPool.h"

namespace qv {

template <typename T>
class TStreamPool {
 public:
  static constexpr size_t kStreamsPerChunk = 3;

  // Null when no memory can be had.
  template <typename... Args>
  static T* New(Args&&... args) {
    void* storage = Pool().Alloc();
    if (storage == nullptr) return nullptr;
    return new (storage) T(std::forward<Args>(args)...);
  }

  static void Delete(T* stream) { Pool().DeleteObject(stream); }

 private:
  static CFixedPool& Pool() {
    static CFixedPool* pool = new CFixedPool(sizeof(T), kStreamsPerChunk);
    return *pool;
  }
};

}  // namespace qv
