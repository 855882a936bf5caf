// An IMemory for tests that serves blocks from the memory module until told to fail. Installed
// with ScopedEngineMemoryOverride; frees always go through, so blocks made before or after a
// failure are freed correctly.
#pragma once

#include <cstddef>

#include "engine/core/memory/EngineMemory.h"

namespace qv::test {

class FailingMemory final : public IMemory {
 public:
  // Every allocation from now on fails (true) or succeeds (false).
  void FailAll(bool fail) {
    failAll_ = fail;
    failAfter_ = -1;
  }
  // The next `n` allocations succeed, every one after them fails.
  void FailAfter(int n) {
    failAll_ = false;
    failAfter_ = n;
  }
  int AllocationCount() const { return allocations_; }

  void* AllocTagged(size_t size, const MemTag& tag) override {
    return ShouldFail() ? nullptr : real_->AllocTagged(size, tag);
  }
  void* Alloc(size_t size) override { return ShouldFail() ? nullptr : real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override {
    return ShouldFail() ? nullptr : real_->AllocAligned(size, alignment);
  }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override {
    return ShouldFail() ? nullptr : real_->AllocBlock(sizeClass, tag);
  }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) override {
    return ShouldFail() ? nullptr : real_->CreatePool(elementSize, elementsPerChunk, flags);
  }
  void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* user) override {}

 private:
  bool ShouldFail() {
    ++allocations_;
    if (failAll_) return true;
    if (failAfter_ < 0) return false;
    if (failAfter_ == 0) return true;
    --failAfter_;
    return false;
  }

  IMemory* real_ = MemGetIMemoryFromModule();
  bool failAll_ = false;
  int failAfter_ = -1;
  int allocations_ = 0;
};

}  // namespace qv::test
