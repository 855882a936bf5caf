// qv-dump as a user runs it, on files qv-objres and the writers make: the JSON is read back and
// checked by its structure, a file a reader refuses gives exit 1 with the reason on stderr and
// nothing on stdout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/objres/ObjResWriter.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

namespace qv::test {
namespace {

constexpr const char* kDescription =
    "value 9\n"
    "record ObjectDB Door 7\n"
    "record ObjectDB Crate 3 1.5\n"
    "group 4\n"
    "object Door door_a 1 -2 0.5 rot=0,1,0,0 props=Door value=12\n"
    "object Crate crate_1 0 0 0 props=Crate\n"
    "blockc 0aff\n";

class DumpToolTest : public testing::Test {
 protected:
  void SetUp() override {
    folder.WriteFile("world.txt", kDescription);
    for (const char* format : {"objres", "objlist", "propdb"}) {
      const ToolRun run = RunTool(
          QV_OBJRES_TOOL,
          {"--format", format, folder.Native("world.txt"), folder.Native(std::string("world.") + format)},
          folder);
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }

  // Dumps a file that must be shown and answers its JSON.
  JsonValue Dump(const std::string& file) {
    const ToolRun run = RunTool(QV_DUMP_TOOL, {folder.Native(file)}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::optional<JsonValue> json = JsonReader::Parse(run.out);
    EXPECT_TRUE(json.has_value()) << run.out;
    return json.value_or(JsonValue{});
  }

  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  TempTestFolder folder;
};

double Hash(const char* name) { return ComputeNameHash(name); }

TEST_F(DumpToolTest, PropertyDatabaseShowsCategoriesAndRecordsInFileOrder) {
  const JsonValue json = Dump("world.propdb");
  EXPECT_EQ(json.Keys().front(), "format");
  EXPECT_EQ(json["format"].text, "property database");
  EXPECT_EQ(json["version"].number, 1);
  EXPECT_EQ(json["categoryCount"].number, 1);
  const JsonValue& category = json["categories"][0];
  EXPECT_EQ(category["nameHash"].number, Hash("ObjectDB"));
  EXPECT_EQ(category["name"].text, "ObjectDB");
  ASSERT_EQ(category["records"].items.size(), 2u);
  // Records are stored by ascending key; Crate's hash is the smaller.
  ASSERT_LT(Hash("Crate"), Hash("Door"));
  EXPECT_EQ(category["records"][0]["key"].number, Hash("Crate"));
  EXPECT_EQ(category["records"][0]["value"].text, "030000000000c03f" + std::string(24, '0'));
  EXPECT_EQ(category["records"][1]["key"].number, Hash("Door"));
  EXPECT_EQ(category["records"][1]["value"].text, "07" + std::string(38, '0'));
}

TEST_F(DumpToolTest, ObjectResourceShowsEachRecordThroughItsReader) {
  const JsonValue list = Dump("world.objlist");
  EXPECT_EQ(list.Keys().front(), "format");
  EXPECT_EQ(list["format"].text, "object list");
  EXPECT_EQ(list["version"].number, 4);
  EXPECT_EQ(list["groupCount"].number, 1);
  EXPECT_EQ(list["entryCount"].number, 2);
  EXPECT_EQ(list["blockC"].text, "0aff");
  const JsonValue& group = list["groups"][0];
  EXPECT_EQ(group["groupId"].number, 4);
  const JsonValue& door = group["entries"][0];
  EXPECT_EQ(door["className"].text, "Door");
  EXPECT_EQ(door["objectName"].text, "door_a");
  EXPECT_EQ(door["value"].number, 12);
  EXPECT_EQ(door["objectNameHash"].number, Hash("door_a"));
  EXPECT_EQ(door["propertyIndex"].number, 1);  // Door sorts after Crate
  const std::vector<double> position = {1, -2, 0.5};
  const std::vector<double> rotation = {0, 1, 0, 0};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(door["position"][i].number, position[i]);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(door["rotation"][i].number, rotation[i]);
  EXPECT_EQ(group["entries"][1]["propertyIndex"].number, 0);

  const JsonValue resource = Dump("world.objres");
  EXPECT_EQ(resource["format"].text, "object resource");
  EXPECT_EQ(resource["version"].number, 6);
  EXPECT_EQ(resource["value"].number, 9);
  EXPECT_EQ(resource["recordCount"].number, 2);
  const JsonValue& props = resource["records"][0];
  EXPECT_EQ(props["type"].text, "ObjRes.ObjProps");
  EXPECT_EQ(props["typeKey"].number, Hash("ObjRes.ObjProps"));
  EXPECT_EQ(props["offset"].number, 24);
  EXPECT_EQ(props["content"], Dump("world.propdb"));
  const JsonValue& records = resource["records"][1];
  EXPECT_EQ(records["type"].text, "ObjRes.ObjList");
  EXPECT_EQ(records["content"], list);
}

TEST_F(DumpToolTest, RefusedSubResourceAndOddNamesStillGiveValidJson) {
  tools::ObjListWriter list;
  list.AddEntry({"Say \"hi\"\\", "\xff\x01z", 0, 0, {}, {}, 0});
  tools::ObjResWriter resource;
  resource.AddRecord("ObjRes.ObjList", list.Build());
  resource.AddRecordWithKey(12345, std::vector<uint8_t>{1, 2, 3});
  resource.AddRecord("ObjRes.ObjList", std::vector<uint8_t>{'O', 'B', 'J', 'L'});
  WriteBytes("odd.objres", resource.Build());

  const JsonValue json = Dump("odd.objres");
  const JsonValue& entry = json["records"][0]["content"]["groups"][0]["entries"][0];
  EXPECT_EQ(entry["className"].text, "Say \"hi\"\\");
  EXPECT_EQ(entry["objectName"].text, "\xEF\xBF\xBD\x01z");  // an invalid byte shows as U+FFFD
  const JsonValue& unknown = json["records"][1];
  EXPECT_FALSE(unknown.Has("type"));
  EXPECT_FALSE(unknown.Has("content"));
  EXPECT_EQ(unknown["size"].number, 3);
  // The engine loads the rest of a resource without a record its reader refuses: so does the dump.
  const JsonValue& refused = json["records"][2];
  EXPECT_FALSE(refused.Has("content"));
  EXPECT_NE(refused["error"].text.find("shorter than"), std::string::npos);
}

TEST_F(DumpToolTest, RefusedFilesExitOneWithTheReasonAndNoOutput) {
  const std::string resource = folder.ReadFile("world.objres");
  const std::string list = folder.ReadFile("world.objlist");
  std::string badVersion = list;
  badVersion[4] = 5;
  folder.WriteFile("cut.objres", resource.substr(0, 30));
  folder.WriteFile("version.objlist", badVersion);
  folder.WriteFile("cut.propdb", folder.ReadFile("world.propdb").substr(0, 40));
  folder.WriteFile("unknown.bin", "NOPE and more");
  folder.WriteFile("empty.bin", "");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* reason;
  };
  const Case cases[] = {
      {{folder.Native("cut.objres")},
       1,
       "object resource: the record count is larger than the file can hold"},
      {{folder.Native("version.objlist")}, 1, "object list: unsupported object-list version"},
      {{folder.Native("cut.propdb")}, 1, "property database: the header's counts do not fit"},
      {{folder.Native("unknown.bin")}, 1, "not a format qv-dump knows"},
      {{folder.Native("empty.bin")}, 1, "not a format qv-dump knows"},
      {{folder.Native("missing.objres")}, 1, "cannot open"},
      {{}, 2, "usage"},
      {{"a", "b"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ToolRun run = RunTool(QV_DUMP_TOOL, c.args, folder);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

TEST_F(DumpToolTest, WorldCollisionDataShowsNamesElementsAndShapes) {
  tools::WorldPhysicsDesc desc;
  tools::WorldModelDesc ground{"ground", 1, tools::BoxPolygons({-10, -1, -10}, {10, 0, 10}),
                               tools::BoxShape({10, 0.5f, 10}), RigidTransform(Vec3{0, -0.5f, 0}, Quaternion{}), {}, {}};
  tools::WorldModelDesc ramp{"ramp", 0, tools::RampPolygons({0, 0, 0}, {4, 2, 2}), tools::BoxShape({2, 1, 1}, 1.0f),
                             {}, {}, {}};
  desc.models = {ground, ramp};
  desc.unusedValue = 77;
  WriteBytes("world.physics", tools::WriteWorldPhysics(desc));
  WriteBytes("physics.objres", tools::WriteWorldPhysicsObjRes(desc));

  const ToolRun run = RunTool(QV_DUMP_TOOL, {"--format", "world-physics", folder.Native("world.physics")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<JsonValue> parsed = JsonReader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const JsonValue& json = *parsed;
  EXPECT_EQ(json["format"].text, "world collision data");
  EXPECT_EQ(json["unused"].number, 77);
  EXPECT_EQ(json["elementCount"].number, 2);
  EXPECT_EQ(json["polygonCount"].number, 6 + 5);
  // Names sorted by hash, each beside its element.
  const bool groundFirst = Hash("ground") < Hash("ramp");
  EXPECT_EQ(json["names"][0]["hash"].number, groundFirst ? Hash("ground") : Hash("ramp"));
  EXPECT_EQ(json["names"][0]["element"].number, groundFirst ? 0 : 1);
  const JsonValue& second = json["elements"][1];
  EXPECT_EQ(second["flags"].number, 0);
  EXPECT_EQ(second["polygonCount"].number, 5);
  const std::vector<double> centre = {2, 1, 1};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(second["boxCenter"][i].number, centre[i]);
  EXPECT_EQ(json["elements"][0]["flags"].number, 1);
  EXPECT_EQ(json["shapes"][0]["position"][1].number, -0.5);
  EXPECT_EQ(json["shapes"][1]["shape"]["type"].number, 2);

  const JsonValue resource = Dump("physics.objres");
  EXPECT_EQ(resource["records"][0]["type"].text, "ObjRes.WorldPhysics");
  EXPECT_EQ(resource["records"][0]["content"], json);

  // A refused file: exit 1 with the loader's reason, nothing on stdout.
  const std::string whole = folder.ReadFile("world.physics");
  folder.WriteFile("cut.physics", whole.substr(0, whole.size() / 2));
  const ToolRun cut = RunTool(QV_DUMP_TOOL, {"--format", "world-physics", folder.Native("cut.physics")}, folder);
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(cut.out, "");
  EXPECT_NE(cut.err.find("world collision data: "), std::string::npos) << cut.err;
  const ToolRun unnamed = RunTool(QV_DUMP_TOOL, {"--format", "nothing", folder.Native("world.physics")}, folder);
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_NE(unnamed.err.find("no format is named nothing"), std::string::npos) << unnamed.err;
}

}  // namespace
}  // namespace qv::test
