/*
 * Keeps the arrays in one raw block whose first Count() slots hold live objects. Growth gets its
 * new block before it touches the old one, and Assign fills a temporary list, so a failure on
 * either path leaves this list unchanged. Moves and Assign finish by swapping the three members.
 */
#include "engine/core/memory/PairArrayList.h"

#include <cstdint>
#include <new>
#include <utility>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

CPairArrayList::CPairArrayList(CPairArrayList&& other) noexcept { Swap(other); }

CPairArrayList& CPairArrayList::operator=(CPairArrayList&& other) noexcept {
  if (this != &other) {
    Free();
    Swap(other);
  }
  return *this;
}

void CPairArrayList::Swap(CPairArrayList& other) noexcept {
  std::swap(begin_, other.begin_);
  std::swap(end_, other.end_);
  std::swap(capacity_, other.capacity_);
}

bool CPairArrayList::Allocate(size_t n) {
  if (n <= capacity_) return true;
  // Keeps the rounding below from wrapping. It takes n = 1 to 32 and n = 33 to (33 + 31) / 32 * 32
  // = 64.
  if (n > SIZE_MAX - (kStep - 1)) return false;
  const size_t capacity = (n + kStep - 1) / kStep * kStep;
  if (capacity > SIZE_MAX / sizeof(CPairArray)) return false;
  auto* block = static_cast<CPairArray*>(MemAlloc(capacity * sizeof(CPairArray)));
  if (block == nullptr) return false;
  const size_t count = Count();
  for (size_t i = 0; i < count; ++i) new (block + i) CPairArray(std::move(begin_[i]));
  CPairArray::FreeRange(begin_, count);
  MemFree(begin_);
  begin_ = block;
  end_ = block + count;
  capacity_ = capacity;
  return true;
}

void CPairArrayList::Free() {
  Clear();
  MemFree(begin_);
  begin_ = end_ = nullptr;
  capacity_ = 0;
}

void CPairArrayList::Clear() {
  CPairArray::FreeRange(begin_, Count());
  end_ = begin_;
}

bool CPairArrayList::Assign(const CPairArrayList& other) {
  if (this == &other) return true;
  CPairArrayList copy;
  if (!copy.Allocate(other.Count())) return false;
  for (const CPairArray& value : other) {
    if (!copy.Append(value)) return false;
  }
  // The temporary now holds the old arrays and frees them in its destructor.
  Swap(copy);
  return true;
}

bool CPairArrayList::Append(const CPairArray& value) {
  // Copy first: `value` may live in the block that Allocate replaces.
  CPairArray copy;
  if (!copy.Assign(value)) return false;
  if (Count() == capacity_ && !Allocate(Count() + 1)) return false;
  // The slot at end_ is raw memory, so the array is constructed there, not assigned.
  new (end_++) CPairArray(std::move(copy));
  return true;
}

}  // namespace qv
