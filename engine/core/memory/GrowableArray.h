// GrowableArray: a growable array {begin, end, capacity} of trivially copyable elements over
// MemAlloc/MemFree, whose capacity is always a multiple of a fixed step. Elements are moved with
// memcpy; a failed allocation returns false and leaves the array as it was. Not thread-safe: one
// thread uses an array at a time.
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

template <typename T, size_t Step>
class GrowableArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");
  static_assert(Step > 0, "the growth step is at least one element");

 public:
  using value_type = T;
  static constexpr size_t kStep = Step;

  GrowableArray() = default;
  ~GrowableArray() { Destroy(); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  GrowableArray(GrowableArray&& other) noexcept
      : begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    if (this != &other) {
      Destroy();
      begin_ = std::exchange(other.begin_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  // Empty, without storage (storage held before is freed).
  void Init() { Destroy(); }
  // Frees the storage; the array is empty.
  void Destroy() {
    MemFree(begin_);
    begin_ = end_ = nullptr;
    capacity_ = 0;
  }

  // Nothing when n equals the count. Otherwise moves to a block of n rounded up to the step
  // (which may be smaller than the current one), keeping the first min(count, n) elements; the
  // count becomes min(count, n).
  bool Reserve(size_t n) {
    const size_t count = Count();
    if (n == count) return true;
    size_t capacity;
    if (!RoundUpToStep(n, capacity)) return false;
    const size_t keep = n < count ? n : count;
    if (capacity != capacity_) {
      T* block = nullptr;
      if (capacity != 0) {
        block = Allocate(capacity);
        if (block == nullptr) return false;
        CopyElements(block, begin_, keep);
      }
      MemFree(begin_);
      begin_ = block;
      capacity_ = capacity;
    }
    end_ = begin_ + keep;
    return true;
  }

  bool PushBack(const T& element) {
    const T value = element;  // `element` may live in the block that Reserve replaces
    if (Count() == capacity_ && !Reserve(Count() + 1)) return false;
    *end_++ = value;
    return true;
  }

  // Count becomes n; new elements are zero. The capacity only grows.
  bool Resize(size_t n) {
    const size_t count = Count();
    if (n > capacity_ && !Reserve(n)) return false;
    for (size_t i = count; i < n; ++i) new (begin_ + i) T();
    end_ = begin_ + n;
    return true;
  }

  // The last element moves into `index` (unless it is the last); order is not kept.
  void RemoveSwap(size_t index) {
    assert(index < Count());
    if (index >= Count()) return;
    --end_;
    if (begin_ + index != end_) begin_[index] = *end_;
  }

  // Removes up to n elements from `index` on (a range past the end is clipped); later elements
  // move down in order. Always true.
  bool RemoveRange(size_t index, size_t n) {
    const size_t count = Count();
    if (index >= count || n == 0) return true;
    if (n > count - index) n = count - index;
    MoveElements(begin_ + index, begin_ + index + n, count - index - n);
    end_ -= n;
    return true;
  }

  // Inserts the run [run, run + n) before `index` (index == count appends). The run may lie in
  // this array. False when index > count or the block cannot grow.
  bool Insert(size_t index, const T* run, size_t n) {
    const size_t count = Count();
    if (index > count) return false;
    if (n == 0) return true;
    if (run == nullptr || n > SIZE_MAX - count) return false;
    const size_t newCount = count + n;
    if (newCount <= capacity_ && !Overlaps(run, n)) {
      MoveElements(begin_ + index + n, begin_ + index, count - index);
      CopyElements(begin_ + index, run, n);
      end_ = begin_ + newCount;
      return true;
    }
    size_t capacity = capacity_;
    if (newCount > capacity && !RoundUpToStep(newCount, capacity)) return false;
    T* block = Allocate(capacity);
    if (block == nullptr) return false;
    CopyElements(block, begin_, index);
    CopyElements(block + index, run, n);
    CopyElements(block + index + n, begin_ + index, count - index);
    MemFree(begin_);
    begin_ = block;
    end_ = block + newCount;
    capacity_ = capacity;
    return true;
  }

  size_t Count() const { return static_cast<size_t>(end_ - begin_); }
  size_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return begin_ == end_; }
  T* Data() { return begin_; }
  const T* Data() const { return begin_; }
  T& operator[](size_t index) {
    assert(index < Count());
    return begin_[index];
  }
  const T& operator[](size_t index) const {
    assert(index < Count());
    return begin_[index];
  }
  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }

 private:
  static bool RoundUpToStep(size_t n, size_t& capacity) {
    if (n > SIZE_MAX - (Step - 1)) return false;
    capacity = (n + Step - 1) / Step * Step;
    return capacity <= SIZE_MAX / sizeof(T);
  }
  static T* Allocate(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(MemAlloc(capacity * sizeof(T)));
  }
  static void CopyElements(T* to, const T* from, size_t n) {
    if (n != 0) std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
  }
  static void MoveElements(T* to, const T* from, size_t n) {
    if (n != 0) std::memmove(static_cast<void*>(to), from, n * sizeof(T));
  }
  bool Overlaps(const T* run, size_t n) const {
    const auto first = reinterpret_cast<uintptr_t>(run);
    const auto last = reinterpret_cast<uintptr_t>(run + n);
    return first < reinterpret_cast<uintptr_t>(begin_ + capacity_) &&
           last > reinterpret_cast<uintptr_t>(begin_);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  size_t capacity_ = 0;
};

// The engine's instantiations. Pointer arrays hold T* (void* when T is void).
template <typename T = void, size_t Step = 32>
using PtrArray = GrowableArray<T*, Step>;
// The pointer array with removal by swap, removal of ranges and insertion of runs (the same type).
template <typename T = void, size_t Step = 32>
using CPtrArray = GrowableArray<T*, Step>;
// Pointer arrays that grow a step of 8 or 4 pointers at a time.
template <typename T = void>
using GrowPointerArray = GrowableArray<T*, 8>;
template <typename T = void>
using PtrVector4 = GrowableArray<T*, 4>;
// Records (the engine's 12- and 16-byte records use the default step of 32).
template <typename T, size_t Step = 32>
using CDynArray = GrowableArray<T, Step>;
using ByteArray = GrowableArray<uint8_t, 32>;

}  // namespace qv
