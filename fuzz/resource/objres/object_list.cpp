// An object list from arbitrary bytes. The reader must accept exactly the lists a plain model of
// the format's rules accepts, and an accepted list must carry the file's groups and entries with
// every name inside its own block.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/ObjListFormat.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// Copies through memcpy because offsets here need not be aligned: entries are 46 bytes long, so
// their fields drift off 4-byte boundaries. The caller must have bounds-checked the offset.
uint32_t U32(const uint8_t* data, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

// Walks a 28-byte header, three blocks sized by the header, then each group as 8 bytes followed
// directly by its 46-byte entries.
bool ModelAccepts(const uint8_t* data, uint64_t size) {
  if (size < 28 || U32(data, 0) != qv::objres::kObjListMagic || U32(data, 4) != 4) return false;
  const uint64_t groups = U32(data, 8);
  const uint64_t total = U32(data, 12);
  const uint64_t a = U32(data, 16);
  const uint64_t b = U32(data, 20);
  const uint64_t c = U32(data, 24);
  // This one test bounds every later read. The operands are 64-bit, so 32-bit counts from the file
  // cannot wrap the sum. One group of two entries with blocks of 4, 4 and 0 bytes needs 28 + 8 + 8
  // + 92 = 136 bytes; trailing bytes are allowed.
  if (28 + a + b + c + 8 * groups + 46 * total > size) return false;
  uint64_t at = 28 + a + b + c;
  uint64_t sum = 0;
  for (uint64_t g = 0; g < groups; ++g) {
    const uint64_t count = U32(data, at + 4);
    // sum never exceeds total, so the subtraction cannot wrap, and the entries walked stay within
    // the number the size test covered.
    if (count > total - sum) return false;
    at += 8;
    for (uint64_t e = 0; e < count; ++e, at += 46) {
      // Offsets must be strictly below the block size, so an entry can never refer to an empty
      // block.
      if (U32(data, at) >= a || U32(data, at + 4) >= b) return false;
      // Seven floats fill bytes 14 to 41 of the entry: three of position, then four of rotation.
      for (uint64_t f = 0; f < 7; ++f) {
        if (!std::isfinite(std::bit_cast<float>(U32(data, at + 14 + 4 * f)))) return false;
      }
    }
    sum += count;
  }
  // Groups that claim fewer entries than the header's total are refused too.
  return sum == total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  const char* error = nullptr;
  qv::objres::CObjList* list = qv::objres::LoadObjList(*stream, &error);
  Check((list != nullptr) == ModelAccepts(data, size));
  if (list == nullptr) {
    Check(error != nullptr && error[0] != '\0');
    return 0;
  }
  // Reading the header straight from data is in bounds, since acceptance implies at least 28
  // bytes.
  Check(list->groupCount == U32(data, 8) && list->entryCount == U32(data, 12));
  Check(list->blockASize == U32(data, 16) && list->blockBSize == U32(data, 20) && list->blockCSize == U32(data, 24));
  const uint64_t blockC = 28 + uint64_t{list->blockASize} + list->blockBSize;
  Check(list->blockCSize == 0 ? list->blockC == nullptr
                              : std::memcmp(list->blockC, data + blockC, list->blockCSize) == 0);
  uint64_t at = blockC + list->blockCSize;
  uint32_t first = 0;
  for (uint32_t g = 0; g < list->groupCount; ++g) {
    const qv::objres::CObjListGroup& group = list->groups[g];
    Check(group.groupId == U32(data, at) && group.entryCount == U32(data, at + 4));
    // Groups share one entry array, each starting where the previous one ended.
    Check(group.firstEntry == list->entries + first);
    at += 8;
    for (uint32_t e = 0; e < group.entryCount; ++e, at += 46) {
      const qv::objres::CObjListEntry& entry = group.firstEntry[e];
      const uint32_t classOffset = U32(data, at);
      const uint32_t nameOffset = U32(data, at + 4);
      Check(entry.className == list->blockA + classOffset);
      Check(entry.objectName == list->blockB + nameOffset);
      // A name ends inside its block, or at the terminator kept just past it.
      Check(std::strlen(entry.className) <= list->blockASize - classOffset);
      Check(std::strlen(entry.objectName) <= list->blockBSize - nameOffset);
      Check(entry.objectNameHash == qv::ComputeNameHash(entry.objectName));
      Check(entry.value == (data[at + 8] | data[at + 9] << 8) && entry.propertyIndex == U32(data, at + 10));
      Check(std::memcmp(&entry.position, data + at + 14, 12) == 0);
      Check(std::memcmp(&entry.rotation, data + at + 26, 16) == 0);
      // No property records are bound yet: no index reaches one.
      Check(qv::objres::PropertyRecordOf(*list, entry) == nullptr);
    }
    first += group.entryCount;
  }
  qv::objres::DestroyObjList(list);
  return 0;
}
