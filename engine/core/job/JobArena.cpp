#include "engine/core/job/JobArena.h"

namespace qv {

void JobArena::Init(void* buffer, size_t size) {
  offset_ = 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
  const size_t skip = (kAlignment - address % kAlignment) % kAlignment;
  if (buffer == nullptr || size < skip) {
    base_ = nullptr;
    size_ = 0;
    return;
  }
  base_ = static_cast<uint8_t*>(buffer) + skip;
  size_ = size - skip;
}

void* JobArena::Alloc(size_t n) {
  const size_t left = size_ - offset_;
  if (n > left) return nullptr;
  const size_t rounded = (n + kAlignment - 1) & ~(kAlignment - 1);
  // The block's end need not be aligned: the last record may fit without its padding.
  void* const block = base_ + offset_;
  offset_ = rounded > left ? size_ : offset_ + rounded;
  return block;
}

}  // namespace qv
