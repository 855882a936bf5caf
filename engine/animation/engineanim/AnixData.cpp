/*
 * Checks a whole data block once, then reads it through views that do no checking of their own.
 * Check walks from the header to the clips' streams, their chunks and each chunk's slots, and
 * every step answers null or a fixed text naming the first fault. LayOutStream and CheckChunkNamed
 * serve both the checks and the views, so both sides work out the same offsets. A view may
 * therefore be read only over a block that ValidateAnixData accepted, and only while that block
 * lives.
 */
#include "engine/animation/engineanim/AnixData.h"

#include "engine/animation/engineanim/AnixFormat.h"

namespace qv {

namespace {

// Bounds of one block; every check is in 64 bits, so no stored value can wrap it.
class Bounds {
 public:
  Bounds(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  // The subtraction runs only once `at` is known to be within the size, so it cannot go below
  // zero. In 100 bytes, (96, 4) and (100, 0) fit and (97, 4) does not; an empty range may start
  // right at the end.
  bool Fits(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  // The readers test nothing: the caller must have had Fits accept the same bytes first.
  uint32_t U32(uint64_t at) const { return LoadU32(data_ + at); }
  uint16_t U16(uint64_t at) const { return LoadU16(data_ + at); }
  uint8_t U8(uint64_t at) const { return data_[at]; }
  // A NUL at or after `at` inside the block.
  bool Terminated(uint64_t at) const {
    for (uint64_t i = at; i < size_; ++i) {
      if (data_[i] == 0) return true;
    }
    return false;
  }
  // `count` NUL-terminated strings one after another from `at`.
  bool Strings(uint64_t at, uint32_t count) const {
    for (uint32_t s = 0; s < count; ++s) {
      // Each string needs at least its NUL inside the block, so a start at the end fails, while a
      // count of 0 passes wherever `at` points. Empty strings count: the bytes 'a', 0, 0 hold two.
      if (at >= size_) return false;
      while (at < size_ && data_[at] != 0) ++at;
      if (at >= size_) return false;
      ++at;
    }
    return true;
  }
  uint32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// Rounds up, leaving aligned offsets alone: 5 becomes 6 here and 8 in Align4. Offsets count from
// the start of the data, so padding depends on that and not on where a stream or chunk begins.
uint64_t Align2(uint64_t at) { return (at + 1) & ~uint64_t{1}; }
uint64_t Align4(uint64_t at) { return (at + 3) & ~uint64_t{3}; }

struct StreamLayout {
  uint64_t at = 0;
  uint32_t types = 0, tracks = 0, slots = 0, chunks = 0, named = 0;
  uint64_t tracksAt = 0, typeCodesAt = 0, slotTypesAt = 0, slotPropertiesAt = 0, chunksAt = 0, namedAt = 0;
};

// Only computes where the tables lie; the fixed part must already be known to fit, and the results
// still need checking. With tracksAt 100, 3 tracks, 2 types and 5 slots, the type codes start at
// 108 (106 rounded up), the slot types at 116, the slot properties at 121 and the chunk records at
// 128 (126 rounded up).
StreamLayout LayOutStream(const Bounds& b, uint64_t at) {
  StreamLayout l;
  l.at = at;
  l.types = b.U16(at + 2);
  l.tracks = b.U16(at + 4);
  l.slots = b.U16(at + 6);
  l.chunks = b.U16(at + 8);
  l.named = b.U16(at + 10);
  l.tracksAt = at + kStreamFixedBytes;
  l.typeCodesAt = Align4(l.tracksAt + 2ull * l.tracks);
  l.slotTypesAt = l.typeCodesAt + 4ull * l.types;
  l.slotPropertiesAt = l.slotTypesAt + l.slots;
  l.chunksAt = Align4(l.slotPropertiesAt + l.slots);
  l.namedAt = l.chunksAt + uint64_t{kChunkRecordBytes} * l.chunks;
  return l;
}

struct VorkLayout {
  bool present = false;
  uint32_t keys = 0, packed = 0;
  uint64_t timesAt = 0, packedAt = 0, vectorsAt = 0;
};

// Validates one chunk's named blocks and finds its "VORK" block.
const char* CheckChunkNamed(const Bounds& b, uint64_t chunkAt, uint32_t slots, VorkLayout* vork) {
  if (!b.Fits(chunkAt, 4)) return "a chunk lies outside the data";
  const uint32_t named = b.U32(chunkAt);
  const uint64_t offsetsAt = chunkAt + 4;
  // After the count come 2-byte offsets, the slots' first and the named blocks' next, then the
  // 4-byte hashes. A chunk at 200 with 3 slots and 2 named blocks has offsets from 204 to 214 and
  // hashes at 216. The hashes lie last, so checking them covers the offsets too, even when there
  // are no named blocks.
  const uint64_t hashesAt = Align4(offsetsAt + 2ull * slots + 2ull * named);
  if (!b.Fits(hashesAt, 4ull * named)) return "a chunk's tables leave the data";
  for (uint32_t k = 0; k < named; ++k) {
    const uint64_t blockAt = chunkAt + b.U16(offsetsAt + 2ull * slots + 2ull * k);
    if (!b.Fits(blockAt, 0)) return "a chunk's named block lies outside the data";
    // The first block with the hash wins; a later one is only checked to start within the data.
    if (b.U32(hashesAt + 4ull * k) != kVorkHash || vork->present) continue;
    if (!b.Fits(blockAt, kVorkFixedBytes)) return "a key block leaves the data";
    vork->present = true;
    vork->keys = b.U32(blockAt);
    vork->packed = b.U32(blockAt + 4);
    vork->timesAt = blockAt + kVorkFixedBytes;
    vork->packedAt = vork->timesAt + 4ull * vork->keys;
    vork->vectorsAt = Align4(vork->packedAt + uint64_t{kPackedValueBytes} * vork->packed);
    // No vector count is stored here, so only the start of the vectors is checked; each kTrackUSTR
    // slot checks how far its own index reaches.
    if (!b.Fits(vork->timesAt, 4ull * vork->keys) || !b.Fits(vork->packedAt, 6ull * vork->packed) ||
        !b.Fits(vork->vectorsAt, 0)) {
      return "a key block leaves the data";
    }
  }
  return nullptr;
}

// One slot's data for its type code.
const char* CheckSlot(const uint8_t* data, const Bounds& b, uint32_t code, uint64_t at, const VorkLayout& vork, uint64_t keyStringsAt) {
  const char* outside = "a slot's data leaves the data";
  // For slots that begin with a 4-byte key count followed by records of a fixed size: 3 keys of 5
  // bytes need 4 + 15 bytes.
  auto keyed = [&](uint64_t perKey) -> const char* {
    if (!b.Fits(at, 4)) return outside;
    return b.Fits(at + 4, perKey * b.U32(at)) ? nullptr : outside;
  };
  switch (code) {
    case kTrackCATR:
    case kTrackCART:
    case kTrackUATR: {
      if (!vork.present) return "a keyed slot in a chunk without key block";
      if (!b.Fits(at, 2ull * vork.keys)) return outside;
      // The number of values is not stored, so it is derived from the highest index the keys
      // reach, plus one. Without keys no value is needed, and the plus one must not ask for any.
      // The key pairs have to fit before they are scanned.
      const uint64_t values = vork.keys == 0 ? 0 : IndexedValueReach(data + at, vork.keys) + 1ull;
      const uint64_t valuesAt = code == kTrackUATR ? Align4(at + 2ull * vork.keys) : Align2(at + 2ull * vork.keys);
      return b.Fits(valuesAt, values * (code == kTrackUATR ? 12 : 6)) ? nullptr : outside;
    }
    case kTrackCSTR:
    case kTrackCSRT:
      if (!vork.present) return "a keyed slot in a chunk without key block";
      if (!b.Fits(at, 1)) return outside;
      return b.U8(at) < vork.packed ? nullptr : "a constant names a packed value past the key block's";
    case kTrackUSTR:
      if (!vork.present) return "a keyed slot in a chunk without key block";
      if (!b.Fits(at, 1)) return outside;
      // The slot holds one byte, an index into the chunk's shared vectors: index 4 needs five of
      // them, 60 bytes.
      return b.Fits(vork.vectorsAt, 12ull * (b.U8(at) + 1ull)) ? nullptr : outside;
    case kTrackSTRI: {
      if (!b.Fits(at, 8)) return outside;
      // The 16-bit fields are the string count, the number of 8-byte records that follow, and the
      // offset of the first string within the stream's key string block.
      if (!b.Fits(at + 8, 8ull * b.U16(at + 2))) return outside;
      if (keyStringsAt == 0) return nullptr;  // evaluates to nothing
      return b.Strings(keyStringsAt + b.U16(at + 4), b.U16(at)) ? nullptr : "a track's key strings leave the data";
    }
    case kTrackUSCO:
    case kTrackUSIN:
    case kTrackUASI:
    case kTrackUSFT:
      return b.Fits(at, 4) ? nullptr : outside;
    case kTrackUSBT:
      return b.Fits(at, 1) ? nullptr : outside;
    case kTrackUASC:
      return nullptr;
    case kTrackUACO:
    case kTrackUAFT:
    case kTrackUAIN:
      return keyed(8);
    case kTrackUABT:
      return keyed(5);
    case kTrackUAQT:
      return keyed(20);
    case kTrackUAVT:
      return keyed(16);
    case kTrackCACQ: {
      if (!b.Fits(at, 10)) return outside;
      const uint64_t keys = b.U32(at + 4);
      // There is one 2-byte entry fewer than keys, and zero keys must not wrap to a huge count.
      // For 3 keys at 300 the entries fill 310 to 314, and the 4-byte values run from 316 to 328.
      const uint64_t deltas = keys == 0 ? 0 : keys - 1;
      if (!b.Fits(at + 10, 2 * deltas)) return outside;
      return b.Fits(Align4(at + 10 + 2 * deltas), 4 * keys) ? nullptr : outside;
    }
    default:
      return nullptr;  // no evaluator: never read
  }
}

const char* CheckStream(const Bounds& b, uint64_t at, uint32_t trackNames, uint32_t* propertyCount) {
  if (!b.Fits(at, kStreamFixedBytes)) return "a stream block lies outside the data";
  const StreamLayout l = LayOutStream(b, at);
  // Twice the slot count covers the slot types and the slot properties together, as the second
  // table directly follows the first.
  if (!b.Fits(l.tracksAt, 2ull * l.tracks) || !b.Fits(l.typeCodesAt, 4ull * l.types) ||
      !b.Fits(l.slotTypesAt, 2ull * l.slots) || !b.Fits(l.chunksAt, uint64_t{kChunkRecordBytes} * l.chunks) ||
      !b.Fits(l.namedAt, uint64_t{kNamedRecordBytes} * l.named)) {
    return "a stream block's tables leave the data";
  }
  uint64_t trackSlots = 0;
  for (uint32_t t = 0; t < l.tracks; ++t) {
    if (b.U8(l.tracksAt + 2ull * t) >= trackNames) return "a track names a track hash past the table";
    trackSlots += b.U8(l.tracksAt + 2ull * t + 1);
  }
  // Tracks may leave slots unowned but not claim too many: tracks of 2 and 3 slots pass in a
  // stream of 5 and fail in one of 4.
  if (trackSlots > l.slots) return "the tracks own more slots than the stream has";
  for (uint32_t s = 0; s < l.slots; ++s) {
    if (b.U8(l.slotTypesAt + s) >= l.types) return "a slot names a type past the stream's";
    // The data's property count is not read from a field; the highest index plus one, gathered
    // over all streams, tells Check how many property hashes must be present.
    const uint32_t property = b.U8(l.slotPropertiesAt + s) + 1u;
    if (property > *propertyCount) *propertyCount = property;
  }
  uint64_t keyStringsAt = 0;
  for (uint32_t e = 0; e < l.named; ++e) {
    const uint64_t blockAt = at + b.U32(l.namedAt + 8ull * e + 4);
    if (!b.Fits(blockAt, 0)) return "a named block lies outside the data";
    // 0 stands for no key strings. The first match is kept, as in NamedBlock, so the strings
    // checked are the ones TrackSet hands out.
    if (keyStringsAt == 0 && b.U32(l.namedAt + 8ull * e) == kKeyStringHash) keyStringsAt = blockAt;
  }
  for (uint32_t d = 0; d < l.chunks; ++d) {
    const uint64_t chunkAt = at + b.U32(l.chunksAt + 16ull * d);
    VorkLayout vork;
    if (const char* why = CheckChunkNamed(b, chunkAt, l.slots, &vork)) return why;
    // Every slot has its own data in every chunk, so all pairs are checked. CheckChunkNamed must
    // come first: it proves the slot offsets readable and supplies the key block.
    for (uint32_t s = 0; s < l.slots; ++s) {
      const uint32_t code = b.U32(l.typeCodesAt + 4ull * b.U8(l.slotTypesAt + s));
      if (const char* why = CheckSlot(b.Data(), b, code, chunkAt + b.U16(chunkAt + 4 + 2ull * s), vork, keyStringsAt)) {
        return why;
      }
    }
  }
  return nullptr;
}

const char* CheckHeaderBlock(const Bounds& b, uint64_t at) {
  if (!b.Fits(at, kAnixHeaderBlockFixedBytes)) return "the header block lies outside the data";
  // The offsets stored in this block count from the end of its fixed part, where the data-set name
  // starts.
  const uint64_t base = at + kAnixHeaderBlockFixedBytes;
  if (!b.Fits(base + b.U32(at), b.U32(at + 16))) return "the embedded set block leaves the data";
  if (!b.Strings(base, 1)) return "the data-set name is not terminated";
  if (!b.Strings(base + b.U32(at + 12), b.U32(at + 8))) return "the header block's strings leave the data";
  return nullptr;
}

const char* Check(const Bounds& b) {
  if (!b.Fits(0, kAnixHeaderBytes)) return "shorter than the header";
  if (b.U32(0) != kAnixMagic) return "not property-track data";
  if (b.U32(4) != kAnixVersion) return "unsupported version";
  const uint32_t clips = b.U32(kAnixClipCountAt);
  const uint32_t trackNames = b.U32(kAnixTrackCountAt);
  const uint64_t hashesAt = kAnixHeaderBytes + 4ull * clips;
  if (!b.Fits(kAnixHeaderBytes, 4ull * clips + 4ull * trackNames)) return "the name tables leave the data";
  const uint64_t tableAt = b.U32(kAnixClipTableAt);
  if (!b.Fits(tableAt, 8ull * clips)) return "the clip table leaves the data";
  for (uint32_t c = 0; c < clips; ++c) {
    if (!b.Terminated(b.U32(kAnixHeaderBytes + 4ull * c))) return "a clip name leaves the data";
  }
  uint32_t properties = 0;
  for (uint32_t c = 0; c < clips; ++c) {
    if (const char* why = CheckStream(b, b.U32(tableAt + 8ull * c + 4), trackNames, &properties)) return why;
  }
  // This has to wait until all streams are walked, because only they show how many properties are
  // in use.
  if (!b.Fits(hashesAt + 4ull * trackNames, 4ull * properties)) return "the property hashes leave the data";
  const uint32_t headerAt = b.U32(kAnixHeaderBlockAt);
  if (headerAt != 0) return CheckHeaderBlock(b, headerAt);
  return nullptr;
}

}  // namespace

// Each key is two bytes, a value index and a flag. A key also reaches the value after its index
// when its own flag is set, or when the next key has another index or a set flag. For (0,0),
// (0,0), (3,1) the keys reach 0, 1 and 4, so the answer is 4 and five values are needed. The last
// key has no successor to look at.
uint32_t IndexedValueReach(const uint8_t* keys, uint32_t n) {
  uint32_t reach = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t index = keys[2ull * k];
    bool moves = keys[2ull * k + 1] != 0;
    if (k + 1 < n) moves |= keys[2ull * (k + 1)] != index || keys[2ull * (k + 1) + 1] != 0;
    const uint32_t reached = index + (moves ? 1u : 0u);
    reach = reached > reach ? reached : reach;
  }
  return reach;
}

bool ValidateAnixData(const uint8_t* data, uint32_t size, const char** why) {
  const char* reason = data == nullptr ? "no data" : Check(Bounds(data, size));
  if (why != nullptr) *why = reason;
  return reason == nullptr;
}

// ---- Views over validated data ----

uint32_t AnixStreamView::TypeCode(uint32_t type) const { return LoadU32(typeCodes + 4ull * type); }
uint32_t AnixStreamView::ChunkStart(uint32_t chunk) const { return LoadU32(chunks + 16ull * chunk + 8); }
uint32_t AnixStreamView::ChunkEnd(uint32_t chunk) const { return LoadU32(chunks + 16ull * chunk + 12); }
const uint8_t* AnixStreamView::ChunkAt(uint32_t chunk) const { return block + LoadU32(chunks + 16ull * chunk); }

// Both ends of a chunk are inclusive and the earlier chunk wins: with chunks 0 to 100 and 100 to
// 200, time 100 gives chunk 0. A time in no chunk, whether before, between or after them, gives
// the last one; -1 means there are no chunks.
int32_t AnixStreamView::ChunkForTime(uint32_t time) const {
  if (chunkCount == 0) return -1;
  for (uint32_t d = 0; d < chunkCount; ++d) {
    if (ChunkStart(d) <= time && time <= ChunkEnd(d)) return static_cast<int32_t>(d);
  }
  return static_cast<int32_t>(chunkCount - 1);
}

const uint8_t* AnixStreamView::NamedBlock(uint32_t hash) const {
  for (uint32_t e = 0; e < namedCount; ++e) {
    if (LoadU32(named + 8ull * e) == hash) return block + LoadU32(named + 8ull * e + 4);
  }
  return nullptr;
}

// Needs a chunk, so call it only after TrackSet answered true, and with a slot below the stream's
// slot count.
const uint8_t* TrackSetView::SlotData(uint32_t slot) const { return chunk + LoadU16(chunk + 4 + 2ull * slot); }

uint32_t AnixDataView::DataSetId() const { return LoadU32(data_ + kAnixIdAt); }
uint32_t AnixDataView::ClipCount() const { return LoadU32(data_ + kAnixClipCountAt); }
uint32_t AnixDataView::TrackNameCount() const { return LoadU32(data_ + kAnixTrackCountAt); }

const char* AnixDataView::ClipName(uint32_t clip) const {
  return reinterpret_cast<const char*>(data_ + LoadU32(data_ + kAnixHeaderBytes + 4ull * clip));
}

uint32_t AnixDataView::ClipId(uint32_t clip) const {
  return LoadU32(data_ + LoadU32(data_ + kAnixClipTableAt) + 8ull * clip);
}

uint32_t AnixDataView::ClipStreamOffset(uint32_t clip) const {
  return LoadU32(data_ + LoadU32(data_ + kAnixClipTableAt) + 8ull * clip + 4);
}

int32_t AnixDataView::FindClip(uint32_t clipId) const {
  for (uint32_t c = 0; c < ClipCount(); ++c) {
    if (ClipId(c) == clipId) return static_cast<int32_t>(c);
  }
  return -1;
}

uint32_t AnixDataView::SecondStreamOffset(uint32_t clipStreamOffset) const {
  // Only the first clip is looked at: if it carries the bind hash, its stream serves for every
  // clip, otherwise the clip's own stream is answered again.
  if (ClipCount() > 0 && ClipId(0) == kBindClipHash) return ClipStreamOffset(0);
  return clipStreamOffset;
}

uint32_t AnixDataView::TrackNameHash(uint32_t localTrack) const {
  return LoadU32(data_ + kAnixHeaderBytes + 4ull * ClipCount() + 4ull * localTrack);
}

// The property hashes follow the clip name offsets and the track hashes. With 2 clips and 5 track
// names, property 1 lies 8 + 20 + 4 = 32 bytes past the header. The index is not checked.
uint32_t AnixDataView::PropertyNameHash(uint32_t property) const {
  return LoadU32(data_ + kAnixHeaderBytes + 4ull * ClipCount() + 4ull * TrackNameCount() + 4ull * property);
}

const uint8_t* AnixDataView::HeaderBlock() const {
  const uint32_t at = LoadU32(data_ + kAnixHeaderBlockAt);
  return at == 0 ? nullptr : data_ + at;
}

// The offset must be one the clip table holds, since only those streams were validated. The view
// points into the data and copies none of the tables.
AnixStreamView AnixDataView::Stream(uint32_t offset) const {
  const StreamLayout l = LayOutStream(Bounds(data_, size_), offset);
  AnixStreamView v;
  v.block = data_ + offset;
  v.typeCount = l.types;
  v.trackCount = l.tracks;
  v.slotCount = l.slots;
  v.chunkCount = l.chunks;
  v.namedCount = l.named;
  v.tracks = data_ + l.tracksAt;
  v.typeCodes = data_ + l.typeCodesAt;
  v.slotTypes = data_ + l.slotTypesAt;
  v.slotProperties = data_ + l.slotPropertiesAt;
  v.chunks = data_ + l.chunksAt;
  v.named = data_ + l.namedAt;
  return v;
}

bool AnixDataView::TrackSet(const AnixStreamView& stream, uint32_t time, TrackSetView* out) const {
  *out = TrackSetView();
  out->base = data_;
  // Only the address is kept, so the stream view must outlive `out`.
  out->stream = &stream;
  out->keyStrings = stream.NamedBlock(kKeyStringHash);
  const int32_t chunk = stream.ChunkForTime(time);
  if (chunk < 0) return false;
  out->chunk = stream.ChunkAt(static_cast<uint32_t>(chunk));
  VorkLayout vork;
  const Bounds b(data_, size_);
  // Run again for the layout it fills in; its answer can be ignored because validation made the
  // same check on this chunk. Without a key block the key fields keep their defaults, and the
  // answer is still true.
  CheckChunkNamed(b, static_cast<uint64_t>(out->chunk - data_), stream.slotCount, &vork);
  if (vork.present) {
    out->keyCount = vork.keys;
    out->keyTimes = data_ + vork.timesAt;
    out->packedCount = vork.packed;
    out->packed = data_ + vork.packedAt;
    out->vectors = data_ + vork.vectorsAt;
  }
  return true;
}

}  // namespace qv
