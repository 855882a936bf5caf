// Object lists from the writer through the engine's reader: the loaded form, the refusals of
// damaged lists, and property records reached by index only within bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/ObjListFormat.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/resource/objres/ObjResTestBytes.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::test {
namespace {

using objres::CObjList;
using tools::ObjListWriterEntry;

// Frees a list through DestroyObjList rather than delete. unique_ptr skips its deleter for a null
// pointer, so a refused load needs no cleanup of its own.
struct ListDeleter {
  void operator()(CObjList* list) const { objres::DestroyObjList(list); }
};
using ObjListPtr = std::unique_ptr<CObjList, ListDeleter>;

// The stream ends with this call and the bytes may end soon after: the empty-list check below
// passes a temporary from Build. A loaded list must therefore own everything it points at.
ObjListPtr Load(const Bytes& bytes, const char** error = nullptr) {
  StreamInPtr stream = MemoryStream(bytes);
  return ObjListPtr(objres::LoadObjList(*stream, error));
}

// Two groups, a name used twice, and block C.
const ObjListWriterEntry kEntries[] = {
    {"Door", "door_a", 5, 1, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 77},
    {"Crate", "crate_1", 0, 0, {-4.5f, 0.0f, 1e6f}, {0.0f, 0.70710677f, 0.0f, 0.70710677f}, 0},
    {"Door", "door_b", 65535, objres::kNoPropertyRecord, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0},
};
// Starts with a zero byte, so handling it as text would see an empty string. The test compares the
// size and the raw bytes instead.
const uint8_t kBlockC[] = {0x00, 0xFF, 0x10};

// AddEntry takes no group, so an entry joins the group added last. Group 7 gets two entries,
// 0xFFFFFFFF stays empty because another group follows at once, and group 2 gets one. The order of
// these calls is what fixes the counts 2, 0, 1 expected below.
tools::ObjListWriter SampleWriter() {
  tools::ObjListWriter writer;
  writer.AddGroup(7);
  writer.AddEntry(kEntries[0]);
  writer.AddEntry(kEntries[1]);
  writer.AddGroup(0xFFFFFFFFu);
  writer.AddGroup(2);
  writer.AddEntry(kEntries[2]);
  writer.SetBlockC(kBlockC);
  return writer;
}

// The hash is not part of the writer's input, so it is computed again from the name. Position and
// rotation are compared bit for bit, which also catches a change that float equality would let
// through, such as 0.0 turning into -0.0.
void ExpectEntry(const objres::CObjListEntry& entry, const ObjListWriterEntry& written) {
  EXPECT_STREQ(entry.className, written.className.c_str());
  EXPECT_STREQ(entry.objectName, written.objectName.c_str());
  EXPECT_EQ(entry.value, written.value);
  EXPECT_EQ(entry.objectNameHash, ComputeNameHash(written.objectName.c_str()));
  EXPECT_EQ(entry.propertyIndex, written.propertyIndex);
  EXPECT_EQ(std::memcmp(&entry.position, &written.position, sizeof(Vec3)), 0);
  EXPECT_EQ(std::memcmp(&entry.rotation, &written.rotation, sizeof(Quaternion)), 0);
}

TEST(ObjListFormatTest, WrittenListReadsBackInOneBlock) {
  tools::ObjListWriter writer = SampleWriter();
  const Bytes bytes = writer.Build();
  const char* error = nullptr;
  ObjListPtr list = Load(bytes, &error);
  ASSERT_NE(list, nullptr) << error;

  EXPECT_EQ(list->key, 0u);
  EXPECT_EQ(list->version, 4u);
  ASSERT_EQ(list->groupCount, 3u);
  ASSERT_EQ(list->entryCount, 3u);
  const uint32_t ids[] = {7, 0xFFFFFFFFu, 2};
  const uint32_t counts[] = {2, 0, 1};
  // Each value is the sum of the counts before it: 0, then 0 + 2 = 2, then 2 + 0 = 2. The empty
  // group shares its first entry with the group after it, so only entryCount tells that it holds
  // nothing.
  const uint32_t firsts[] = {0, 2, 2};
  for (uint32_t g = 0; g < 3; ++g) {
    EXPECT_EQ(list->groups[g].groupId, ids[g]);
    EXPECT_EQ(list->groups[g].entryCount, counts[g]);
    EXPECT_EQ(list->groups[g].firstEntry, list->entries + firsts[g]);
  }
  for (uint32_t e = 0; e < 3; ++e) {
    SCOPED_TRACE(e);
    ExpectEntry(list->entries[e], kEntries[e]);
  }
  // Each name is stored once; the entries point into the list's own blocks.
  EXPECT_EQ(list->blockASize, std::strlen("Door") + std::strlen("Crate") + 2);
  // These are plain pointers, so the addresses are compared and not the text: both "Door" entries
  // must share one stored string. Block A is then 4 + 5 characters and two terminators, 11 bytes.
  EXPECT_EQ(list->entries[0].className, list->entries[2].className);
  EXPECT_GE(list->entries[1].objectName, list->blockB);
  EXPECT_LT(list->entries[1].objectName, list->blockB + list->blockBSize);
  ASSERT_EQ(list->blockCSize, sizeof(kBlockC));
  EXPECT_EQ(std::memcmp(list->blockC, kBlockC, sizeof(kBlockC)), 0);
  // Loading leaves the property records unset. They appear only once BindPropertyRecords has been
  // called on the list.
  EXPECT_EQ(list->propertyRecords, nullptr);
  EXPECT_EQ(list->propertyRecordCount, 0);

  // A writer given nothing still produces a loadable list. Its block C is a null pointer, so code
  // that uses the block has to allow for that.
  tools::ObjListWriter empty;
  ObjListPtr emptyList = Load(empty.Build());
  ASSERT_NE(emptyList, nullptr);
  EXPECT_EQ(emptyList->groupCount, 0u);
  EXPECT_EQ(emptyList->blockC, nullptr);
}

// Each case damages a fresh copy of one good list and expects a piece of the message for the rule
// it breaks. The unchanged case shows that the base loads, so a refusal comes from the damage
// alone.
TEST(ObjListFormatTest, DamagedListsAreRefusedWithTheRuleTheyBreak) {
  tools::ObjListWriter writer = SampleWriter();
  const Bytes base = writer.Build();
  const tools::ObjListLayout layout = writer.Layout();
  const uint64_t entry0 = layout.entryOffsets.at(0);
  const uint64_t entry2 = layout.entryOffsets.at(2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;  // a piece of the refusal; null: the bytes load
  };
  // The huge values also probe for 32-bit wrap-around. With the last group's count at 0xFFFFFFFF,
  // a wrapping sum 2 + 0 + 0xFFFFFFFF gives 1 and would look like too few entries, yet "more
  // entries" is expected. In entry 0, a class name offset equal to block A's size, 11, is the
  // first one outside, since 0 to 10 are valid.
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, nullptr},
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than"},
      {"cut header", [](Bytes& b) { b.resize(27); }, "shorter than"},
      {"magic", [](Bytes& b) { b[3] = 'X'; }, "wrong magic"},
      {"version", [](Bytes& b) { PutU32At(b, 4, 3); }, "version"},
      {"last entry cut", [](Bytes& b) { b.pop_back(); }, "do not fit"},
      {"group count past the file", [](Bytes& b) { PutU32At(b, 8, 0xFFFFFFFFu); }, "do not fit"},
      {"entry total past the file", [](Bytes& b) { PutU32At(b, 12, 0x7FFFFFFFu); }, "do not fit"},
      {"block A past the file", [](Bytes& b) { PutU32At(b, 16, 0xFFFFFFF0u); }, "do not fit"},
      {"block C past the file", [](Bytes& b) { PutU32At(b, 24, 0xFFFFFFF0u); }, "do not fit"},
      {"the groups hold more than the total", [&](Bytes& b) { PutU32At(b, layout.groupOffsets[1] + 4, 2); },
       "more entries"},
      {"a group's count far past the total",
       [&](Bytes& b) { PutU32At(b, layout.groupOffsets[2] + 4, 0xFFFFFFFFu); }, "more entries"},
      {"the groups hold fewer than the total",
       [](Bytes& b) {
         // The total rises from 3 to 4, and the file grows by 46 bytes, the size of one entry.
         // Without the extra bytes the list would be refused earlier as not fitting, and the
         // comparison with the groups' sum would not be reached.
         PutU32At(b, 12, U32At(b, 12) + 1);
         b.resize(b.size() + 46);
       },
       "fewer entries"},
      {"class name at block A's end", [&](Bytes& b) { PutU32At(b, entry0, U32At(b, 16)); },
       "outside block A"},
      {"object name far out", [&](Bytes& b) { PutU32At(b, entry2 + 4, 0xFFFFFFFFu); }, "outside block B"},
      {"position not a number", [&](Bytes& b) { PutFloatAt(b, entry2 + 18, nan); }, "not finite"},
      {"rotation infinite", [&](Bytes& b) { PutFloatAt(b, entry0 + 38, -inf); }, "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = base;
    c.damage(bytes);
    const char* error = nullptr;
    ObjListPtr list = Load(bytes, &error);
    if (c.reason == nullptr) {
      EXPECT_NE(list, nullptr) << error;
    } else {
      EXPECT_EQ(list, nullptr);
      // Stops here on a null message, because building a std::string from a null pointer is
      // undefined.
      ASSERT_NE(error, nullptr);
      EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    }
  }
}

