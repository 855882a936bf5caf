// The object-list format ("ObjRes.ObjList" records of an object resource): the objects a world
// creates, in groups, with their class, name, placement and property-record index.
//
// Contract
// - LoadObjList reads one list from the stream's current position into one allocation (the list,
//   its groups, its entries and its three blocks) and answers it, or null with a reason. The
//   stream is outside input: the header's counts and block sizes are checked against the bytes the
//   stream still holds before anything is allocated, the groups' entry counts must add up to the
//   header's total exactly, every name offset must lie inside its block, and positions and
//   rotations must be finite. Blocks A, B and C are kept with one extra NUL, so a last string
//   without its terminator ends at its block's end.
// - A loaded list is read-only, except for its key and its property records, which the list's
//   finalisation sets (BindPropertyRecords). DestroyObjList frees everything (null is ignored).
// - Callers: the resource loader thread (LoadObjList), the main thread (finalisation, lookups,
//   spawning, DestroyObjList), and tools. One thread at a time per list.
//
// File format (little-endian)
//   offset 0   u32 magic "OBJL", u32 version (4), u32 group count, u32 total entry count
//         16   u32 size of block A, u32 size of block B, u32 size of block C (may be 0)
//         28   block A (NUL-terminated class names), block B (NUL-terminated object names), block C
//              (bytes handed to the world as they are)
//   then       group count groups: u32 group id, u32 entry count, then that many 46-byte entries:
//              u32 class-name offset in block A, u32 object-name offset in block B, u16 value (copied
//              into the object's creation descriptor), u32 property-record index, 3 floats position,
//              4 floats rotation (x, y, z, w), u32 reserved (read, not kept)
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

class IStreamIn;
struct CDatabaseCategory;

namespace objres {

inline constexpr uint32_t kObjListMagic = 0x4C4A424F;  // "OBJL" as a little-endian u32
inline constexpr uint32_t kObjListVersion = 4;
inline constexpr uint32_t kObjListHeaderSize = 28;  // the 16-byte header and the three block sizes
inline constexpr uint32_t kObjListGroupHeadSize = 8;
inline constexpr uint32_t kObjListEntrySize = 46;
// An entry's property-record index that names no record (spawning then gives no property record).
inline constexpr uint32_t kNoPropertyRecord = 0xFFFFFFFFu;

struct CObjListEntry {
  const char* className;   // in block A
  const char* objectName;  // in block B
  uint16_t value;
  uint32_t objectNameHash;  // ComputeNameHash of the object name
  uint32_t propertyIndex;
  Vec3 position;
  Quaternion rotation;
};

struct CObjListGroup {
  uint32_t groupId;
  uint32_t entryCount;
  CObjListEntry* firstEntry;
};

struct CObjList {
  uint32_t key;  // name hash of the object resource, set at finalisation (0 until then)
  uint32_t version;
  uint32_t groupCount;
  CObjListGroup* groups;
  uint32_t entryCount;
  CObjListEntry* entries;  // every group's entries, in file order
  uint32_t blockASize;
  uint32_t blockBSize;
  const char* blockA;
  const char* blockB;
  const uint8_t* blockC;  // null when its size is 0; a NUL follows its last byte
  uint32_t blockCSize;
  // One pointer per record of the property database's "ObjectDB" category, in record order (see
  // BindPropertyRecords); null and 0 until then.
  const uint8_t** propertyRecords;
  uint16_t propertyRecordCount;
  uint64_t byteSize;  // the list's allocations
};

// Null on refusal; error (when given) then points at a static text saying why.
CObjList* LoadObjList(IStreamIn& stream, const char** error = nullptr);
void DestroyObjList(CObjList* list);

// Points the list's property records at the category's records, one per record in record order
// (replacing any earlier binding), and adds the pointer table to the byte size. The count is
// 16-bit: records past 65535 cannot be reached from a list. A null category binds none. False
// when the table cannot be allocated (the list then has no records).
bool BindPropertyRecords(CObjList& list, const CDatabaseCategory* category);

// The property record an entry names, or null when its index lies past the bound records (files
// are outside input: an index is never used unchecked).
const uint8_t* PropertyRecordOf(const CObjList& list, const CObjListEntry& entry);

}  // namespace objres
}  // namespace qv
