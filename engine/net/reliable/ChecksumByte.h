// The checksum byte at the front of every datagram: the CRC-32 of the payload bytes folded to one
// byte by XOR of its four bytes. It catches most accidents; it is not authentication.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class CMessageReader;

constexpr uint8_t FoldCrc32(uint32_t crc) {
  return static_cast<uint8_t>(crc ^ (crc >> 8) ^ (crc >> 16) ^ (crc >> 24));
}

// Over the reader's whole range; a last partial byte counts with zero high bits (the padding).
uint8_t ComputeChecksumByte(const CMessageReader& payload);
uint8_t ComputeChecksumByte(const uint8_t* payload, size_t size);

// True when bytes[0] is the checksum byte of bytes[1..size). False for an empty datagram.
bool HasValidChecksum(const uint8_t* bytes, size_t size);

}  // namespace qv
