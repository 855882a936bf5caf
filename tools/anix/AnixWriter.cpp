/*
 * Lays a whole file out in one growing buffer, writing offsets as zeros and patching them once
 * their targets are placed. The offsets have three bases: the file's start for the header and clip
 * table, the stream's start for chunk records and the string block, and the chunk's start for its
 * 16-bit entries. Names are indexed in a first pass, because their hash tables precede the streams
 * that refer to them. A failure in a stream or in the set block discards the buffer and returns an
 * empty result. The Encode functions run beforehand, in the caller's hands, and the writer copies
 * what they made as opaque bytes.
 */
#include "tools/anix/AnixWriter.h"

#include <cstring>
#include <map>

#include "engine/core/string/NameHash.h"

namespace qv::tools {

namespace {

// Positions are kept as offsets, not pointers, because appending can move the storage. Numbers are
// copied from memory and so are stored in the host's byte order.
class Bytes {
 public:
  std::vector<uint8_t> data;

  uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  // The source must not lie in this same buffer, since the insert may reallocate it.
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  // Pads with zeros, counted from this buffer's start: 10 bytes become 12 for a step of 4. Padding
  // made inside an encoder's own buffer stays right in the file because slot data is placed at
  // multiples of 4.
  void Align(uint32_t to) {
    while (data.size() % to != 0) data.push_back(0);
  }
  // The bytes at the position must already have been written; a patch overwrites and never
  // extends.
  void Patch32(uint32_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); }
  void Patch16(uint32_t at, uint16_t v) { std::memcpy(data.data() + at, &v, 2); }
};

// Puts the first character in the lowest byte: "UAVT" gives 0x54564155. It reads exactly four
// characters, so the length has to be checked before the call. The uint8_t cast stops characters
// above 0x7F from sign-extending over the other bytes.
uint32_t Code(const std::string& type) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(type[i])) << (8 * i);
  return v;
}

