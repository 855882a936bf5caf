/*
 * Turns a stream into one heap block holding a CDatabase, its category array and the raw records,
 * and searches that block. Loading runs in a fixed order: header, size check, allocation, category
 * table, records, key order. The strict ordering enforced there is what both binary searches rely
 * on, so neither can change alone. Category pointers aim into the same block, so freeing it ends
 * every pointer the lookups have returned.
 */
#include "modules/propdb/PropertyDatabase.h"

#include <cstring>

#include "engine/core/stream/Stream.h"
#include "modules/memory/IMemory.h"

namespace qv {

namespace {

// Assembles the value byte by byte, so the bytes need no alignment and the host's byte order does
// not matter.
uint32_t LoadU32(const uint8_t* bytes) { return DatabaseRecordKey(bytes); }

// Keeps the pointer, not a copy of the text, so a reason must be a string that outlives the call,
// such as a literal.
CDatabase* Refuse(const char** error, const char* reason) {
  if (error != nullptr) *error = reason;
  return nullptr;
}

// The block of one database: the CDatabase, its categories, then the records.
constexpr size_t kCategoriesOffset = (sizeof(CDatabase) + alignof(CDatabaseCategory) - 1) &
                                     ~(alignof(CDatabaseCategory) - 1);

}  // namespace

CDatabase* CreateDatabase(IStreamIn& stream, const char** error) {
  const uint64_t size = stream.Size();
  const uint64_t start = stream.Tell();
  // Refusing a position past the end keeps the subtraction below from wrapping to a huge byte
  // count.
  if (stream.HasError() || start > size) return Refuse(error, "the stream cannot be read");
  const uint64_t available = size - start;

  uint8_t header[kDatabaseHeaderSize];
  if (available < kDatabaseHeaderSize || stream.Read(header, sizeof(header)) != 0) {
    return Refuse(error, "the file is shorter than a property database header");
  }
  if (LoadU32(header) != kDatabaseMagic) return Refuse(error, "not a property database (wrong magic)");
  if (LoadU32(header + 4) != kDatabaseVersion) return Refuse(error, "unsupported property database version");
  const uint32_t categoryCount = LoadU32(header + 8);
  const uint32_t recordCount = LoadU32(header + 12);
  // Counts below 2^32 keep every product here far from wrapping 64 bits.
  const uint64_t tablesBytes = uint64_t{categoryCount} * kDatabaseCategoryEntrySize;
  const uint64_t recordBytes = uint64_t{recordCount} * kDatabaseRecordSize;
  // Two categories and three records need 16 + 16 + 72 = 104 bytes. This bounds the allocation
  // below by what the stream reports it holds.
  if (kDatabaseHeaderSize + tablesBytes + recordBytes > available) {
    return Refuse(error, "the header's counts do not fit in the file");
  }

  // A category is larger in memory than its 8 stored bytes because it gains a pointer, so the
  // block size is not the file size.
  const uint64_t blockBytes = kCategoriesOffset + uint64_t{categoryCount} * sizeof(CDatabaseCategory) + recordBytes;
  IMemory* memory = MemGetIMemoryFromModule();
  void* block = memory->Alloc(static_cast<size_t>(blockBytes));
  if (block == nullptr) return Refuse(error, "out of memory for the property database");
  auto* database = static_cast<CDatabase*>(block);
  auto* categories = reinterpret_cast<CDatabaseCategory*>(static_cast<uint8_t*>(block) + kCategoriesOffset);
  // Records are plain bytes and need no alignment, so they follow the last category directly.
  uint8_t* records = reinterpret_cast<uint8_t*>(categories + categoryCount);
  *database = CDatabase{kDatabaseVersion, categoryCount, categories, blockBytes};
  // Once the block exists, refusals go through here, or it would leak.
  auto fail = [&](const char* reason) {
    memory->Free(block);
    return Refuse(error, reason);
  };

  uint64_t recordsSoFar = 0;
  for (uint32_t i = 0; i < categoryCount; ++i) {
    uint8_t entry[kDatabaseCategoryEntrySize];
    if (stream.Read(entry, sizeof(entry)) != 0) return fail("the category table cannot be read");
    const uint32_t hash = LoadU32(entry);
    const uint32_t count = LoadU32(entry + 4);
    if (i > 0 && hash <= categories[i - 1].nameHash) {
      return fail("the categories are not in strictly ascending order of their name hashes");
    }
    // Checked before it is added up, so the pointer below stays inside the block.
    if (count > recordCount - recordsSoFar) return fail("the categories hold more records than the header says");
    // The pointer is set before the records are read. With counts 2 and 3, the second category
    // starts at byte 48.
    categories[i] = CDatabaseCategory{hash, count, records + recordsSoFar * kDatabaseRecordSize};
    recordsSoFar += count;
  }
  if (recordsSoFar != recordCount) return fail("the categories hold fewer records than the header says");
  if (recordBytes > 0 && stream.Read(records, static_cast<size_t>(recordBytes)) != 0) {
    return fail("the records cannot be read");
  }
  for (uint32_t i = 0; i < categoryCount; ++i) {
    const CDatabaseCategory& category = categories[i];
    // Starting at 1 gives each record a predecessor; categories with no record or one pass
    // unchecked.
    for (uint32_t r = 1; r < category.recordCount; ++r) {
      const uint8_t* record = category.records + uint64_t{r} * kDatabaseRecordSize;
      if (DatabaseRecordKey(record) <= DatabaseRecordKey(record - kDatabaseRecordSize)) {
        return fail("a category's records are not in strictly ascending order of their keys");
      }
    }
  }
  return database;
}

void DestroyDatabase(CDatabase* database) {
  if (database != nullptr) MemGetIMemoryFromModule()->Free(database);
}

const CDatabaseCategory* FindDatabaseCategory(const CDatabase* database, uint32_t categoryHash) {
  if (database == nullptr) return nullptr;
  uint32_t low = 0;
  uint32_t high = database->categoryCount;
  while (low < high) {
    // The range still to search is low up to but excluding high. For hashes 10, 20, 30 and a
    // search for 30, middle is 1, then low becomes 2 and matches.
    const uint32_t middle = low + (high - low) / 2;
    const uint32_t hash = database->categories[middle].nameHash;
    if (hash == categoryHash) return &database->categories[middle];
    if (hash < categoryHash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

const uint8_t* Array24::At(const CDatabaseCategory* category, uint32_t index) {
  if (category == nullptr || index >= category->recordCount) return nullptr;
  // Widened first, because a 32-bit product would wrap from index 178956971 on.
  return category->records + uint64_t{index} * kDatabaseRecordSize;
}

const uint8_t* FindDatabaseRecord(const CDatabaseCategory* category, uint32_t key) {
  if (category == nullptr) return nullptr;
  uint32_t low = 0;
  uint32_t high = category->recordCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const uint8_t* record = category->records + uint64_t{middle} * kDatabaseRecordSize;
    const uint32_t recordKey = DatabaseRecordKey(record);
    if (recordKey == key) return record;
    if (recordKey < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace qv
