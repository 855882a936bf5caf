// The stored form of property-track animation data ("ANIX" files, version 30), as the reader sees
// it: constants, field positions and little-endian loads. All offsets are from the file start
// unless a name says otherwise; "aligned to 4" means the file offset rounded up to 4.
//
// File: magic, version, data-set id, clip-table offset, clip count N, -, track-name count B, -,
// header-block offset (0 = none); then N clip-name offsets, B track-name hashes, P property-name
// hashes (P: one more than the largest property index a stream uses).
// Clip table: N x {clip id, stream-block offset}; a first clip with the hash of "bind" is the bind
// clip, the second stream of every evaluation.
// Stream block: u16 -, T types, S tracks, C slots, D chunks, E named blocks; S x {u8 local track
// index, u8 slot count}; aligned: T u32 type codes; C type indexes; C property indexes; aligned:
// D x {u32 chunk offset (from the stream block), -, start, end}; E x {u32 name hash, u32 offset
// from the stream block}.
// Chunk (from the stream block): u32 K; C x u16 slot-data offsets and K x u16 named-block offsets
// (from the chunk); aligned: K x u32 name hashes. The named block "VORK": u32 key count n, u32
// packed-value count m, u32 -, n u32 key times, m 6-byte packed values, aligned: 12-byte vectors.
//
// Threads: constants and pure functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/string/NameHash.h"

namespace qv {

inline constexpr uint32_t kAnixMagic = 0x58494E41;  // "ANIX"
inline constexpr uint32_t kAnixVersion = 30;
inline constexpr uint32_t kAnixHeaderBytes = 36;

// Header fields.
inline constexpr uint32_t kAnixIdAt = 8;
inline constexpr uint32_t kAnixClipTableAt = 12;
inline constexpr uint32_t kAnixClipCountAt = 16;
inline constexpr uint32_t kAnixTrackCountAt = 24;
inline constexpr uint32_t kAnixHeaderBlockAt = 32;

// Data-set header block: set-block offset, key count, string count, first string offset (both
// offsets from byte 20 of the block), set-block size; the string block from byte 20.
inline constexpr uint32_t kAnixHeaderBlockFixedBytes = 20;

inline constexpr uint32_t kStreamFixedBytes = 12;
inline constexpr uint32_t kChunkRecordBytes = 16;
inline constexpr uint32_t kNamedRecordBytes = 8;
inline constexpr uint32_t kVorkFixedBytes = 12;
inline constexpr uint32_t kPackedValueBytes = 6;

// A type code as stored: its four bytes read as a little-endian u32.
constexpr uint32_t TrackTypeCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

// The type codes with an evaluator.
inline constexpr uint32_t kTrackCATR = TrackTypeCode("CATR");
inline constexpr uint32_t kTrackCART = TrackTypeCode("CART");
inline constexpr uint32_t kTrackUATR = TrackTypeCode("UATR");
inline constexpr uint32_t kTrackCSTR = TrackTypeCode("CSTR");
inline constexpr uint32_t kTrackCSRT = TrackTypeCode("CSRT");
inline constexpr uint32_t kTrackUSTR = TrackTypeCode("USTR");
inline constexpr uint32_t kTrackSTRI = TrackTypeCode("STRI");
inline constexpr uint32_t kTrackUSCO = TrackTypeCode("USCO");
inline constexpr uint32_t kTrackUSIN = TrackTypeCode("USIN");
inline constexpr uint32_t kTrackUASI = TrackTypeCode("UASI");
inline constexpr uint32_t kTrackUACO = TrackTypeCode("UACO");
inline constexpr uint32_t kTrackUSFT = TrackTypeCode("USFT");
inline constexpr uint32_t kTrackUAFT = TrackTypeCode("UAFT");
inline constexpr uint32_t kTrackUSBT = TrackTypeCode("USBT");
inline constexpr uint32_t kTrackUABT = TrackTypeCode("UABT");
inline constexpr uint32_t kTrackUAIN = TrackTypeCode("UAIN");
inline constexpr uint32_t kTrackUASC = TrackTypeCode("UASC");
inline constexpr uint32_t kTrackUAQT = TrackTypeCode("UAQT");
inline constexpr uint32_t kTrackUAVT = TrackTypeCode("UAVT");
inline constexpr uint32_t kTrackCACQ = TrackTypeCode("CACQ");

inline constexpr uint32_t kBindClipHash = ComputeNameHash("bind");
inline constexpr uint32_t kVorkHash = ComputeNameHash("VORK");
inline constexpr uint32_t kKeyStringHash = ComputeNameHash("KeyString");

inline uint32_t AlignUp4(uint64_t offset) { return static_cast<uint32_t>((offset + 3) & ~uint64_t{3}); }

inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int16_t LoadS16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace qv
