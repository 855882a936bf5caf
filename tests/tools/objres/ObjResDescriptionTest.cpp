// qv-objres descriptions: what a content author writes arrives in the engine's readers (property
// indices follow the database's sorted order), and a description that cannot be built names its
// line and leaves no file behind.

#include "tools/objres/ObjResDescription.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/ObjListFormat.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"

namespace qv::test {
namespace {

// Loads the database and the list of an object resource as the engine's loader would.
class Loaded final : public objres::IObjResVisitor {
 public:
  // Walks the whole resource during construction. The callbacks below fill the members while the
  // walk runs, and walked receives its result last, so a test checks walked before it uses the
  // rest.
  explicit Loaded(const std::vector<uint8_t>& bytes) {
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    walked = objres::WalkObjRes(*stream, *this);
  }
  // The list goes first because BindPropertyRecords may have tied its entries to records inside
  // the database. Either pointer is still null if the walk met no record of that type.
  ~Loaded() {
    objres::DestroyObjList(list);
    DestroyDatabase(database);
  }
  bool OnHeader(const objres::ObjResHeader& header) override {
    value = header.value;
    return true;
  }
  void OnRecord(const objres::ObjResRecord& record, IStreamIn& bytes) override {
    // The key is noted before the type is looked at, so order also shows records that are not
    // loaded here.
    order.push_back(record.typeKey);
    if (record.typeKey == objres::kObjPropsTypeKey) database = CreateDatabase(bytes);
    if (record.typeKey == objres::kObjListTypeKey) list = objres::LoadObjList(bytes);
  }

