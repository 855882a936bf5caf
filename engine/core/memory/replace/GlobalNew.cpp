// Global operator new/delete of the executable routed through IMemory. Linked into the release
// executable only: test and sanitizer builds keep the C++ library's own operators.
#include <new>

#include "engine/core/memory/EngineMemory.h"

void* operator new(std::size_t size) {
  if (void* block = qv::GetEngineMemory()->Alloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qv::GetEngineMemory()->Alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qv::GetEngineMemory()->Alloc(size); }
void operator delete(void* block) noexcept { qv::MemFree(block); }
void operator delete[](void* block) noexcept { qv::MemFree(block); }
void operator delete(void* block, std::size_t) noexcept { qv::MemFree(block); }
void operator delete[](void* block, std::size_t) noexcept { qv::MemFree(block); }
