// A bounded little-endian cursor over payload bytes: every read checks the bytes that remain
// first and, once one fails, every later read fails too, so a reader can test once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace effectkit {

class PayloadBytes {
 public:
  PayloadBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Ok() const { return ok_; }
  size_t Offset() const { return offset_; }
  size_t Remaining() const { return ok_ ? size_ - offset_ : 0; }

  uint8_t U8() {
    uint8_t value = 0;
    if (Take(1)) value = data_[offset_ - 1];
    return value;
  }
  uint16_t U16() {
    uint16_t value = 0;
    if (Take(2)) value = static_cast<uint16_t>(data_[offset_ - 2] | data_[offset_ - 1] << 8);
    return value;
  }
  uint32_t U32() {
    uint32_t value = 0;
    if (Take(4)) {
      const uint8_t* p = data_ + offset_ - 4;
      value = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    return value;
  }
  // `length` bytes into `out` (nothing is allocated before the bytes are known to be there).
  bool Bytes(size_t length, std::string* out) {
    if (!Take(length)) return false;
    out->assign(reinterpret_cast<const char*>(data_ + offset_ - length), length);
    return true;
  }
  bool Bytes(size_t length, uint8_t* out) {
    if (!Take(length)) return false;
    if (length != 0) std::memcpy(out, data_ + offset_ - length, length);
    return true;
  }

 private:
  bool Take(size_t length) {
    if (!ok_ || length > size_ - offset_) {
      ok_ = false;
      return false;
    }
    offset_ += length;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace effectkit
