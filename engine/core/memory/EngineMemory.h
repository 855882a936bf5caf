// Engine access to IMemory: tagged allocations for containers and aligned blocks.
//
// Contract
// - GetEngineMemory() is never null: the memory module builds IMemory on first use.
// - MemAlloc/MemFree/EngineAllocAligned/EngineFreeAligned may be called from any thread.
// - Tests may swap the allocator with ScopedEngineMemoryOverride (main thread, no allocations of
//   the old allocator outstanding in the code under test) to inject failures.
#pragma once

#include <cstddef>

#include "modules/memory/IMemory.h"

namespace qv {

// Asks the memory module for IMemory (the answer is kept); true when one exists.
bool AcquireEngineMemory();
IMemory* GetEngineMemory();

// Tagged allocation for containers; null when the allocator fails. MemFree ignores null.
void* MemAlloc(size_t size);
void MemFree(void* block);

// alignment: a power of two (null otherwise). Freed with EngineFreeAligned (or MemFree: IMemory
// frees both kinds alike).
void* EngineAllocAligned(size_t size, size_t alignment);
void EngineFreeAligned(void* block);

// Test seam: while alive, GetEngineMemory() answers `memory`.
class ScopedEngineMemoryOverride {
 public:
  explicit ScopedEngineMemoryOverride(IMemory* memory);
  ~ScopedEngineMemoryOverride();
  ScopedEngineMemoryOverride(const ScopedEngineMemoryOverride&) = delete;
  ScopedEngineMemoryOverride& operator=(const ScopedEngineMemoryOverride&) = delete;

 private:
  IMemory* previous_;
};

}  // namespace qv
