// A property database from arbitrary bytes. The module must accept exactly the databases a plain
// model of the format's rules accepts, and an accepted one must show the file's categories and
// records where the lookups say they are.

#include <cstdint>
#include <cstring>

#include "engine/core/stream/Stream.h"
#include "fuzz/common/FuzzCheck.h"
#include "modules/propdb/PropertyDatabase.h"

namespace {

using qv::fuzz::Check;

// Copies four bytes in the machine's own byte order. The memcpy allows an offset at which data is
// not aligned for a uint32_t. Nothing is bounds-checked here, so the caller must know that offset
// + 4 lies within the input.
uint32_t U32(const uint8_t* data, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

bool ModelAccepts(const uint8_t* data, uint64_t size) {
  if (size < 16 || U32(data, 0) != qv::kDatabaseMagic || U32(data, 4) != qv::kDatabaseVersion) return false;
  const uint64_t categories = U32(data, 8);
  const uint64_t records = U32(data, 12);
  // The counts are widened to 64 bits so the products cannot wrap. One category and two records
  // need 16 + 8 + 48 = 72 bytes; bytes beyond that are accepted.
  if (16 + 8 * categories + 24 * records > size) return false;
  uint64_t sum = 0;
  uint64_t record = 16 + 8 * categories;
  for (uint64_t c = 0; c < categories; ++c) {
    // Equal hashes are refused too, so each accepted hash names one category.
    if (c > 0 && U32(data, 16 + 8 * c) <= U32(data, 16 + 8 * (c - 1))) return false;
    const uint64_t count = U32(data, 20 + 8 * c);
    sum += count;
    // Must come before the record loop: it keeps the reads inside the table measured above. With
    // two records and counts 1 and 2, the sum 3 is refused before a third record is read.
    if (sum > records) return false;
    // Keys must rise strictly within a category; the order starts afresh in the next one.
    for (uint64_t r = 1; r < count; ++r) {
      if (U32(data, record + 24 * r) <= U32(data, record + 24 * (r - 1))) return false;
    }
    record += 24 * count;
  }
  return sum == records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  const char* error = nullptr;
  qv::CDatabase* database = qv::CreateDatabase(*stream, &error);
  Check((database != nullptr) == ModelAccepts(data, size));
  if (database == nullptr) {
    Check(error != nullptr && error[0] != '\0');
    return 0;
  }
  Check(database->categoryCount == U32(data, 8));
  uint64_t record = 16 + 8 * uint64_t{database->categoryCount};
  for (uint32_t c = 0; c < database->categoryCount; ++c) {
    const qv::CDatabaseCategory& category = database->categories[c];
    Check(category.nameHash == U32(data, 16 + 8 * uint64_t{c}) && category.recordCount == U32(data, 20 + 8 * uint64_t{c}));
    Check(qv::FindDatabaseCategory(database, category.nameHash) == &category);
    // The record offset is not reset per category, because the records of all categories follow
    // one another in the file.
    for (uint32_t r = 0; r < category.recordCount; ++r, record += 24) {
      const uint8_t* bytes = qv::Array24::At(&category, r);
      Check(bytes != nullptr && std::memcmp(bytes, data + record, 24) == 0);
      Check(qv::FindDatabaseRecord(&category, qv::DatabaseRecordKey(bytes)) == bytes);
    }
    Check(qv::Array24::At(&category, category.recordCount) == nullptr);
  }
  qv::DestroyDatabase(database);
  return 0;
}
