#include "engine/net/mesh/connection/NetConnection.h"
#include "engine/net/reliable/ChecksumByte.h"
#include "engine/net/reliable/LengthCode.h"

namespace qv {

namespace {

// The rest of `payload` from its current position.
CMessageReader RestOf(const CMessageReader& payload) {
  CMessageReader rest;
  rest.InitTail(payload, payload.GetPosition());
  rest.Seek(0);
  return rest;
}

// Skips `bits` fixed bits; false when the payload is shorter.
bool SkipFixed(CMessageReader& p, uint32_t bits) {
  if (p.GetBitsLeft() < bits) return false;
  p.Skip(bits);
  return true;
}

}  // namespace

CMessageReader ExtractConnectionlessMessage(const CMessageReader& datagram) {
  CMessageReader none;
  if (datagram.GetLength() < 8) return none;
  CMessageReader header(datagram);
  header.Seek(0);
  const uint32_t checksum = header.ReadBits(8);
  CMessageReader p;
  p.InitTail(datagram, 8);
  p.Seek(0);
  if (ComputeChecksumByte(p) != checksum) return none;

  // Acknowledgement: kind 0 with L and an optional mask, or kind 1 alone.
  if (p.GetBitsLeft() < 1) return none;
  if (p.ReadBit()) {
    if (p.GetBitsLeft() < 1) return none;
    if (!p.ReadBit()) {
      if (!SkipFixed(p, 13) || p.GetBitsLeft() < 1) return none;
      if (p.ReadBit() && !SkipFixed(p, 8)) return none;
    }
  }
  for (int i = 0; i < 2; ++i) {  // ping, pong
    if (p.GetBitsLeft() < 1) return none;
    if (p.ReadBit() && !SkipFixed(p, 32)) return none;
  }
  // Reliable: empty messages are passed over; the first one with bits is the answer.
  if (p.GetBitsLeft() < 1) return none;
  if (p.ReadBit()) {
    if (!SkipFixed(p, 14)) return none;  // sequence and continues flag
    for (;;) {
      uint32_t size = 0;
      if (ReadLengthCode(p, &size) != LengthCodeRead::kOk) return none;
      if (size != 0) return size <= p.GetBitsLeft() ? RestOf(p) : none;
      if (p.GetBitsLeft() < 1 || !p.ReadBit()) break;
    }
  }
  // Unreliable: the first message and everything after it.
  if (p.GetBitsLeft() < 1 || !p.ReadBit()) return none;
  uint32_t size = 0;
  if (ReadLengthCode(p, &size) != LengthCodeRead::kOk || size == 0 || size > p.GetBitsLeft()) return none;
  return RestOf(p);
}

}  // namespace qv
