// Checked bit reads and float bits shared by the record reader and encoders (internal to this
// folder).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/net/message/Message.h"

namespace qv::movement_detail {

// Reads that fail instead of reading past the end: once a read is short, every later read gives
// 0 and ok stays false.
class CheckedBits {
 public:
  explicit CheckedBits(CMessageReader& reader) : reader_(reader) {}

  uint32_t Read(uint32_t n) {
    if (!ok_ || reader_.GetBitsLeft() < n) {
      ok_ = false;
      return 0;
    }
    return reader_.ReadBits(n);
  }
  bool ReadFlag() { return Read(1) != 0; }
  // A 32-bit float; finite is cleared for NaN and infinities.
  float ReadFloat() {
    const float value = std::bit_cast<float>(Read(32));
    if (!std::isfinite(value)) finite_ = false;
    return value;
  }

  bool Ok() const { return ok_; }
  bool Finite() const { return finite_; }

 private:
  CMessageReader& reader_;
  bool ok_ = true;
  bool finite_ = true;
};

inline void WriteFloat(CMessageWriter& writer, float value) {
  writer.WriteBits(std::bit_cast<uint32_t>(value), 32);
}

}  // namespace qv::movement_detail
