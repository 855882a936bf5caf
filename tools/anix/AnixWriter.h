// The property-track data writer: turns a description (clips of tracks with typed slots, chunks
// with key blocks and slot data, key strings, an embedded animation-set block) into an "ANIX"
// file of version 30. Written from the stored layout alone; it shares no code with the reader.
//
// Layout written (little-endian; offsets from the file start; "aligned" = file offset rounded up
// to 4)
// - Header (36 bytes): "ANIX", 30, data-set id, clip-table offset, clip count N, 0, track-name
//   count B, 0, header-block offset (0 without one).
// - N clip-name offsets, B track-name hashes (every track name of every clip, first appearance
//   first), P property-name hashes (likewise); the clip names; aligned: the clip table
//   N x {hash of the name, stream-block offset}. Name the first clip "bind" to make it the bind clip.
// - Per clip, aligned: the stream block: 0, T, S, C, D, E (u16 each); S x {track index, slot count};
//   aligned: T type codes (distinct codes of the slots, first appearance first); C type indexes;
//   C property indexes; aligned: D chunk records {offset from the stream block, 0, start, end};
//   E named blocks {hash, offset from the stream block}: "KeyString" when the stream has key
//   strings, and its bytes follow.
// - Per chunk, aligned: u32 K (1 with a key block, else 0); C u16 slot-data offsets; K u16
//   named-block offsets; aligned: K hashes ("VORK"); the key block: n, m, 0, n times, m 6-byte
//   packed values, aligned: 12-byte vectors; then each slot's data, each at an aligned offset.
// - Header block, aligned: embedded-set offset (from byte 20), total key count, string count M,
//   first string offset (from byte 20), embedded-set size; from byte 20 the string block of the
//   set block (whose first string is the single bone's name, which names the data set), then the
//   set block (tools/anim WriteAnimationSetBlock). The M strings are its key-string table.
//
// Slot data: the Encode* helpers below give each type's bytes; their alignment counts from the
// slot's start, which the writer puts at an aligned file offset.
//
// Threads: plain functions of their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"
#include "tools/anim/AnimationWriter.h"

namespace qv::tools {

using Packed6 = std::array<int16_t, 3>;

struct AnixKeyBlockDesc {
  std::vector<uint32_t> keyTimes;
  std::vector<Packed6> packed;
  std::vector<Vec3> vectors;
};

struct AnixSlotDesc {
  std::string property;
  std::string type;  // four characters, "UAFT"
};

struct AnixTrackDesc {
  std::string name;
  std::vector<AnixSlotDesc> slots;
};

struct AnixChunkDesc {
  uint32_t start = 0;
  uint32_t end = 0;
  std::optional<AnixKeyBlockDesc> keyBlock;
  std::vector<std::vector<uint8_t>> slotData;  // one per slot of the stream, in track order
};

struct AnixStreamDesc {
  std::vector<AnixTrackDesc> tracks;
  std::vector<AnixChunkDesc> chunks;
  std::optional<std::vector<uint8_t>> keyStrings;  // the "KeyString" block (EncodeStringBlock)
};

struct AnixClipDesc {
  std::string name;
  AnixStreamDesc stream;
};

struct AnixFileDesc {
  uint32_t dataSetId = 0;
  std::vector<AnixClipDesc> clips;
  // The embedded set: one bone (named like the data set) and the clips as its animations.
  std::optional<AnimationFileDesc> embeddedSet;

  std::optional<uint32_t> storedMagic;
  std::optional<uint32_t> storedVersion;
};

// Empty with *why set when the description cannot be written (a type code not 4 characters, slot
// data missing for a slot, an offset past its 16 bits, an embedded set whose key strings are not
// one run).
std::vector<uint8_t> WriteAnixFile(const AnixFileDesc& desc, std::string* why);

// ---- Slot data ----

// CATR / CART: per key {value index, weight}, then (2-aligned) 6-byte packed values.
std::vector<uint8_t> EncodeIndexedPacked(const std::vector<std::array<uint8_t, 2>>& keys,
                                         const std::vector<Packed6>& values);
// UATR: per key {value index, weight}, then (4-aligned) 12-byte vectors.
std::vector<uint8_t> EncodeIndexedVectors(const std::vector<std::array<uint8_t, 2>>& keys,
                                          const std::vector<Vec3>& values);
// CSTR, CSRT, USTR, USBT.
std::vector<uint8_t> EncodeByte(uint8_t value);
// USCO, USIN, UASI; USFT.
std::vector<uint8_t> EncodeU32(uint32_t value);
std::vector<uint8_t> EncodeF32(float value);
// {u32 n, n times, n values}: UACO and UAIN (u32 / s32 values), UAFT, UABT, UAQT, UAVT.
std::vector<uint8_t> EncodeKeyedU32(const std::vector<uint32_t>& times, const std::vector<uint32_t>& values);
std::vector<uint8_t> EncodeKeyedF32(const std::vector<uint32_t>& times, const std::vector<float>& values);
std::vector<uint8_t> EncodeKeyedBytes(const std::vector<uint32_t>& times, const std::vector<uint8_t>& values);
std::vector<uint8_t> EncodeKeyedQuats(const std::vector<uint32_t>& times, const std::vector<Quaternion>& values);
std::vector<uint8_t> EncodeKeyedVectors(const std::vector<uint32_t>& times, const std::vector<Vec3>& values);
// CACQ: start time, key count n = rotations, n - 1 deltas, (4-aligned) packed 32-bit rotations.
std::vector<uint8_t> EncodeCACQ(uint32_t start, const std::vector<uint16_t>& deltas,
                                const std::vector<uint32_t>& rotations);
// A packed 32-bit rotation: dropped component (0 w, 1 z, 2 y, 3 x) and the other three 10-bit
// values in x, y, z, w order.
uint32_t PackRotation32(uint32_t dropped, uint32_t a, uint32_t b, uint32_t c);

struct KeyStringEvent {
  uint32_t time = 0;
  uint16_t firstString = 0;
  uint16_t stringCount = 0;
};
// STRI: the track's string count, its strings' offset in the stream's "KeyString" block, events.
std::vector<uint8_t> EncodeKeyStrings(uint16_t stringCount, uint16_t offset, const std::vector<KeyStringEvent>& events);
// NUL-terminated strings one after another.
std::vector<uint8_t> EncodeStringBlock(const std::vector<std::string>& strings);

// ---- Samples ----

// A data set that uses every type code: a bind clip, a two-chunk clip with key strings, a third
// clip, an embedded set block; for tests and seeds.
AnixFileDesc SampleAnixFile();

struct AnixSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};
// The sample and variants (no header block, no bind clip, hostile counts and offsets).
std::vector<AnixSeed> AnixSeeds();

}  // namespace qv::tools
