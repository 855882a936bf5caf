// Property databases from the writer through the module, and the module's answers to damaged
// files: every refusal names the rule the bytes broke.

#include "modules/propdb/PropertyDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/resource/objres/ObjResTestBytes.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::test {
namespace {

using tools::MakePropRecordValue;

constexpr uint32_t Hash(const char* name) { return ComputeNameHash(name); }

// Lets a unique_ptr own the raw pointer that CreateDatabase returns, so DestroyDatabase runs even
// when an ASSERT leaves the test early. A refused file gives a null pointer, for which unique_ptr
// does not call the deleter.
struct DatabaseDeleter {
  void operator()(CDatabase* database) const { DestroyDatabase(database); }
};
using DatabasePtr = std::unique_ptr<CDatabase, DatabaseDeleter>;

// Loads from the first byte of the given bytes. The stream handle is local, so it is gone by the
// time a caller looks at the database. Null means refusal, and the reason then arrives through
// error when the caller passes it.
DatabasePtr Load(const Bytes& bytes, const char** error = nullptr) {
  StreamInPtr stream = MemoryStream(bytes);
  return DatabasePtr(CreateDatabase(*stream, error));
}

// Three categories and five records, added out of their sorted order.
tools::PropDbWriter SampleWriter() {
  tools::PropDbWriter writer;
  // The first number of each value (9, 1, 6, 8, 10) occurs once among the five records, so a
  // lookup test can tell from that number alone which record it was given.
  EXPECT_TRUE(writer.AddRecord("Sounds", "Boom", MakePropRecordValue({9, 0, 0, 0, 0})));
  EXPECT_TRUE(writer.AddRecord("ObjectDB", "Door.Red", MakePropRecordValue({1, 2, 3, 4, 5})));
  EXPECT_TRUE(writer.AddRecord("ObjectDB", "Crate", MakePropRecordValue({6, 0, 0, 0, 7})));
  EXPECT_TRUE(writer.AddRecord("ObjectDB", "Lamp", MakePropRecordValue({8, 0, 0, 0, 0})));
  // A category without records still takes an entry in the category table, with a count of 0, so
  // the table holds three entries while the record total stays at 5.
  EXPECT_TRUE(writer.AddCategory("Empty"));
  EXPECT_TRUE(writer.AddRecord("Sounds", "Hum", MakePropRecordValue({10, 0, 0, 0, 0})));
  return writer;
}

TEST(PropertyDatabaseTest, WrittenDatabaseReadsBackSortedAndFindable) {
  tools::PropDbWriter writer = SampleWriter();
  // The database may sit anywhere in a stream (it is a record of an object resource).
  Bytes bytes = {0xAA, 0xBB, 0xCC};
  // The database starts at offset 3, so a loader that measured offsets from the start of the
  // stream would read the wrong bytes.
  const Bytes database = writer.Build();
  bytes.insert(bytes.end(), database.begin(), database.end());
  StreamInPtr stream = MemoryStream(bytes);
  ASSERT_EQ(stream->Seek(3), 0);
  const char* error = nullptr;
  DatabasePtr db(CreateDatabase(*stream, &error));
  ASSERT_NE(db, nullptr) << error;
  // The loader must consume exactly its own bytes. What follows the database in the stream belongs
  // to someone else.
  EXPECT_EQ(stream->Tell(), bytes.size());

  ASSERT_EQ(db->categoryCount, 3u);
  for (uint32_t i = 1; i < db->categoryCount; ++i) {
    // The comparison is strict, so two equal hashes fail here just as a wrong order does.
    EXPECT_LT(db->categories[i - 1].nameHash, db->categories[i].nameHash);
  }
  struct Expected {
    const char* category;
    const char* record;
    uint32_t first;
  };
  // Covers each record that SampleWriter adds, paired with the first number of its value.
  const Expected records[] = {
      {"ObjectDB", "Door.Red", 1}, {"ObjectDB", "Crate", 6}, {"ObjectDB", "Lamp", 8},
      {"Sounds", "Boom", 9},       {"Sounds", "Hum", 10},
  };
  for (const Expected& expected : records) {
    SCOPED_TRACE(expected.record);
    const CDatabaseCategory* category = FindDatabaseCategory(db.get(), Hash(expected.category));
    ASSERT_NE(category, nullptr);
    const uint8_t* record = FindDatabaseRecord(category, Hash(expected.record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(DatabaseRecordKey(record), Hash(expected.record));
    // A record begins with its four-byte key and the value follows, so the same 32-bit read at
    // record + 4 gives the first number of the value.
    EXPECT_EQ(DatabaseRecordKey(record + 4), expected.first);
    // Object lists store the writer's index: it must name the same record.
    const auto index = writer.RecordIndex(Hash(expected.category), Hash(expected.record));
    ASSERT_TRUE(index.has_value());
    // Compares addresses, not contents: the index counts within the category in sorted order, not
    // in the order the records were added.
    EXPECT_EQ(Array24::At(category, *index), record);
  }
  const CDatabaseCategory* objects = FindDatabaseCategory(db.get(), kObjectDbCategoryHash);
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects->recordCount, 3u);
  EXPECT_NE(Array24::At(objects, 2), nullptr);
  // With three records the valid indices are 0 to 2, so 3 is the first one past the end and must
  // give null rather than the next category's memory.
  EXPECT_EQ(Array24::At(objects, 3), nullptr);
  EXPECT_EQ(Array24::At(nullptr, 0), nullptr);
  EXPECT_EQ(FindDatabaseRecord(objects, Hash("Missing")), nullptr);
  const CDatabaseCategory* empty = FindDatabaseCategory(db.get(), Hash("Empty"));
  ASSERT_NE(empty, nullptr);
  // In an empty category even index 0 is out of range.
  EXPECT_EQ(Array24::At(empty, 0), nullptr);
  EXPECT_EQ(FindDatabaseCategory(db.get(), Hash("Nothing")), nullptr);
  EXPECT_EQ(FindDatabaseCategory(nullptr, kObjectDbCategoryHash), nullptr);
}

TEST(PropertyDatabaseTest, DamagedDatabasesAreRefusedWithTheRuleTheyBreak) {
  const Bytes base = SampleWriter().Build();
  // Layout: header 16, three category entries of 8 (sorted), then the records of 24.
  constexpr uint64_t kTable = 16;
  // 16 + 24 = 40 is the offset of the first record. With five records of 24 bytes the whole file
  // is 160 bytes long.
  const uint64_t records = kTable + 3 * 8;
  // Finds a category's table entry by its hash, because the position depends on how the hashes
  // sort and not on the order of adding. A miss marks the test as failed and returns the first
  // entry, so the offsets computed from it stay inside the file.
  auto entryOf = [&](uint32_t hash) {
    for (uint64_t e = 0; e < 3; ++e) {
      if (U32At(base, kTable + 8 * e) == hash) return kTable + 8 * e;
    }
    ADD_FAILURE() << hash;
    return kTable;
  };
  const uint64_t objectDb = entryOf(kObjectDbCategoryHash);
  uint64_t firstObjectRecord = records;  // after the records of the categories sorted before it
  // Records lie in the order of their categories, so the counts of the earlier entries give the
  // distance to skip. If only Sounds with its 2 records came first, the result would be 40 + 2 ×
  // 24 = 88.
  for (uint64_t entry = kTable; entry < objectDb; entry += 8) firstObjectRecord += 24 * U32At(base, entry + 4);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;  // a piece of the refusal; null: the bytes load
  };
  // The two huge counts, multiplied by their entry sizes of 8 and 24, exceed 32 bits, so the size
  // check has to hold for products of that width. The order cases set the second hash or key to
  // one below the first, or equal to it: both are refused because the order is strict. Changing
  // ObjectDB's count by one makes the categories claim 6 or 4 records against a header total of 5,
  // which separates the two count messages.
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, nullptr},
      {"trailing bytes are left unread", [](Bytes& b) { b.push_back(0); }, nullptr},
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than"},
      {"cut header", [](Bytes& b) { b.resize(15); }, "shorter than"},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, "wrong magic"},
      {"version", [](Bytes& b) { PutU32At(b, 4, 2); }, "version"},
      {"category count past the file", [](Bytes& b) { PutU32At(b, 8, 0xFFFFFFFFu); }, "do not fit"},
      {"record count past the file", [](Bytes& b) { PutU32At(b, 12, 0x10000000u); }, "do not fit"},
      {"last record cut", [](Bytes& b) { b.pop_back(); }, "do not fit"},
      {"categories out of order",
       [&](Bytes& b) { PutU32At(b, kTable + 8, U32At(b, kTable) - 1); }, "ascending order of their name"},
      {"two categories share a hash", [&](Bytes& b) { PutU32At(b, kTable + 8, U32At(b, kTable)); },
       "ascending order of their name"},
      {"a category claims more than the total",
       [&](Bytes& b) { PutU32At(b, objectDb + 4, U32At(b, objectDb + 4) + 1); }, "more records"},
      {"a category's count far past the total", [&](Bytes& b) { PutU32At(b, objectDb + 4, 0xFFFFFFFFu); },
       "more records"},
      {"the categories claim fewer than the total",
       [&](Bytes& b) { PutU32At(b, objectDb + 4, U32At(b, objectDb + 4) - 1); }, "fewer records"},
      {"records out of order",
       [&](Bytes& b) { PutU32At(b, firstObjectRecord + 24, U32At(b, firstObjectRecord) - 1); },
       "ascending order of their keys"},
      {"two records share a key",
       [&](Bytes& b) { PutU32At(b, firstObjectRecord + 24, U32At(b, firstObjectRecord)); },
       "ascending order of their keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so a refusal can only come from that case's own change.
    Bytes bytes = base;
    c.damage(bytes);
    const char* error = nullptr;
    DatabasePtr db = Load(bytes, &error);
    if (c.reason == nullptr) {
      EXPECT_NE(db, nullptr) << error;
    } else {
      EXPECT_EQ(db, nullptr);
      // This must stop the test when the reason is missing, since the next line builds a
      // std::string from the pointer and that requires a non-null one.
      ASSERT_NE(error, nullptr);
      // Looks for a piece of the message only, so the rest of the wording may change without
      // breaking the test.
      EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace qv::test
