/*
 * Hands out a pointer into one zeroed allocation under a single outstanding lock and turns each
 * writable lock into a pending range of changed bytes. Lock records the range and flags, Unlock
 * passes that range to MarkChanged, and TakeChanges returns the collected range and resets it.
 * Init must succeed first, because Lock refuses any offset while size_ is 0.
 */
#include "kits/device/core/BufferMemory.h"

#include <new>

namespace devicekit {

HResult BufferMemory::Init(uint32_t size) {
  if (size == 0) return kErrInvalidCall;
  if (size > kMaxBufferMemory) return kErrOutOfVideoMemory;
  bytes_.reset(new (std::nothrow) uint8_t[size]());
  if (bytes_ == nullptr) return kErrOutOfMemory;
  size_ = size;
  return kOk;
}

HResult BufferMemory::Lock(uint32_t offset, uint32_t size, uint32_t flags, void** data) {
  if (data == nullptr || offset >= size_) return kErrInvalidCall;
  if (size == 0) size = size_ - offset;
  // The subtraction cannot wrap, since offset < size_ holds here, while a sum could: offset 16
  // plus size 0xFFFFFFFF wraps to 15.
  if (size > size_ - offset) return kErrInvalidCall;
  std::lock_guard<std::mutex> guard(mutex_);
  if (locked_) return kErrInvalidCall;
  locked_ = true;
  lockBegin_ = offset;
  lockEnd_ = offset + size;
  lastFlags_ = flags;
  *data = bytes_.get() + offset;
  return kOk;
}

HResult BufferMemory::Unlock() {
  uint32_t begin = 0;
  uint32_t end = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!locked_) return kErrInvalidCall;
    locked_ = false;
    if ((lastFlags_ & lock::kReadOnly) != 0) return kOk;
    begin = lockBegin_;
    end = lockEnd_;
  }
  // Called after the guard's block has ended, because MarkChanged takes the same non-recursive
  // mutex.
  MarkChanged(begin, end);
  return kOk;
}

bool BufferMemory::IsLocked() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return locked_;
}

uint32_t BufferMemory::LastLockFlags() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lastFlags_;
}

void BufferMemory::MarkChanged(uint32_t begin, uint32_t end) {
  if (end > size_) end = size_;
  if (begin >= end) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (changedBegin_ == changedEnd_) {
    changedBegin_ = begin;
    changedEnd_ = end;
    return;
  }
  // Keeps one covering range: 0..16 followed by 64..80 becomes 0..80, untouched bytes included.
  if (begin < changedBegin_) changedBegin_ = begin;
  if (end > changedEnd_) changedEnd_ = end;
}

bool BufferMemory::TakeChanges(uint32_t* begin, uint32_t* end) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (changedBegin_ == changedEnd_) return false;
  if (begin != nullptr) *begin = changedBegin_;
  if (end != nullptr) *end = changedEnd_;
  changedBegin_ = changedEnd_ = 0;
  return true;
}

}  // namespace devicekit
