// Test helpers shared by the reliability and UDP connection tests: an independent decoder of the
// datagram format, builders of hand-made datagrams, and seeded message contents.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/reliable/Reliable.h"

namespace qv::testing_net {

// Parts missing from the datagram leave their fields at these defaults, so check the `has` flags
// first: `ping` 0 with `hasPing` false was not sent.
struct DecodedDatagram {
  bool checksumOk = false;
  bool hasAck = false;
  uint32_t ackKind = 0;
  uint32_t ackLast = 0;
  bool maskPresent = false;
  uint32_t mask = 0;
  uint32_t reason = 0;
  bool hasPing = false;
  uint32_t ping = 0;
  bool hasPong = false;
  uint32_t pong = 0;
  bool hasReliable = false;
  uint32_t sequence = 0;
  bool continues = false;
  std::vector<uint32_t> reliableSizes;
  std::vector<uint32_t> unreliableSizes;
};

inline CMessageReader ReaderOver(const std::vector<uint8_t>& bytes) {
  CMessageReader reader;
  reader.InitFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return reader;
}

// Reads the parts in wire order, each behind a one-bit flag, since later parts have no fixed
// offset. A bad checksum is recorded and decoding goes on.
inline DecodedDatagram Decode(const std::vector<uint8_t>& bytes) {
  DecodedDatagram d;
  d.checksumOk = HasValidChecksum(bytes.data(), bytes.size());
  CMessageReader whole = ReaderOver(bytes);
  CMessageReader p;
  p.InitTail(whole, 8);
  p.Seek(0);
  if ((d.hasAck = p.ReadBit())) {
    d.ackKind = p.ReadBits(1);
    // Kind 0 has a 13-bit sequence and an optional 8-bit mask. Kind 1 has an 8-bit reason instead,
    // and `ackLast` and `mask` stay 0.
    if (d.ackKind == 0) {
      d.ackLast = p.ReadBits(13);
      d.maskPresent = p.ReadBit();
      if (d.maskPresent) d.mask = p.ReadBits(8);
    } else {
      d.reason = p.ReadBits(8);
    }
  }
  if ((d.hasPing = p.ReadBit())) d.ping = p.ReadBits(32);
  if ((d.hasPong = p.ReadBit())) d.pong = p.ReadBits(32);
  if ((d.hasReliable = p.ReadBit())) {
    d.sequence = p.ReadBits(13);
    d.continues = p.ReadBit();
    // A node has at least one length code, hence the do loop: n bits of content, then a bit that
    // says whether another message follows.
    do {
      uint32_t n = 0;
      if (ReadLengthCode(p, &n) != LengthCodeRead::kOk) break;
      d.reliableSizes.push_back(n);
      p.Skip(n);
    } while (p.ReadBit());
  }
  if (p.ReadBit()) {
    uint32_t n = 0;
    // There are no follow-on bits here: a length of 0 ends the list, as does a code that cannot be
    // read.
    while (ReadLengthCode(p, &n) == LengthCodeRead::kOk && n != 0) {
      d.unreliableSizes.push_back(n);
      p.Skip(n);
    }
  }
  return d;
}

// A datagram without acknowledgement, ping or pong carrying one reliable node.
inline std::vector<uint8_t> NodeDatagram(uint32_t sequence, bool continues,
                                         const std::vector<CMessageReader>& messages) {
  CMessageWriter w;
  w.WriteBits(0, 3);
  w.WriteBits(1, 1);
  w.WriteBits(sequence, 13);
  w.WriteBits(continues ? 1 : 0, 1);
  // The decoder reads one length before it looks for a follow-on bit, so an empty node needs an
  // explicit 0.
  if (messages.empty()) WriteLengthCode(0, w);
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i != 0) w.WriteBits(1, 1);
    WriteLengthCode(messages[i].GetLength(), w);
    w.WriteMessage(messages[i]);
  }
  w.WriteBits(0, 1);
  return EncodeDatagram(w);
}

inline std::vector<uint8_t> PongDatagram(uint32_t echoed) {
  CMessageWriter w;
  w.WriteBits(0, 2);
  w.WriteBits(1, 1);
  w.WriteBits(echoed, 32);
  w.WriteBits(0, 1);
  return EncodeDatagram(w);
}

inline std::vector<uint8_t> AckDatagram(uint32_t last, bool maskPresent, uint32_t mask) {
  CMessageWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(0, 1);
  w.WriteBits(last, 13);
  w.WriteBits(maskPresent ? 1 : 0, 1);
  if (maskPresent) w.WriteBits(mask, 8);
  // No ping, pong or reliable part. The unreliable flag falls in the zero padding: 19 bits fill up
  // to 24, or 27 with a mask to 32.
  w.WriteBits(0, 3);
  return EncodeDatagram(w);
}

// One splitmix64 step. The state advances through the reference, so repeated calls walk one fixed
// sequence from a given seed.
inline uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// `bits` bits of content that follow from `seed` alone.
inline CMessageReader PatternMessage(uint64_t seed, uint32_t bits) {
  CMessageWriter w;
  uint64_t state = seed;
  for (uint32_t done = 0; done < bits; done += 32) {
    // The last piece takes what is left: 70 bits are written as 32, 32 and 6.
    const uint32_t n = bits - done < 32 ? bits - done : 32;
    w.WriteBits(static_cast<uint32_t>(SplitMix(state)), n);
  }
  return CMessageReader(w);
}

// Works on copies of the readers, so rewinding leaves the caller's positions alone. Lengths are
// compared first, so `b` cannot run out in the loop.
inline bool SameBits(CMessageReader a, CMessageReader b) {
  if (a.GetLength() != b.GetLength()) return false;
  a.Seek(0);
  b.Seek(0);
  while (a.GetBitsLeft() != 0) {
    const uint32_t n = a.GetBitsLeft() < 32 ? a.GetBitsLeft() : 32;
    if (a.ReadBits(n) != b.ReadBits(n)) return false;
  }
  return true;
}

}  // namespace qv::testing_net
