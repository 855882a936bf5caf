// CPairArrayList: a growable list {begin, end, capacity} of CPairArray values (id lists), grown in
// steps of 32 arrays. Each array owns its block; the list copies values in and frees them. A
// failed allocation returns false and leaves the list as it was. Not thread-safe.
#pragma once

#include <cassert>
#include <cstddef>

#include "engine/core/memory/ExactArray.h"

namespace qv {

class CPairArrayList {
 public:
  static constexpr size_t kStep = 32;

  CPairArrayList() = default;
  ~CPairArrayList() { Free(); }
  CPairArrayList(const CPairArrayList&) = delete;  // copies can fail: use Assign
  CPairArrayList& operator=(const CPairArrayList&) = delete;
  CPairArrayList(CPairArrayList&& other) noexcept;
  CPairArrayList& operator=(CPairArrayList&& other) noexcept;

  // Room for at least n arrays (n rounded up to the step), keeping the arrays held.
  bool Allocate(size_t n);
  // Frees every array and the list's block.
  void Free();
  // Frees every array; the block is kept.
  void Clear();
  // Becomes a copy of `other` (every array copied).
  bool Assign(const CPairArrayList& other);
  // Appends a copy of `value` (which may be an array of this list).
  bool Append(const CPairArray& value);

  size_t Count() const { return static_cast<size_t>(end_ - begin_); }
  size_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return begin_ == end_; }
  CPairArray& operator[](size_t index) {
    assert(index < Count());
    return begin_[index];
  }
  const CPairArray& operator[](size_t index) const {
    assert(index < Count());
    return begin_[index];
  }
  CPairArray* begin() { return begin_; }
  CPairArray* end() { return end_; }
  const CPairArray* begin() const { return begin_; }
  const CPairArray* end() const { return end_; }

 private:
  void Swap(CPairArrayList& other) noexcept;

  CPairArray* begin_ = nullptr;
  CPairArray* end_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace qv