// Indexes of names in first-appearance order.
class NameIndex {
 public:
  // Adds the name if it is new, so asking also registers: "Pos", "Rotation", "Pos" gives 0, 1, 0.
  // The streams get the same indexes as the first pass because every name is known by then.
  uint32_t Of(const std::string& name) {
    const auto it = index_.find(name);
    if (it != index_.end()) return it->second;
    names_.push_back(name);
    return index_[name] = static_cast<uint32_t>(names_.size() - 1);
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::map<std::string, uint32_t> index_;
  std::vector<std::string> names_;
};

// Returns false so that a caller can report and leave in one statement; why may be null.
bool Fail(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Leads with the counts of key times and packed values; the full vectors at the end are not
// counted in the block.
bool WriteKeyBlock(Bytes& out, const AnixKeyBlockDesc& k) {
  out.U32(static_cast<uint32_t>(k.keyTimes.size()));
  out.U32(static_cast<uint32_t>(k.packed.size()));
  out.U32(0);
  for (uint32_t t : k.keyTimes) out.U32(t);
  for (const Packed6& p : k.packed) {
    for (int16_t v : p) out.U16(static_cast<uint16_t>(v));
  }
  // Packed values take 6 bytes each, so an odd number of them leaves the floats 2 bytes short of
  // alignment: three take 18 bytes and are padded to 20.
  out.Align(4);
  for (const Vec3& v : k.vectors) {
    out.F32(v.x);
    out.F32(v.y);
    out.F32(v.z);
  }
  return true;
}

bool WriteStream(Bytes& out, const AnixStreamDesc& s, NameIndex& tracks, NameIndex& properties, std::string* why) {
  out.Align(4);
  // The base for the stream's own offsets, taken after the alignment so that they count from its
  // first header field.
  const uint32_t at = out.Size();
  std::vector<uint32_t> codes;
  std::vector<uint8_t> slotTypes;
  std::vector<uint8_t> slotProperties;
  for (const AnixTrackDesc& t : s.tracks) {
    for (const AnixSlotDesc& slot : t.slots) {
      if (slot.type.size() != 4) return Fail(why, "type code \"" + slot.type + "\" is not 4 characters");
      const uint32_t code = Code(slot.type);
      // Each type code is stored once per stream and slots refer to it by position, so a second
      // bone's "UAVT" slot reuses the first one's entry.
      uint32_t type = 0;
      while (type < codes.size() && codes[type] != code) ++type;
      if (type == codes.size()) codes.push_back(code);
      slotTypes.push_back(static_cast<uint8_t>(type));
      // Property indexes run across the whole file, unlike type indexes, and are stored in one
      // byte, which holds 0 to 255.
      slotProperties.push_back(static_cast<uint8_t>(properties.Of(slot.property)));
    }
  }
  const uint32_t slots = static_cast<uint32_t>(slotTypes.size());
  const uint32_t named = s.keyStrings ? 1 : 0;
  out.U16(0);
  out.U16(static_cast<uint16_t>(codes.size()));
  out.U16(static_cast<uint16_t>(s.tracks.size()));
  out.U16(static_cast<uint16_t>(slots));
  out.U16(static_cast<uint16_t>(s.chunks.size()));
  out.U16(static_cast<uint16_t>(named));
  for (const AnixTrackDesc& t : s.tracks) {
    out.U8(static_cast<uint8_t>(tracks.Of(t.name)));
    out.U8(static_cast<uint8_t>(t.slots.size()));
  }
  // The header takes 12 bytes and each track 2, so three tracks end at 18 and the codes start at
  // 20.
  out.Align(4);
  for (uint32_t c : codes) out.U32(c);
  out.Raw(slotTypes.data(), slotTypes.size());
  out.Raw(slotProperties.data(), slotProperties.size());
  out.Align(4);
  // Each record is 16 bytes (offset, zero, start, end), which is the stride used when the offsets
  // are patched below.
  const uint32_t chunkRecordsAt = out.Size();
  for (const AnixChunkDesc& c : s.chunks) {
    out.U32(0);  // patched
    out.U32(0);
    out.U32(c.start);
    out.U32(c.end);
  }
  const uint32_t namedAt = out.Size();
  if (s.keyStrings) {
    out.U32(ComputeNameHash("KeyString"));
    out.U32(0);  // patched
    // The string bytes follow this 8-byte entry directly, so the current size is where they begin.
    out.Patch32(namedAt + 4, out.Size() - at);
    out.Raw(s.keyStrings->data(), s.keyStrings->size());
  }
  for (size_t d = 0; d < s.chunks.size(); ++d) {
    const AnixChunkDesc& c = s.chunks[d];
    // Offsets are written for every slot of the stream, so each chunk needs an entry for each,
    // even if it is empty.
    if (c.slotData.size() != slots) return Fail(why, "a chunk does not give data for every slot");
    out.Align(4);
    const uint32_t chunkAt = out.Size();
    out.Patch32(chunkRecordsAt + 16 * static_cast<uint32_t>(d), chunkAt - at);
    // The key block's offset comes after all the slot offsets. For two one-byte slots and a key
    // block of one time and one packed value, the offsets sit at 4, 6 and 8, the hash at 12, the
    // key block at 16 and the slot data at 40 and 44.
    const uint32_t k = c.keyBlock ? 1 : 0;
    out.U32(k);
    const uint32_t offsetsAt = out.Size();
    for (uint32_t i = 0; i < slots + k; ++i) out.U16(0);  // patched
    out.Align(4);
    if (k != 0) out.U32(ComputeNameHash("VORK"));
    // Fails when the distance from the chunk's start exceeds 65535. Only where data begins is
    // limited; the last slot's bytes may run beyond that.
    auto patch = [&](uint32_t index, uint32_t where) {
      if (where - chunkAt > 0xffff) return false;
      out.Patch16(offsetsAt + 2 * index, static_cast<uint16_t>(where - chunkAt));
      return true;
    };
    if (k != 0) {
      out.Align(4);
      if (!patch(slots, out.Size())) return Fail(why, "a key block lies past a chunk's 16-bit offsets");
      WriteKeyBlock(out, *c.keyBlock);
    }
    for (uint32_t i = 0; i < slots; ++i) {
      out.Align(4);
      if (!patch(i, out.Size())) return Fail(why, "slot data lies past a chunk's 16-bit offsets");
      out.Raw(c.slotData[i].data(), c.slotData[i].size());
    }
  }
  return true;
}

// The header block: fixed fields, the set block's strings, the set block.
bool WriteHeaderBlock(Bytes& out, const AnimationFileDesc& set, std::string* why) {
  std::string reason;
  const AnimationSetBlockBytes block = WriteAnimationSetBlock(set, &reason);
  if (block.block.empty()) return Fail(why, "embedded set: " + reason);
  // The header block stores just the first string's offset and the count, so the strings must lie
  // back to back. If "step" is at 0, the next has to start at 5, after its terminator.
  for (size_t i = 1; i < block.stringOffsets.size(); ++i) {
    const uint32_t previous = block.stringOffsets[i - 1];
    if (block.stringOffsets[i] != previous + std::strlen(block.strings.data() + previous) + 1) {
      return Fail(why, "embedded set: its key strings are not one run");
    }
  }
  out.Align(4);
  const uint32_t at = out.Size();
  const uint32_t stringsBytes = static_cast<uint32_t>(block.strings.size());
  out.U32(stringsBytes);  // the set block follows the strings
  // The key array's size is given in 4-byte words, not bytes.
  out.U32(block.facts.keyArrayBytes / 4);
  out.U32(static_cast<uint32_t>(block.stringOffsets.size()));
  out.U32(block.stringOffsets.empty() ? 0 : block.stringOffsets[0]);
  out.U32(static_cast<uint32_t>(block.block.size()));
  out.Raw(block.strings.data(), block.strings.size());
  out.Raw(block.block.data(), block.block.size());
  // Byte 32 is the ninth word of the file header, which WriteAnixFile left at zero.
  out.Patch32(32, at);
  return true;
}

void PutKeys(Bytes& b, const std::vector<std::array<uint8_t, 2>>& keys) {
  for (const auto& k : keys) {
    b.U8(k[0]);
    b.U8(k[1]);
  }
}

// Writes the count of times, the times, then the values through put. The number of values is not
// stored, so callers should pass as many values as times. Two times with two floats take 4 + 8 + 8
// = 20 bytes.
template <typename PutValue>
std::vector<uint8_t> Keyed(const std::vector<uint32_t>& times, size_t count, PutValue put) {
  Bytes b;
  b.U32(static_cast<uint32_t>(times.size()));
  for (uint32_t t : times) b.U32(t);
  for (size_t i = 0; i < count; ++i) put(b, i);
  return b.data;
}

}  // namespace

std::vector<uint8_t> WriteAnixFile(const AnixFileDesc& desc, std::string* why) {
  Bytes out;
  const uint32_t n = static_cast<uint32_t>(desc.clips.size());
  NameIndex tracks;
  NameIndex properties;
  // Names are indexed as the streams are written; the hash tables are filled in afterwards, so
  // they are sized from a first pass.
  for (const AnixClipDesc& clip : desc.clips) {
    for (const AnixTrackDesc& t : clip.stream.tracks) {
      tracks.Of(t.name);
      for (const AnixSlotDesc& s : t.slots) properties.Of(s.property);
    }
  }
  const uint32_t b = static_cast<uint32_t>(tracks.Names().size());
  // The description can override the first two words, so files with other values there can be
  // written too.
  out.U32(desc.storedMagic.value_or(0x58494E41));
  out.U32(desc.storedVersion.value_or(30));
  out.U32(desc.dataSetId);
  out.U32(0);  // clip table, patched
  out.U32(n);
  out.U32(0);
  out.U32(b);
  out.U32(0);
  out.U32(0);  // header block, patched
  const uint32_t nameOffsetsAt = out.Size();
  // Reserves one word per clip for the offset of its name; the loop below fills them in as the
  // names are placed.
  for (uint32_t i = 0; i < n; ++i) out.U32(0);
  for (const std::string& t : tracks.Names()) out.U32(ComputeNameHash(t.c_str()));
  for (const std::string& q : properties.Names()) out.U32(ComputeNameHash(q.c_str()));
  for (uint32_t i = 0; i < n; ++i) {
    out.Patch32(nameOffsetsAt + 4 * i, out.Size());
    // The extra byte is the terminator that c_str() guarantees.
    out.Raw(desc.clips[i].name.c_str(), desc.clips[i].name.size() + 1);
  }
  out.Align(4);
  const uint32_t tableAt = out.Size();
  out.Patch32(12, tableAt);
  for (uint32_t i = 0; i < n; ++i) {
    out.U32(ComputeNameHash(desc.clips[i].name.c_str()));
    out.U32(0);  // patched
  }
  for (uint32_t i = 0; i < n; ++i) {
    // WriteStream aligns as well, but the offset is recorded before that call and must already be
    // the aligned one.
    out.Align(4);
    out.Patch32(tableAt + 8 * i + 4, out.Size());
    if (!WriteStream(out, desc.clips[i].stream, tracks, properties, why)) return {};
  }
  if (desc.embeddedSet && !WriteHeaderBlock(out, *desc.embeddedSet, why)) return {};
  return out.data;
}

std::vector<uint8_t> EncodeIndexedPacked(const std::vector<std::array<uint8_t, 2>>& keys,
                                         const std::vector<Packed6>& values) {
  Bytes b;
  PutKeys(b, keys);
  b.Align(2);
  for (const Packed6& v : values) {
    for (int16_t c : v) b.U16(static_cast<uint16_t>(c));
  }
  return b.data;
}

std::vector<uint8_t> EncodeIndexedVectors(const std::vector<std::array<uint8_t, 2>>& keys,
                                          const std::vector<Vec3>& values) {
  Bytes b;
  PutKeys(b, keys);
  // Pairs take 2 bytes, so three of them end at 6 and the floats begin at 8.
  b.Align(4);
  for (const Vec3& v : values) {
    b.F32(v.x);
    b.F32(v.y);
    b.F32(v.z);
  }
  return b.data;
}

std::vector<uint8_t> EncodeByte(uint8_t value) { return {value}; }

std::vector<uint8_t> EncodeU32(uint32_t value) {
  Bytes b;
  b.U32(value);
  return b.data;
}

std::vector<uint8_t> EncodeF32(float value) {
  Bytes b;
  b.F32(value);
  return b.data;
}

std::vector<uint8_t> EncodeKeyedU32(const std::vector<uint32_t>& times, const std::vector<uint32_t>& values) {
  return Keyed(times, values.size(), [&](Bytes& b, size_t i) { b.U32(values[i]); });
}

std::vector<uint8_t> EncodeKeyedF32(const std::vector<uint32_t>& times, const std::vector<float>& values) {
  return Keyed(times, values.size(), [&](Bytes& b, size_t i) { b.F32(values[i]); });
}

// The values are single bytes with no padding after them; the writer aligns whatever comes next.
std::vector<uint8_t> EncodeKeyedBytes(const std::vector<uint32_t>& times, const std::vector<uint8_t>& values) {
  return Keyed(times, values.size(), [&](Bytes& b, size_t i) { b.U8(values[i]); });
}

std::vector<uint8_t> EncodeKeyedQuats(const std::vector<uint32_t>& times, const std::vector<Quaternion>& values) {
  return Keyed(times, values.size(), [&](Bytes& b, size_t i) {
    b.F32(values[i].x);
    b.F32(values[i].y);
    b.F32(values[i].z);
    b.F32(values[i].w);
  });
}

std::vector<uint8_t> EncodeKeyedVectors(const std::vector<uint32_t>& times, const std::vector<Vec3>& values) {
  return Keyed(times, values.size(), [&](Bytes& b, size_t i) {
    b.F32(values[i].x);
    b.F32(values[i].y);
    b.F32(values[i].z);
  });
}

// The zero written before the deltas is the first rotation's entry, so deltas should hold one
// fewer than rotations. Three rotations give 6 bytes of entries and 2 of padding before the packed
// values.
std::vector<uint8_t> EncodeCACQ(uint32_t start, const std::vector<uint16_t>& deltas,
                                const std::vector<uint32_t>& rotations) {
  Bytes b;
  b.U32(start);
  b.U32(static_cast<uint32_t>(rotations.size()));
  b.U16(0);
  for (uint16_t d : deltas) b.U16(d);
  b.Align(4);
  for (uint32_t r : rotations) b.U32(r);
  return b.data;
}

// Fills 32 bits as 2 + 10 + 10 + 10, lowest first; the masks keep an oversized value out of its
// neighbour's bits. (0, 511, 511, 511) gives 0x7FDFF7FC.
uint32_t PackRotation32(uint32_t dropped, uint32_t a, uint32_t b, uint32_t c) {
  return (dropped & 3) | (a & 0x3ff) << 2 | (b & 0x3ff) << 12 | (c & 0x3ff) << 22;
}

// An 8-byte header and 8 bytes an event, so two events take 24 bytes. An event names a run of
// strings by its first index and length.
std::vector<uint8_t> EncodeKeyStrings(uint16_t stringCount, uint16_t offset, const std::vector<KeyStringEvent>& events) {
  Bytes b;
  b.U16(stringCount);
  b.U16(static_cast<uint16_t>(events.size()));
  b.U16(offset);
  b.U16(0);
  for (const KeyStringEvent& e : events) {
    b.U32(e.time);
    b.U16(e.firstString);
    b.U16(e.stringCount);
  }
  return b.data;
}

// Strings are joined with their terminators and no table of offsets: "step_l", "step_r", "breath"
// start at 0, 7 and 14 and take 21 bytes. Their order here is what the events' indexes count.
std::vector<uint8_t> EncodeStringBlock(const std::vector<std::string>& strings) {
  Bytes b;
  for (const std::string& s : strings) b.Raw(s.c_str(), s.size() + 1);
  return b.data;
}

}  // namespace qv::tools
