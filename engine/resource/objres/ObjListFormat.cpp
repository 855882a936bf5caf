/*
 * Turns the bytes of one object list into a single memory block whose groups, entries and strings
 * are linked by pointers into that block. LoadObjList checks the header, sizes the block, reads
 * the strings, then walks the groups and has ParseEntry fill each entry. Property records come
 * later: BindPropertyRecords builds a second allocation, a pointer table that PropertyRecordOf
 * reads and DestroyObjList frees with the list.
 */
#include "engine/resource/objres/ObjListFormat.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "modules/propdb/PropertyDatabase.h"

namespace qv::objres {

namespace {

// Built byte by byte, so neither host byte order nor alignment matters; fields of a 46-byte entry
// are often unaligned. Bytes 4F 42 4A 4C give 0x4C4A424F, the list magic.
uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint16_t LoadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

float LoadFloat(const uint8_t* bytes) { return std::bit_cast<float>(LoadU32(bytes)); }

// Works only for a power of two, whose low bits the mask clears: AlignUp(13, 8) is 20 & ~7 = 16,
// and 16 stays 16.
constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

CObjList* Refuse(const char** error, const char* reason) {
  if (error != nullptr) *error = reason;
  return nullptr;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// One 46-byte entry; null when it is sound, else why it is not.
const char* ParseEntry(const uint8_t* bytes, const CObjList& list, CObjListEntry& entry) {
  const uint32_t classOffset = LoadU32(bytes);
  const uint32_t nameOffset = LoadU32(bytes + 4);
  // An offset must be below the block size, so an empty block refuses any entry. The NUL stored
  // after each block ends a string that starts at any accepted offset.
  if (classOffset >= list.blockASize) return "an entry's class-name offset lies outside block A";
  if (nameOffset >= list.blockBSize) return "an entry's object-name offset lies outside block B";
  entry.className = list.blockA + classOffset;
  entry.objectName = list.blockB + nameOffset;
  entry.value = LoadU16(bytes + 8);
  entry.objectNameHash = ComputeNameHash(entry.objectName);
  // Not range-checked here, since the number of records is unknown until BindPropertyRecords runs;
  // PropertyRecordOf does the check.
  entry.propertyIndex = LoadU32(bytes + 10);
  entry.position = Vec3{LoadFloat(bytes + 14), LoadFloat(bytes + 18), LoadFloat(bytes + 22)};
  entry.rotation =
      Quaternion{LoadFloat(bytes + 26), LoadFloat(bytes + 30), LoadFloat(bytes + 34), LoadFloat(bytes + 38)};
  // bytes 42..45: reserved
  if (!Finite(entry.position) || !Finite(entry.rotation))
    return "an entry's position or rotation is not finite";
  return nullptr;
}

}  // namespace

CObjList* LoadObjList(IStreamIn& stream, const char** error) {
  const uint64_t size = stream.Size();
  const uint64_t start = stream.Tell();
  if (stream.HasError() || start > size) return Refuse(error, "the stream cannot be read");
  const uint64_t available = size - start;

  uint8_t header[kObjListHeaderSize];
  if (available < kObjListHeaderSize || stream.Read(header, sizeof(header)) != 0) {
    return Refuse(error, "the file is shorter than an object-list header");
  }
  if (LoadU32(header) != kObjListMagic) return Refuse(error, "not an object list (wrong magic)");
  if (LoadU32(header + 4) != kObjListVersion) return Refuse(error, "unsupported object-list version");
  const uint32_t groupCount = LoadU32(header + 8);
  const uint32_t entryCount = LoadU32(header + 12);
  const uint32_t blockASize = LoadU32(header + 16);
  const uint32_t blockBSize = LoadU32(header + 20);
  const uint32_t blockCSize = LoadU32(header + 24);
  // u32 counts and sizes: none of these sums can wrap 64 bits.
  const uint64_t fileBytes = uint64_t{kObjListHeaderSize} + blockASize + blockBSize + blockCSize +
                             uint64_t{groupCount} * kObjListGroupHeadSize +
                             uint64_t{entryCount} * kObjListEntrySize;
  // Worked case: 1 group, 2 entries and blocks of 10, 20 and 0 bytes need 28 + 30 + 8 + 92 = 158
  // bytes. Extra bytes after the list are allowed.
  if (fileBytes > available)
    return Refuse(error, "the header's counts and block sizes do not fit in the file");

  // The one allocation: the list, the groups, the entries, then blocks A, B and C (each with a
  // NUL after it: block C holds the strings objects reach by offset). Bounded by a small multiple of the file's size (checked above).
  const uint64_t groupsAt = AlignUp(sizeof(CObjList), alignof(CObjListGroup));
  const uint64_t entriesAt =
      AlignUp(groupsAt + uint64_t{groupCount} * sizeof(CObjListGroup), alignof(CObjListEntry));
  const uint64_t blockAAt = entriesAt + uint64_t{entryCount} * sizeof(CObjListEntry);
  // Blocks hold plain bytes and need no alignment. With a 10-byte block A at 200, its NUL sits at
  // 210 and block B starts at 211.
  const uint64_t blockBAt = blockAAt + blockASize + 1;
  const uint64_t blockCAt = blockBAt + blockBSize + 1;
  const uint64_t totalBytes = blockCAt + blockCSize + 1;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(totalBytes)));
  if (block == nullptr) return Refuse(error, "out of memory for the object list");
  auto* list = new (block) CObjList{};
  // One MemFree undoes a failed load, because no property table exists yet and the groups, entries
  // and strings share this block.
  auto fail = [&](const char* reason) {
    MemFree(block);
    return Refuse(error, reason);
  };
  list->version = kObjListVersion;
  list->groupCount = groupCount;
  list->groups = reinterpret_cast<CObjListGroup*>(block + groupsAt);
  list->entryCount = entryCount;
  list->entries = reinterpret_cast<CObjListEntry*>(block + entriesAt);
  list->blockASize = blockASize;
  list->blockBSize = blockBSize;
  char* blockA = reinterpret_cast<char*>(block + blockAAt);
  char* blockB = reinterpret_cast<char*>(block + blockBAt);
  list->blockA = blockA;
  list->blockB = blockB;
  list->blockC = blockCSize > 0 ? block + blockCAt : nullptr;
  list->blockCSize = blockCSize;
  list->byteSize = totalBytes;

