/*
 * Owns one heap block and keeps pointer and size in step, so an empty buffer is null with size 0.
 * Replacing the contents frees the old block first, so they are lost even if the new allocation
 * fails.
 */
#include "engine/core/memory/ByteBuffer.h"

#include <cstring>
#include <utility>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool CByteBuffer::Allocate(size_t n) {
  Free();
  if (n == 0) return true;
  data_ = static_cast<uint8_t*>(MemAlloc(n));
  if (data_ == nullptr) return false;
  // Set only after success; until then the 0 from Free stands.
  size_ = n;
  return true;
}

bool CByteBuffer::Assign(const CByteBuffer& other) {
  // Otherwise Allocate would free the very bytes to be copied.
  if (this == &other) return true;
  if (!Allocate(other.size_)) return false;
  if (size_ != 0) std::memcpy(data_, other.data_, size_);
  return true;
}

void CByteBuffer::Free() {
  MemFree(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qv
