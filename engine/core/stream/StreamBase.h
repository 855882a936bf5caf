// Shared parts of the stream kinds: the sticky error flag, the zero-filling failure of a read and
// the counted-string reads of IStreamIn, written once over Read so every input kind (block chains
// included) behaves alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv {

class CStreamInBase : public IStreamIn {
 public:
  bool HasError() const override { return error_; }
  uint32_t ReadWString16(char16_t* buffer, uint32_t capacity) override;
  uint32_t ReadString16(char* buffer, uint32_t capacity) override;

 protected:
  ~CStreamInBase() override = default;

  // Zero-fills the destination, sets the error and answers 1: the end of every failed Read.
  int FailRead(void* buffer, size_t length);
  void SetReadError() { error_ = true; }

 private:
  uint32_t ReadCounted(void* buffer, uint32_t capacity, size_t charSize);

  bool error_ = false;
};

class CStreamOutBase : public IStreamOut {
 public:
  bool HasError() const override { return error_; }
  void SetError() override { error_ = true; }

 protected:
  ~CStreamOutBase() override = default;

  // Sets the error and answers 1: the end of every failed Write or Seek.
  int FailWrite() {
    error_ = true;
    return 1;
  }
  void ClearError() { error_ = false; }

 private:
  bool error_ = false;
};

}  // namespace qv