  blockA[blockASize] = '\0';
  blockB[blockBSize] = '\0';
  block[blockCAt + blockCSize] = 0;
  if (stream.Read(blockA, blockASize) != 0 || stream.Read(blockB, blockBSize) != 0 ||
      stream.Read(block + blockCAt, blockCSize) != 0) {
    return fail("the string blocks cannot be read");
  }

  // Never exceeds entryCount, so the subtraction below cannot wrap. With a total of 5 and groups
  // of 3 and 2, the second group starts at entries[3], and a further group of 1 is refused because
  // 5 - 5 leaves no room.
  uint32_t entriesSoFar = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    uint8_t head[kObjListGroupHeadSize];
    if (stream.Read(head, sizeof(head)) != 0) return fail("a group cannot be read");
    const uint32_t groupEntries = LoadU32(head + 4);
    // Checked before a single entry is stored: the entries array is sized by the header's total.
    if (groupEntries > entryCount - entriesSoFar)
      return fail("the groups hold more entries than the header's total");
    CObjListEntry* first = list->entries + entriesSoFar;
    list->groups[g] = CObjListGroup{LoadU32(head), groupEntries, first};
    for (uint32_t e = 0; e < groupEntries; ++e) {
      uint8_t bytes[kObjListEntrySize];
      if (stream.Read(bytes, sizeof(bytes)) != 0) return fail("an entry cannot be read");
      auto* entry = new (&first[e]) CObjListEntry{};
      if (const char* reason = ParseEntry(bytes, *list, *entry)) return fail(reason);
    }
    entriesSoFar += groupEntries;
  }
  // A shortfall would leave the tail of the entries array unconstructed while entryCount still
  // counted it.
  if (entriesSoFar != entryCount) return fail("the groups hold fewer entries than the header's total");
  return list;
}

void DestroyObjList(CObjList* list) {
  if (list == nullptr) return;
  // The table goes first because its address is stored inside the list's own block.
  MemFree(list->propertyRecords);
  MemFree(list);
}

bool BindPropertyRecords(CObjList& list, const CDatabaseCategory* category) {
  if (list.propertyRecords != nullptr) {
    // Must run before the count is cleared, or byteSize would keep the old table's bytes.
    list.byteSize -= uint64_t{list.propertyRecordCount} * sizeof(*list.propertyRecords);
    MemFree(list.propertyRecords);
    list.propertyRecords = nullptr;
    list.propertyRecordCount = 0;
  }
  const uint32_t records = category != nullptr ? category->recordCount : 0;
  // Clamped before the cast: 65536 cast directly to 16 bits would become 0, while here it gives
  // 65535.
  const uint16_t count = records > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(records);
  if (count == 0) return true;
  auto* table = static_cast<const uint8_t**>(MemAlloc(count * sizeof(*list.propertyRecords)));
  if (table == nullptr) return false;
  for (uint16_t i = 0; i < count; ++i) table[i] = Array24::At(category, i);
  list.propertyRecords = table;
  list.propertyRecordCount = count;
  list.byteSize += uint64_t{count} * sizeof(*list.propertyRecords);
  return true;
}

const uint8_t* PropertyRecordOf(const CObjList& list, const CObjListEntry& entry) {
  // An unbound list has a count of 0, so each index is refused. kNoPropertyRecord needs no test of
  // its own, being above any 16-bit count.
  if (entry.propertyIndex >= list.propertyRecordCount) return nullptr;
  return list.propertyRecords[entry.propertyIndex];
}

}  // namespace qv::objres
