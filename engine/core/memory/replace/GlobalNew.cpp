// Global operator new/delete of the executable routed through IMemory. Linked into the release
// executable only: test and sanitizer builds keep the C++ library's own operators.
//
// These go to the memory module directly rather than through GetEngineMemory(), so a test's
// allocator override never sees (or fails) the C++ runtime's own allocations.
#include <new>

#include "modules/memory/IMemory.h"

namespace {

qv::IMemory& Memory() {
  static qv::IMemory* const memory = MemGetIMemoryFromModule();
  return *memory;
}

// The standard's loop: on failure, call the installed new-handler and retry; without one, fail.
template <typename AllocateOnce>
void* AllocateOrThrow(AllocateOnce allocateOnce) {
  for (;;) {
    if (void* block = allocateOnce()) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocatePlain(std::size_t size) {
  return AllocateOrThrow([size] { return Memory().Alloc(size); });
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow([=] { return Memory().AllocAligned(size, static_cast<std::size_t>(alignment)); });
}

template <typename Allocate>
void* NoThrow(Allocate allocate) noexcept {
  try {
    return allocate();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return AllocatePlain(size); }
void* operator new[](std::size_t size) { return AllocatePlain(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return NoThrow([size] { return AllocatePlain(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return NoThrow([size] { return AllocatePlain(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NoThrow([=] { return AllocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NoThrow([=] { return AllocateAligned(size, alignment); });
}

// IMemory::Free takes plain and aligned blocks alike, so every delete is the same.
void operator delete(void* block) noexcept { Memory().Free(block); }
void operator delete[](void* block) noexcept { Memory().Free(block); }
void operator delete(void* block, std::size_t) noexcept { Memory().Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Memory().Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Memory().Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Memory().Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Memory().Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Memory().Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Memory().Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Memory().Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Memory().Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Memory().Free(block);
}
