// The CPU memory of a vertex or index buffer with its lock bookkeeping: one lock at a time, the
// flags of the last lock, and the byte range changed since the back-end last took it.
//
// Threads: the bookkeeping is guarded by the object's own lock (a Managed buffer may be made and
// locked on one thread while another thread draws from the device).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "kits/device/DeviceTypes.h"

namespace devicekit {

// The biggest buffer; bigger requests answer kErrOutOfVideoMemory.
inline constexpr uint32_t kMaxBufferMemory = 1u << 30;

class BufferMemory {
 public:
  BufferMemory() = default;
  BufferMemory(const BufferMemory&) = delete;
  BufferMemory& operator=(const BufferMemory&) = delete;

  // kErrInvalidCall for size 0, kErrOutOfVideoMemory beyond kMaxBufferMemory.
  HResult Init(uint32_t size);

  uint32_t Size() const { return size_; }
  uint8_t* Data() { return bytes_.get(); }
  const uint8_t* Data() const { return bytes_.get(); }

  // Size 0 locks from `offset` to the end. kErrInvalidCall for a null `data`, a buffer already
  // locked, an offset at or past the end, or offset + size past the end.
  HResult Lock(uint32_t offset, uint32_t size, uint32_t flags, void** data);
  // kErrInvalidCall when not locked. A lock without kReadOnly adds its range to the changes.
  HResult Unlock();

  bool IsLocked() const;
  uint32_t LastLockFlags() const;

  // The changed bytes [begin, end): false when nothing changed since the last take. A new buffer
  // has no changes (its zeroed memory needs no upload to be zero on a device that clears).
  void MarkChanged(uint32_t begin, uint32_t end);
  bool TakeChanges(uint32_t* begin, uint32_t* end);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_ = 0;
  mutable std::mutex mutex_;
  bool locked_ = false;
  uint32_t lockBegin_ = 0;
  uint32_t lockEnd_ = 0;
  uint32_t lastFlags_ = 0;
  uint32_t changedBegin_ = 0;
  uint32_t changedEnd_ = 0;  // changedBegin_ == changedEnd_: nothing changed
};

}  // namespace devicekit
