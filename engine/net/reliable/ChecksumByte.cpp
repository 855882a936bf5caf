/*
 * Folds the payload's CRC-32 into one byte and compares it with a datagram's first byte.
 */
#include "engine/net/reliable/ChecksumByte.h"

#include "engine/core/blockchain/Crc32.h"
#include "engine/net/message/Message.h"

namespace qv {

uint8_t ComputeChecksumByte(const CMessageReader& payload) { return FoldCrc32(payload.Crc32()); }

uint8_t ComputeChecksumByte(const uint8_t* payload, size_t size) { return FoldCrc32(Crc32(payload, size)); }

bool HasValidChecksum(const uint8_t* bytes, size_t size) {
  // The size test must come first, as size - 1 would wrap for an empty datagram.
  return size >= 1 && bytes[0] == ComputeChecksumByte(bytes + 1, size - 1);
}

}  // namespace qv
