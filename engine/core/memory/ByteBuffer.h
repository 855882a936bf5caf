// CByteBuffer: a block of bytes {data, size} over MemAlloc/MemFree whose contents are replaced
// whole. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class CByteBuffer {
 public:
  CByteBuffer() = default;
  ~CByteBuffer() { Free(); }
  CByteBuffer(const CByteBuffer&) = delete;  // copies can fail: use Assign
  CByteBuffer& operator=(const CByteBuffer&) = delete;
  CByteBuffer(CByteBuffer&& other) noexcept;
  CByteBuffer& operator=(CByteBuffer&& other) noexcept;

  // Frees the old bytes and gets n new ones (contents undefined). On failure the buffer is empty
  // (size 0) and the result false. n == 0 leaves it empty and succeeds.
  bool Allocate(size_t n);
  // Allocate(other's size) and a copy of its bytes; on failure empty and false.
  bool Assign(const CByteBuffer& other);
  void Free();

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qv
