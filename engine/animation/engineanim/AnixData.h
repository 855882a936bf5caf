// Reading a property-track data block (AnixFormat.h gives the stored form).
//
// ValidateAnixData checks the whole structure once, when the data is accepted: the header, every
// offset and count of the clip names, track and property hashes, clip table, header block, stream
// blocks, chunks, named blocks and the slot data of every slot of every chunk for its type code
// (with the values its indexes reach). After that the views below read without further bounds
// checks; evaluators still clamp the indexes they compute (key intervals, the value after the
// last one).
//
// Threads: pure functions over a block nobody changes while they run.
#pragma once

#include <cstdint>

namespace qv {

// Answers false with *why set when anything lies outside the block.
bool ValidateAnixData(const uint8_t* data, uint32_t size, const char** why);

// The highest value index that n keys {value index, weight} of a "CATR", "CART" or "UATR" slot
// reach with a weight above 0: a key at v[i] + (v[i + 1] - v[i]) x w reaches v[i + 1] when its w
// can be above 0 (its own weight, or the next key's: that key's weight when it names the same
// value, else 1). The values up to it must be stored; v[i + 1] past it is only ever read at w = 0.
uint32_t IndexedValueReach(const uint8_t* keys, uint32_t n);

// One stream block.
struct AnixStreamView {
  const uint8_t* block = nullptr;
  uint32_t typeCount = 0;
  uint32_t trackCount = 0;
  uint32_t slotCount = 0;
  uint32_t chunkCount = 0;
  uint32_t namedCount = 0;
  const uint8_t* tracks = nullptr;     // S x {u8 local track index, u8 slot count}
  const uint8_t* typeCodes = nullptr;  // T x u32
  const uint8_t* slotTypes = nullptr;  // C
  const uint8_t* slotProperties = nullptr;  // C
  const uint8_t* chunks = nullptr;     // D x 16
  const uint8_t* named = nullptr;      // E x 8

  uint32_t TypeCode(uint32_t type) const;
  uint32_t ChunkStart(uint32_t chunk) const;
  uint32_t ChunkEnd(uint32_t chunk) const;
  // The chunk that serves the time: the first with start <= time <= end, else the last; -1 for none.
  int32_t ChunkForTime(uint32_t time) const;
  const uint8_t* ChunkAt(uint32_t chunk) const;
  // The named block of the hash, or null.
  const uint8_t* NamedBlock(uint32_t hash) const;
};

// The parts of a stream's chunk that evaluators read.
struct TrackSetView {
  const uint8_t* base = nullptr;  // the data block: alignments count from here
  const AnixStreamView* stream = nullptr;
  const uint8_t* chunk = nullptr;
  // The chunk's "VORK" block, when it has one.
  uint32_t keyCount = 0;
  const uint8_t* keyTimes = nullptr;
  uint32_t packedCount = 0;
  const uint8_t* packed = nullptr;
  const uint8_t* vectors = nullptr;
  // The stream's "KeyString" block, or null.
  const uint8_t* keyStrings = nullptr;

  const uint8_t* SlotData(uint32_t slot) const;
};

// A validated block.
class AnixDataView {
 public:
  AnixDataView(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  const uint8_t* Bytes() const { return data_; }
  uint32_t Size() const { return size_; }
  uint32_t DataSetId() const;
  uint32_t ClipCount() const;
  uint32_t TrackNameCount() const;
  const char* ClipName(uint32_t clip) const;
  uint32_t ClipId(uint32_t clip) const;
  uint32_t ClipStreamOffset(uint32_t clip) const;
  // The clip of an id, -1 when absent.
  int32_t FindClip(uint32_t clipId) const;
  // The bind clip's stream block when the first clip is "bind", else the clip's own.
  uint32_t SecondStreamOffset(uint32_t clipStreamOffset) const;
  uint32_t TrackNameHash(uint32_t localTrack) const;
  uint32_t PropertyNameHash(uint32_t property) const;
  // The data-set header block, or null.
  const uint8_t* HeaderBlock() const;

  AnixStreamView Stream(uint32_t offset) const;
  // The view of the stream's chunk for the time; false when the stream has no chunk.
  bool TrackSet(const AnixStreamView& stream, uint32_t time, TrackSetView* out) const;

 private:
  const uint8_t* data_;
  uint32_t size_;
};

}  // namespace qv