  bool walked = false;
  uint32_t value = 0;
  std::vector<uint32_t> order;
  CDatabase* database = nullptr;
  objres::CObjList* list = nullptr;
};

// Reads one 32-bit value of a record. A record starts with its 4-byte key and the values follow,
// so index 2 lies at byte 12. DatabaseRecordKey serves here as a plain 32-bit read, and index is
// not checked.
uint32_t Value(const uint8_t* record, int index) { return DatabaseRecordKey(record + 4 + 4 * index); }

TEST(ObjResDescriptionTest, DescriptionArrivesInTheEnginesReaders) {
  // Zeta is written before Alpha although it sorts after it, so an index taken from the written
  // order would point at the wrong record. The tab before the last object checks that indentation
  // is accepted.
  const char* text =
      "# a small arena\n"
      "value 0x2A\n"
      "record ObjectDB Zeta 1 -1 0.25 0xFFFFFFFF   # sorts last\n"
      "record ObjectDB Alpha 2\n"
      "record Sounds Boom\n"
      "object Spawn spawn_0 0 0 0\n"
      "group 3\n"
      "object Door door_a 1.5 2 -3 rot=0,0,0.5,0.8660254 props=Zeta value=65535\n"
      "\tobject Door door_b 0 0 0 props=Alpha\n";
  tools::BuiltObjRes built;
  std::string error;
  ASSERT_TRUE(tools::BuildObjResFromDescription(text, built, error)) << error;
  Loaded loaded(built.objectResource);
  ASSERT_TRUE(loaded.walked);
  EXPECT_EQ(loaded.value, 42u);
  // The database comes first: the list's finalisation needs it.
  EXPECT_EQ(loaded.order, (std::vector<uint32_t>{objres::kObjPropsTypeKey, objres::kObjListTypeKey}));
  ASSERT_NE(loaded.database, nullptr);
  ASSERT_NE(loaded.list, nullptr);

  const objres::CObjList& list = *loaded.list;
  ASSERT_EQ(list.groupCount, 2u);  // the object before any group opened group 0
  EXPECT_EQ(list.groups[0].groupId, 0u);
  EXPECT_EQ(list.groups[1].groupId, 3u);
  ASSERT_EQ(list.groups[1].entryCount, 2u);
  const objres::CObjListEntry& doorA = list.groups[1].firstEntry[0];
  EXPECT_STREQ(doorA.className, "Door");
  // 65535 is the largest value accepted; the refusal test below shows 65536 turned down.
  EXPECT_EQ(doorA.value, 65535);
  EXPECT_EQ(doorA.position.x, 1.5f);
  EXPECT_EQ(doorA.position.z, -3.0f);
  EXPECT_EQ(doorA.rotation.w, 0.8660254f);
  // Spawn has no props= option, and its entry says so with this marker instead of an index.
  EXPECT_EQ(list.groups[0].firstEntry[0].propertyIndex, objres::kNoPropertyRecord);

  // Each entry's index reaches the record it named, whatever order the records were written in.
  const CDatabaseCategory* objects = FindDatabaseCategory(loaded.database, kObjectDbCategoryHash);
  // Binding has to come before PropertyRecordOf is asked for records. It works on the same list
  // that the reference above names.
  ASSERT_TRUE(objres::BindPropertyRecords(*loaded.list, objects));
  const uint8_t* zeta = objres::PropertyRecordOf(list, doorA);
  const uint8_t* alpha = objres::PropertyRecordOf(list, list.groups[1].firstEntry[1]);
  ASSERT_NE(zeta, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(DatabaseRecordKey(zeta), ComputeNameHash("Zeta"));
  EXPECT_EQ(DatabaseRecordKey(alpha), ComputeNameHash("Alpha"));
  EXPECT_EQ(Value(zeta, 0), 1u);
  // -1 is stored as its two's complement bits, the same word as the 0xFFFFFFFF written for value
  // 3.
  EXPECT_EQ(Value(zeta, 1), 0xFFFFFFFFu);
  // The word holds the bits of a float, so 0.25 is compared after a bit cast and not as an
  // integer.
  EXPECT_EQ(std::bit_cast<float>(Value(zeta, 2)), 0.25f);
  EXPECT_EQ(Value(zeta, 3), 0xFFFFFFFFu);
  // Zeta gives four values, and the slot after them reads as zero.
  EXPECT_EQ(Value(zeta, 4), 0u);
  // A record without values still brings its category into the database.
  EXPECT_NE(FindDatabaseCategory(loaded.database, ComputeNameHash("Sounds")), nullptr);
}

TEST(ObjResDescriptionTest, DescriptionsThatCannotBeBuiltNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A known word with too many arguments, such as "value 3 4", is reported as an unknown
  // directive, while an object with too few gets its own message. In the props= row the record A
  // exists, but under Other, and the lookup covers ObjectDB alone.
  const Case cases[] = {
      {"valu 3", "line 1: unknown directive"},
      {"\n\nvalue 3 4", "line 3: unknown directive"},
      {"value 4294967296", "line 1: value needs an integer"},
      {"record ObjectDB A 1 2 3 4 5 6", "line 1: unknown directive"},
      {"record ObjectDB A 1x", "line 1: \"1x\" is not"},
      {"record ObjectDB A nan", "line 1: \"nan\" is not"},
      {"record ObjectDB A 1\nrecord ObjectDB A 2", "line 2: the record \"A\" has the key"},
      {"object Door d 0 0", "line 1: object needs"},
      {"object Door d 0 inf 0", "line 1: \"inf\" is not a finite number"},
      {"object Door d 0 0 0 rot=0,0,1", "line 1: rot= needs four"},
      {"object Door d 0 0 0 value=65536", "line 1: value= needs"},
      {"object Door d 0 0 0 colour=red", "line 1: unknown object option"},
      {"record Other A\n\nobject Door d 0 0 0 props=A", "line 3: no record \"A\" in ObjectDB"},
      {"blockc 0g", "line 1: blockc needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tools::BuiltObjRes built;
    std::string error;
    EXPECT_FALSE(tools::BuildObjResFromDescription(c.text, built, error));
    // Matches at the start only, so the expected texts can stop before the end of the message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ObjResDescriptionTest, ToolWritesOnlyWhatItCouldBuild) {
  TempTestFolder folder;
  folder.WriteFile("good.txt", "record ObjectDB A 1\n");
  folder.WriteFile("bad.txt", "object Door d 0 0\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
    bool writes;
  };
  const std::string out = folder.Native("out.bin");
  // Exit code 1 stands for input that cannot be read or built, 2 for a wrong command line.
  // good.txt holds a record and no object, which is why asking for an object list fails although
  // the description itself is valid.
  const Case cases[] = {
      {{"--format", "propdb", folder.Native("good.txt"), out}, 0, "", true},
      {{folder.Native("good.txt"), out}, 0, "", true},
      {{"--format", "objlist", folder.Native("good.txt"), out}, 1, "has no object list", false},
      {{folder.Native("bad.txt"), out}, 1, "line 1: object needs", false},
      {{folder.Native("missing.txt"), out}, 1, "cannot read", false},
      {{"--format", "zip", folder.Native("good.txt"), out}, 2, "usage", false},
      {{folder.Native("good.txt")}, 2, "usage", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // The cases share one output path, so the file of an earlier success has to go first;
    // otherwise a refused case would find it and seem to have written it.
    std::filesystem::remove(out);
    const ToolRun run = RunTool(QV_OBJRES_TOOL, c.args, folder);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(std::filesystem::exists(out), c.writes);
    // Holds after success as well: the temporary name must be gone once the tool ends.
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }
}

}  // namespace
}  // namespace qv::test
