// IMemory: the process-wide allocator shared by the engine and the game module.
//
// Contract
// - One instance per process, owned by the memory module (libquorvane_memory.so) and reached with
//   MemGetIMemoryFromModule(). It exists from the first static initialiser of any module that
//   links the memory module, to the end of the process: it is never destroyed, so blocks freed by
//   exit handlers are still valid to free.
// - Every operation may be called from any thread.
// - Free takes blocks of Alloc, AllocTagged and AllocAligned alike; a null block is ignored.
// - Block-chain blocks come in size classes 0..4 (4096 << class bytes, header included) and must
//   be returned with FreeBlock of the same class.
// - When an allocation fails (pool chunks included), the out-of-memory handler (if set) is called,
//   on the failing thread and outside any pool lock, before null returns.
#pragma once

#include <cstddef>
#include <cstdint>

#define QV_MEMORY_API __attribute__((visibility("default")))

namespace qv {

// Where an allocation was asked for; the engine passes two empty strings and 0.
struct MemTag {
  const char* file;
  const char* function;
  int line;
};

// A pool of equal-sized elements, from IMemory::CreatePool. Alloc and Free may be called from any
// thread; an element may be freed on another thread than the one that allocated it. Each thread
// keeps up to about 64 KB of the elements it freed for its own next allocations (no lock taken);
// beyond that they go back to the pool's shared store. Release only while no thread uses the pool.
class IMemoryPool {
 public:
  virtual void* Alloc() = 0;
  virtual void Free(void* element) = 0;
  // Frees every chunk of the pool and the pool itself. Elements still out become invalid.
  virtual void Release() = 0;

 protected:
  ~IMemoryPool() = default;
};

using OutOfMemoryHandler = void (*)(void* user);

constexpr int kBlockSizeClassCount = 5;

// Byte size of a block-chain block of a size class (header included); 0 for an unknown class.
constexpr uint32_t BlockSizeOfClass(int sizeClass) {
  return sizeClass >= 0 && sizeClass < kBlockSizeClassCount ? 4096u << sizeClass : 0u;
}

class IMemory {
 public:
  virtual void* AllocTagged(size_t size, const MemTag& tag) = 0;
  virtual void* Alloc(size_t size) = 0;
  // alignment: a power of two; any other value gives null (a caller's mistake: the out-of-memory
  // handler is not raised for it).
  virtual void* AllocAligned(size_t size, size_t alignment) = 0;
  virtual void Free(void* block) = 0;
  virtual void* AllocBlock(int sizeClass, const MemTag& tag) = 0;
  virtual void FreeBlock(int sizeClass, void* block) = 0;
  // flags: the engine always passes 1. Elements are aligned like malloc's blocks. Null when a size
  // is 0 or a chunk's byte size would not fit in size_t.
  virtual IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) = 0;
  virtual void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* user) = 0;

 protected:
  ~IMemory() = default;
};

}  // namespace qv

extern "C" QV_MEMORY_API qv::IMemory* MemGetIMemoryFromModule();
