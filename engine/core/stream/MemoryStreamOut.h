// CMemoryStreamOut: writes into a caller's buffer of fixed capacity (CreateMemoryOutStream in
// Stream.h). A write that would pass the capacity copies nothing, sets the error and returns 1.
#pragma once

#include <cstdint>

#include "engine/core/stream/StreamBase.h"

namespace qv {

class CMemoryStreamOut final : public CStreamOutBase {
 public:
  CMemoryStreamOut(uint8_t* buffer, uint64_t capacity) : buffer_(buffer), capacity_(capacity) {}
  ~CMemoryStreamOut() override = default;

  void Release() override;
  int Write(const void* data, size_t length) override;
  bool CanSeek() const override { return true; }
  // A position beyond the capacity fails and sets the error.
  int Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }

  // Starts over on another buffer: position 0, error cleared. buffer may be null only when
  // capacity is 0 (false otherwise, and nothing changes).
  bool SetBuffer(void* buffer, uint64_t capacity);

 private:
  uint8_t* buffer_;
  uint64_t capacity_;
  uint64_t position_ = 0;
};

}  // namespace qv
