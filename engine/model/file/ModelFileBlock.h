// The bump allocator that hands out the parts of a model file's one block in read order, and the
// least bytes each header count takes in the stream (for the bound checked before allocating).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/file/ModelFile.h"

namespace qv {

// Parts start on multiples of this: pointers and floats live in the block.
inline constexpr uint64_t kModelBlockAlignment = 8;

inline uint64_t RoundModelBlockPart(uint64_t bytes) {
  return (bytes + kModelBlockAlignment - 1) / kModelBlockAlignment * kModelBlockAlignment;
}

class CModelFile::BlockCursor {
 public:
  BlockCursor(uint8_t* base, uint64_t size) : base_(base), size_(size) {}

  // count records of `size` bytes, or null when they do not fit in what is left.
  void* Take(uint64_t count, uint64_t size) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    bytes = RoundModelBlockPart(bytes);
    if (bytes > size_ - used_) return nullptr;
    void* part = base_ + used_;
    used_ += bytes;
    return part;
  }
  template <typename T>
  T* TakeArray(uint64_t count) {
    return static_cast<T*>(Take(count, sizeof(T)));
  }
  uint64_t Used() const { return used_; }

 private:
  uint8_t* base_;
  uint64_t size_;
  uint64_t used_ = 0;
};

// Whether every count of the header fits in `bytesLeft` stream bytes at the least each of its
// records takes there. The animation set's own counts (keys, animations, sockets, masks) are
// bounded by the set's reader.
bool ModelCountsFitStream(const ModelFileHeader& header, uint64_t bytesLeft);

// Sum of the header's constraint counts (types 0-6).
uint64_t ModelConstraintTotal(const ModelFileHeader& header);

}  // namespace qv
