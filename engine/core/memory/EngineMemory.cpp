/*
 * Sends engine allocations to one IMemory: the override if set, otherwise the module's. The choice
 * is made anew on each call, so a block must be freed under the allocator that made it.
 */
#include "engine/core/memory/EngineMemory.h"

#include <atomic>

namespace qv {
namespace {

// A function-local static is ready even for allocations made during static initialisation.
std::atomic<IMemory*>& OverrideSlot() {
  static std::atomic<IMemory*> slot{nullptr};
  return slot;
}

const MemTag kEmptyTag{"", "", 0};

}  // namespace

bool AcquireEngineMemory() { return GetEngineMemory() != nullptr; }

IMemory* GetEngineMemory() {
  if (IMemory* memory = OverrideSlot().load(std::memory_order_acquire)) return memory;
  // Fetched once, even when threads race here.
  static IMemory* const memory = MemGetIMemoryFromModule();
  return memory;
}

void* MemAlloc(size_t size) { return GetEngineMemory()->AllocTagged(size, kEmptyTag); }

void MemFree(void* block) {
  if (block != nullptr) GetEngineMemory()->Free(block);
}

void* EngineAllocAligned(size_t size, size_t alignment) {
  return GetEngineMemory()->AllocAligned(size, alignment);
}

void EngineFreeAligned(void* block) { MemFree(block); }

// Keeps the displaced allocator, so nested overrides must end in reverse order.
ScopedEngineMemoryOverride::ScopedEngineMemoryOverride(IMemory* memory)
    : previous_(OverrideSlot().exchange(memory, std::memory_order_acq_rel)) {}

ScopedEngineMemoryOverride::~ScopedEngineMemoryOverride() {
  OverrideSlot().store(previous_, std::memory_order_release);
}

}  // namespace qv
