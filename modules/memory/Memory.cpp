// The memory module's IMemory: the C library's allocator for plain and aligned blocks, the same
// for block-chain blocks (sized by class), and chunked pools. Free is the C library's free, so a
// block is freed correctly whichever module's operator new made it. It is a function-local static that
// is never destroyed, so it is there for the first static initialiser and the last exit handler.

#include <atomic>
#include <cstdlib>
#include <new>

#include "modules/memory/IMemory.h"
#include "modules/memory/MemoryPool.h"

namespace qv::memory {
namespace {

class SystemMemory final : public IMemory {
 public:
  void* AllocTagged(size_t size, const MemTag&) override { return Alloc(size); }

  void* Alloc(size_t size) override {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) ReportOutOfMemory();
    return block;
  }

  void* AllocAligned(size_t size, size_t alignment) override {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* block = nullptr;
    if ((alignment & (alignment - 1)) != 0 || posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) {
      ReportOutOfMemory();
      return nullptr;
    }
    return block;
  }

  void Free(void* block) override { std::free(block); }

  void* AllocBlock(int sizeClass, const MemTag& tag) override {
    uint32_t size = BlockSizeOfClass(sizeClass);
    if (size == 0) return nullptr;
    return AllocAligned(size, 16);
  }

  void FreeBlock(int sizeClass, void* block) override {
    if (BlockSizeOfClass(sizeClass) != 0) std::free(block);
  }

  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int) override {
    if (elementSize == 0 || elementsPerChunk == 0) return nullptr;
    return new (std::nothrow) MemoryPool(elementSize, elementsPerChunk, nullptr, nullptr);
  }

  void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* user) override {
    handlerUser_.store(user, std::memory_order_relaxed);
    handler_.store(handler, std::memory_order_release);
  }

 private:
  void ReportOutOfMemory() {
    if (OutOfMemoryHandler handler = handler_.load(std::memory_order_acquire)) {
      handler(handlerUser_.load(std::memory_order_relaxed));
    }
  }

  std::atomic<OutOfMemoryHandler> handler_{nullptr};
  std::atomic<void*> handlerUser_{nullptr};
};

}  // namespace
}  // namespace qv::memory

extern "C" qv::IMemory* MemGetIMemoryFromModule() {
  // Built on first use in static storage and deliberately never destroyed (see the header's
  // contract); placement avoids calling an operator new that may itself be routed to IMemory.
  alignas(qv::memory::SystemMemory) static unsigned char storage[sizeof(qv::memory::SystemMemory)];
  static qv::IMemory* memory = new (storage) qv::memory::SystemMemory();
  return memory;
}
