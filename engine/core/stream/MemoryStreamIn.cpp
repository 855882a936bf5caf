// CMemoryStreamIn: reads a caller's buffer.

#include <cstring>

#include "engine/core/stream/StreamBase.h"
#include "engine/core/stream/StreamPool.h"

namespace qv {

// The buffer is neither copied nor freed. position_ never exceeds size_, which keeps the
// subtraction in Read from wrapping.
class CMemoryStreamIn final : public CStreamInBase {
 public:
  CMemoryStreamIn(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  ~CMemoryStreamIn() override = default;

  void Release() override { TStreamPool<CMemoryStreamIn>::Delete(this); }

  int Read(void* buffer, size_t length) override {
    // Compared with what is left, as position_ + length could overflow. At 8 of 10 bytes, a read
    // of 3 fails whole and does not return the last 2.
    if (HasError() || length > size_ - position_) return FailRead(buffer, length);
    // memcpy must not be given a null pointer even for 0 bytes, and data_ may be null when the
    // size is 0.
    if (length > 0) std::memcpy(buffer, data_ + position_, length);
    position_ += length;
    return 0;
  }

  bool CanSeek() const override { return true; }

  int Seek(uint64_t position) override {
    // The end itself is a valid position.
    if (position > size_) {
      SetReadError();
      return 1;
    }
    position_ = position;
    return 0;
  }

  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

IStreamIn* CreateMemoryStreamIn(const void* data, uint32_t size) {
  if (data == nullptr && size > 0) return nullptr;
  return TStreamPool<CMemoryStreamIn>::New(static_cast<const uint8_t*>(data), size);
}

}  // namespace qv
