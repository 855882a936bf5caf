// The property database: categories of fixed 24-byte records, which object lists index to give
// every placed object its properties. A small shared module (libquorvane_propdb.so) so that the
// engine and the game module read the same databases with the same code.
//
// Contract
// - CreateDatabase reads one database from the stream's current position and answers it, or null
//   (with a reason) when the bytes are not a database this module accepts. The stream is outside
//   input: every count is checked against the bytes the stream still holds before anything is
//   allocated, so a damaged or hostile file gets a clear refusal, never a crash or a huge
//   allocation. Bytes after the database are left unread.
// - A database is one allocation from the shared allocator (IMemory), read-only once made, and
//   freed with DestroyDatabase (null is ignored).
// - FindDatabaseCategory, Array24::At and FindDatabaseRecord accept null and answer null for
//   anything they do not find.
// - Callers: the engine's "ObjRes.ObjProps" resource type on the resource loader thread (create)
//   and the main thread (lookups, destroy); the game module on its threads; tools. A database may
//   be read from any number of threads at once; create and destroy are the owner's business.
//
// File format (little-endian, every field read on its own)
//   offset 0   u32 magic "PRDB" (the four characters)
//          4   u32 version, 1
//          8   u32 category count C
//         12   u32 record count R: the records of all categories together
//         16   C category entries of 8 bytes: {u32 name hash, u32 record count}, strictly ascending
//              by name hash compared unsigned (no two categories share a hash); the record counts
//              add up to R
//   16 + 8C    R records of 24 bytes: the records of each category in the order of the category
//              entries, back to back. A record's first u32 is its key (ComputeNameHash of the
//              record's name); within a category the keys are strictly ascending (unsigned). The
//              other 20 bytes belong to whoever defines the category (the sample game stores five
//              32-bit values).
// A name hash is ComputeNameHash (engine/core/string/NameHash.h) of the name; object lists find
// their records in the category "ObjectDB" (kObjectDbCategoryHash), by index.
//
// The loaded form exposes the layout the engine reads directly: the database's byte size, its
// category array (ascending by hash) and, per category, the record count, the record array and
// the name hash.
#pragma once

#include <cstdint>

#include "engine/core/string/NameHash.h"

#define QV_PROPDB_API __attribute__((visibility("default")))

namespace qv {

class IStreamIn;

inline constexpr uint32_t kDatabaseMagic = 0x42445250;  // "PRDB" as a little-endian u32
inline constexpr uint32_t kDatabaseVersion = 1;
inline constexpr uint32_t kDatabaseHeaderSize = 16;
inline constexpr uint32_t kDatabaseCategoryEntrySize = 8;
inline constexpr uint32_t kDatabaseRecordSize = 24;
inline constexpr uint32_t kObjectDbCategoryHash = ComputeNameHash("ObjectDB");

struct CDatabaseCategory {
  uint32_t nameHash;
  uint32_t recordCount;
  const uint8_t* records;  // recordCount records of kDatabaseRecordSize bytes
};

struct CDatabase {
  uint32_t version;
  uint32_t categoryCount;
  const CDatabaseCategory* categories;  // ascending by name hash
  uint64_t byteSize;                    // the bytes the loaded database occupies
};

// Null on refusal; error (when given) then points at a static text saying why.
QV_PROPDB_API CDatabase* CreateDatabase(IStreamIn& stream, const char** error = nullptr);
QV_PROPDB_API void DestroyDatabase(CDatabase* database);

// Binary search of the categories by hash (unsigned order).
QV_PROPDB_API const CDatabaseCategory* FindDatabaseCategory(const CDatabase* database, uint32_t categoryHash);

// Records of a category by index: null past the count or for a null category.
struct Array24 {
  QV_PROPDB_API static const uint8_t* At(const CDatabaseCategory* category, uint32_t index);
};

// Binary search of a category's records by key.
QV_PROPDB_API const uint8_t* FindDatabaseRecord(const CDatabaseCategory* category, uint32_t key);

// The key of a record (its first u32).
inline uint32_t DatabaseRecordKey(const uint8_t* record) {
  return uint32_t{record[0]} | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
}

}  // namespace qv