TEST(ObjListFormatTest, NameBlockWithoutFinalNulEndsAtTheBlocksEnd) {
  tools::ObjListWriter writer = SampleWriter();
  Bytes bytes = writer.Build();
  // "door_b" is the last object name: its terminator is block B's last byte.
  const uint64_t blockBEnd = writer.Layout().blockBOffset + U32At(bytes, 20);
  // Confirms that the byte about to be overwritten really is the terminator; otherwise the test
  // would damage something else.
  ASSERT_EQ(bytes.at(blockBEnd - 1), 0);
  bytes[blockBEnd - 1] = 'X';
  ObjListPtr list = Load(bytes);
  ASSERT_NE(list, nullptr);
  // All seven characters survive, so the end of the string is supplied beyond the block and not by
  // overwriting its last byte. The hash covers the same seven characters.
  EXPECT_STREQ(list->entries[2].objectName, "door_bX");
  EXPECT_EQ(list->entries[2].objectNameHash, ComputeNameHash("door_bX"));
}

TEST(ObjListFormatTest, PropertyRecordsAreReachedOnlyWithinTheBoundCategory) {
  tools::PropDbWriter props;
  ASSERT_TRUE(props.AddRecord("ObjectDB", "Crate", tools::MakePropRecordValue({1, 0, 0, 0, 0})));
  ASSERT_TRUE(props.AddRecord("ObjectDB", "Door", tools::MakePropRecordValue({2, 0, 0, 0, 0})));
  const Bytes dbBytes = props.Build();
  StreamInPtr dbStream = MemoryStream(dbBytes);
  // Declared before the list and so destroyed after it. The bound list hands out addresses inside
  // this database's records, so the database has to outlive the binding.
  std::unique_ptr<CDatabase, void (*)(CDatabase*)> db(CreateDatabase(*dbStream), DestroyDatabase);
  ASSERT_NE(db, nullptr);
  const CDatabaseCategory* objects = FindDatabaseCategory(db.get(), kObjectDbCategoryHash);

  // Entries 0 and 1 name the two records, entry 2 none; one more names an index past them.
  tools::ObjListWriter writer = SampleWriter();
  ObjListWriterEntry pastTheEnd = kEntries[0];
  // With two records the valid indices are 0 and 1, so 2 is the first one out of bounds. The list
  // still loads, as the index is only checked against a category once one is bound.
  pastTheEnd.propertyIndex = 2;
  writer.AddEntry(pastTheEnd);
  ObjListPtr list = Load(writer.Build());
  ASSERT_NE(list, nullptr);
  const uint64_t unboundSize = list->byteSize;

  ASSERT_TRUE(objres::BindPropertyRecords(*list, objects));
  EXPECT_EQ(list->propertyRecordCount, 2);
  EXPECT_GT(list->byteSize, unboundSize);
  // Entry 0 holds index 1 and entry 1 holds index 0, so the swapped order shows that the index is
  // followed and not the entry's position. Comparing addresses also shows that the records are not
  // copied.
  const uint8_t* expected[] = {Array24::At(objects, 1), Array24::At(objects, 0), nullptr, nullptr};
  for (uint32_t e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(objres::PropertyRecordOf(*list, list->entries[e]), expected[e]);
  }
  // Binding nothing (a database without the category) leaves no record reachable.
  ASSERT_TRUE(objres::BindPropertyRecords(*list, nullptr));
  // The size counts what binding added, so it must fall back to its earlier value when the binding
  // is dropped.
  EXPECT_EQ(list->byteSize, unboundSize);
  EXPECT_EQ(objres::PropertyRecordOf(*list, list->entries[0]), nullptr);
}

}  // namespace
}  // namespace qv::test
