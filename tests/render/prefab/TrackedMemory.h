// An IMemory for the prefab tests: serves blocks from the memory module, keeps the set of blocks
// it handed out and not yet got back (so a refused load can be shown to give back every block it
// took), and can fail every allocation after the first n. Pools are made by the module and not
// tracked. Installed with ScopedEngineMemoryOverride on the test's thread.
#pragma once

#include <cstddef>
#include <unordered_set>

#include "engine/core/memory/EngineMemory.h"

namespace qv::test {

class TrackedMemory final : public IMemory {
 public:
  // The next `n` allocations succeed, every one after them fails; -1: none fails.
  void FailAfter(int n) { failAfter_ = n; }
  size_t Outstanding() const { return blocks_.size(); }
  int Allocations() const { return allocations_; }

  void* AllocTagged(size_t size, const MemTag& tag) override {
    return Keep(Fail() ? nullptr : real_->AllocTagged(size, tag));
  }
  void* Alloc(size_t size) override { return Keep(Fail() ? nullptr : real_->Alloc(size)); }
  void* AllocAligned(size_t size, size_t alignment) override {
    return Keep(Fail() ? nullptr : real_->AllocAligned(size, alignment));
  }
  void Free(void* block) override {
    blocks_.erase(block);
    real_->Free(block);
  }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) override {
    return real_->CreatePool(elementSize, elementsPerChunk, flags);
  }
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

 private:
  bool Fail() {
    ++allocations_;
    if (failAfter_ < 0) return false;
    if (failAfter_ == 0) return true;
    --failAfter_;
    return false;
  }
  void* Keep(void* block) {
    if (block != nullptr) blocks_.insert(block);
    return block;
  }

  IMemory* real_ = MemGetIMemoryFromModule();
  std::unordered_set<void*> blocks_;
  int failAfter_ = -1;
  int allocations_ = 0;
};

}  // namespace qv::test
