// Little-endian u32 fields on streams, for the chain formats (internal to this folder).
#pragma once

#include <cstdint>

#include "engine/core/stream/Stream.h"

namespace qv::blockchain_detail {

// 0 on success, 1 on failure, as the stream's Write.
inline int WriteU32(IStreamOut& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return out.Write(bytes, sizeof bytes);
}

// False when the read failed (value 0).
inline bool ReadU32(IStreamIn& in, uint32_t& value) {
  value = ReadU32LE(in);
  return !in.HasError();
}

}  // namespace qv::blockchain_detail
