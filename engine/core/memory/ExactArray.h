// ExactArray: an array {data, count} of trivially copyable elements over MemAlloc/MemFree whose
// block always holds exactly `count` elements. A failed allocation returns false and leaves the
// array as it was. Not thread-safe: one thread uses an array at a time.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

template <typename T>
class ExactArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied with memcpy");

 public:
  using value_type = T;

  ExactArray() = default;
  ~ExactArray() { Free(); }
  ExactArray(const ExactArray&) = delete;  // copies can fail: use Assign
  ExactArray& operator=(const ExactArray&) = delete;
  ExactArray(ExactArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  ExactArray& operator=(ExactArray&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = std::exchange(other.data_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }

  // A block of exactly n elements keeping the common prefix; new elements are zero. True at once
  // when n equals the count; n == 0 frees the block.
  bool Resize(size_t n) {
    if (n == count_) return true;
    if (n == 0) {
      Free();
      return true;
    }
    T* block = Allocate(n);
    if (block == nullptr) return false;
    const size_t keep = n < count_ ? n : count_;
    if (keep != 0) std::memcpy(static_cast<void*>(block), data_, keep * sizeof(T));
    for (size_t i = keep; i < n; ++i) new (block + i) T();
    MemFree(data_);
    data_ = block;
    count_ = n;
    return true;
  }

  void Free() {
    MemFree(data_);
    data_ = nullptr;
    count_ = 0;
  }

  // Becomes a copy of `other`.
  bool Assign(const ExactArray& other) {
    if (this == &other) return true;
    T* block = nullptr;
    if (other.count_ != 0) {
      block = Allocate(other.count_);
      if (block == nullptr) return false;
      std::memcpy(static_cast<void*>(block), other.data_, other.count_ * sizeof(T));
    }
    MemFree(data_);
    data_ = block;
    count_ = other.count_;
    return true;
  }

  // Same count and every element equal.
  bool Equals(const ExactArray& other) const {
    if (count_ != other.count_) return false;
    for (size_t i = 0; i < count_; ++i) {
      if (!(data_[i] == other.data_[i])) return false;
    }
    return true;
  }

  // Gives up the block without freeing it (the caller frees it with MemFree); the array is empty.
  T* DetachStorage() {
    count_ = 0;
    return std::exchange(data_, nullptr);
  }

  // Builds n empty arrays in raw storage, and frees and ends n arrays built there, for owners that
  // keep arrays in blocks of their own.
  static void ConstructEach(ExactArray* arrays, size_t n) {
    for (size_t i = 0; i < n; ++i) new (arrays + i) ExactArray();
  }
  static void FreeRange(ExactArray* arrays, size_t n) {
    for (size_t i = 0; i < n; ++i) arrays[i].~ExactArray();
  }

  size_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  T& operator[](size_t index) {
    assert(index < count_);
    return data_[index];
  }
  const T& operator[](size_t index) const {
    assert(index < count_);
    return data_[index];
  }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  static T* Allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(MemAlloc(n * sizeof(T)));
  }

  T* data_ = nullptr;
  size_t count_ = 0;
};

// The 8-byte pair of a CPairArray (a 64-bit id is two of its words).
struct U32Pair {
  uint32_t first;
  uint32_t second;
  friend bool operator==(const U32Pair&, const U32Pair&) = default;
};

using CPairArray = ExactArray<U32Pair>;
using PodArray = ExactArray<uint32_t>;
using CByteArray = ExactArray<uint8_t>;

// Builds n records in raw storage, each value-initialised (null pointers, zero counts).
template <typename Record>
void ConstructRangeArray(Record* records, size_t n) {
  static_assert(std::is_trivially_destructible_v<Record>, "records built in raw storage are never ended");
  for (size_t i = 0; i < n; ++i) new (records + i) Record();
}

}  // namespace qv
