// The memory module's IMemory: the C library's allocator for plain and aligned blocks, the same
// for block-chain blocks (sized by class), and chunked pools. Free is the C library's free, so a
// block is freed correctly whichever module's operator new made it. It is a function-local static
// that is never destroyed, so it is there for the first static initialiser and the last exit
// handler.

#include <cstdlib>
#include <new>

#include "modules/memory/IMemory.h"
#include "modules/memory/MemoryPool.h"
#include "modules/memory/OutOfMemory.h"

namespace qv::memory {
namespace {

// Blocks of the block chains start with a header of 32-bit and pointer fields.
constexpr size_t kBlockAlign = 16;

class SystemMemory final : public IMemory {
 public:
  void* AllocTagged(size_t size, const MemTag&) override { return Alloc(size); }

  void* Alloc(size_t size) override {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) outOfMemory_.Raise();
    return block;
  }

  void* AllocAligned(size_t size, size_t alignment) override {
    // Not a power of two: a caller's mistake, not a shortage, so the handler is not raised.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) {
      outOfMemory_.Raise();
      return nullptr;
    }
    return block;
  }

  void Free(void* block) override { std::free(block); }

  void* AllocBlock(int sizeClass, const MemTag&) override {
    uint32_t size = BlockSizeOfClass(sizeClass);
    if (size == 0) return nullptr;
    return AllocAligned(size, kBlockAlign);
  }

  void FreeBlock(int sizeClass, void* block) override {
    if (BlockSizeOfClass(sizeClass) != 0) std::free(block);
  }

  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int) override {
    return MemoryPool::Create(elementSize, elementsPerChunk, outOfMemory_);
  }

  void SetOutOfMemoryHandler(OutOfMemoryHandler handler, void* user) override {
    outOfMemory_.Set(handler, user);
  }

 private:
  OutOfMemorySignal outOfMemory_;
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
