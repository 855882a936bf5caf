// JobArena: a bump allocator over a caller's block for job records built in place (a frame's or
// a job batch's records). Allocations are 16-byte aligned and never run past the block; nothing
// is freed one by one: the owner drops or re-initialises the whole block. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class JobArena {
 public:
  static constexpr size_t kAlignment = 16;

  JobArena() = default;
  // Starts over on `buffer` (offset 0). A buffer that is not 16-byte aligned loses its first
  // bytes up to the next 16-byte boundary.
  void Init(void* buffer, size_t size);

  // n bytes (rounded up to 16) at the current offset; null, leaving the arena unchanged, when
  // they do not fit in what is left of the block.
  void* Alloc(size_t n);

  size_t GetOffset() const { return offset_; }
  size_t GetSize() const { return size_; }

 private:
  size_t offset_ = 0;
  size_t size_ = 0;
  uint8_t* base_ = nullptr;
};

}  // namespace qv
