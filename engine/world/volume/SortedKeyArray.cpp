/*
 * Keeps 32-bit keys sorted in storage that grows and shrinks one size class at a time. Insert and
 * Remove find the place by binary search and shift the tail, and MoveTo changes the class. An
 * array does not remember its pools, so each call must pass the ones its storage came from, and
 * Release must come before destruction because the destructor frees nothing.
 */
#include "engine/world/volume/SortedKeyArray.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qv {

namespace {
constexpr size_t kPoolChunkBytes = 8192;
}

KeyArrayPools::KeyArrayPools() {
  for (uint8_t c = 0; c < kPooledKeyClasses; ++c) {
    // Class 0 has blocks of 128 bytes, 64 to a chunk. Class 7 needs 16384 bytes, more than a
    // chunk, so its quotient of 0 is raised to 1.
    const size_t bytes = KeyCapacity(c) * sizeof(uint32_t);
    pools_[c].Create(bytes, std::max<size_t>(1, kPoolChunkBytes / bytes));
  }
}

uint32_t* KeyArrayPools::Alloc(uint8_t sizeClass) {
  if (sizeClass < kPooledKeyClasses) return static_cast<uint32_t*>(pools_[sizeClass].Alloc());
  return new (std::nothrow) uint32_t[KeyCapacity(sizeClass)];
}

// The class must be the one the keys were allocated with, as it alone decides between pool and
// heap.
void KeyArrayPools::Free(uint32_t* keys, uint8_t sizeClass) {
  if (keys == nullptr) return;
  if (sizeClass < kPooledKeyClasses) {
    pools_[sizeClass].Free(keys);
  } else {
    delete[] keys;
  }
}

SortedKeyArray::~SortedKeyArray() = default;

bool SortedKeyArray::MoveTo(uint8_t sizeClass, KeyArrayPools& pools) {
  uint32_t* keys = pools.Alloc(sizeClass);
  // The old storage is still untouched here, which lets Insert refuse a key without losing any.
  if (keys == nullptr) return false;
  if (count_ > 0) std::memcpy(keys, keys_, count_ * sizeof(uint32_t));
  pools.Free(keys_, sizeClass_);
  keys_ = keys;
  sizeClass_ = sizeClass;
  return true;
}

bool SortedKeyArray::Insert(uint32_t key, KeyArrayPools& pools) {
  if (keys_ == nullptr) {
    if (!MoveTo(0, pools)) return false;
  } else if (count_ + 1 >= KeyCapacity(sizeClass_)) {
    // In class 0 the 32nd key already triggers the move to class 1.
    if (sizeClass_ >= kMaxKeyClass || !MoveTo(sizeClass_ + 1, pools)) return false;
  }
  uint32_t* at = std::lower_bound(keys_, keys_ + count_, key);
  std::memmove(at + 1, at, (keys_ + count_ - at) * sizeof(uint32_t));
  *at = key;
  ++count_;
  return true;
}

void SortedKeyArray::Remove(uint32_t key, KeyArrayPools& pools) {
  if (keys_ == nullptr) return;
  uint32_t* at = std::lower_bound(keys_, keys_ + count_, key);
  if (at == keys_ + count_ || *at != key) return;
  std::memmove(at, at + 1, (keys_ + count_ - at - 1) * sizeof(uint32_t));
  --count_;
  if (count_ == 0) {
    Release(pools);
  } else if (sizeClass_ > 0 && count_ + 4 < KeyCapacity(sizeClass_ - 1)) {
    // The margin of 4 keeps an array from switching back and forth: class 1 falls back to class 0
    // at 27 keys and returns only with the 32nd.
    MoveTo(sizeClass_ - 1, pools);  // on failure the array just stays in its class
  }
}

void SortedKeyArray::Release(KeyArrayPools& pools) {
  pools.Free(keys_, sizeClass_);
  keys_ = nullptr;
  count_ = 0;
  sizeClass_ = 0;
}

const uint32_t* SortedKeyArray::LowerBound(uint32_t key) const {
  return std::lower_bound(begin(), end(), key);
}

}  // namespace qv
