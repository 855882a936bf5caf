// qv-dump as a user runs it, on world saves a real server wrote: the JSON shows the records as
// the restore reads them, and a save the restore refuses gives exit 1 with the reason on stderr
// and nothing on stdout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/object/ObjectAttachment.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/server/save/SaveScene.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"

namespace qv::test {
namespace {

class DumpWorldSaveTest : public testing::Test {
 protected:
  DumpWorldSaveTest() {
    save::SaveServer a(nullptr);
    a.Shell().shellWord = 0x01020304;
    CServerSideScope scope;
    CEngineObject* parent = a.Create("Thing", kObjectKindPlain, Vec3{1.0f, 2.0f, 3.0f});
    CEngineObject* child = a.Create("Thing", kObjectKindPlain, Vec3{4.0f, 5.0f, 6.0f});
    EXPECT_TRUE(parent != nullptr && child != nullptr);
    if (parent == nullptr || child == nullptr) return;
    parent->SetColorRGBA(10, 20, 30, 40);
    save::InstanceOf(child)->word = 0xAABBCCDD;
    save::InstanceOf(child)->link = parent;
    EXPECT_EQ(a.Server().AttachObject(parent, child, 9, RigidTransform(Vec3{0.0f, 1.0f, 0.0f}, Quaternion{}),
                                      nullptr),
              0);
    bytes_ = a.Save();
  }

  ToolRun DumpBytes(const std::vector<uint8_t>& bytes) {
    folder_.WriteFile("world.sav", std::string(bytes.begin(), bytes.end()));
    return RunTool(QV_DUMP_TOOL, {folder_.Native("world.sav")}, folder_);
  }

  struct PhysicsStarted {
    PhysicsStarted() { EXPECT_TRUE(CPhysicsSystem::Get().Init()); }
  } physics_;
  ObjResTypesRegistered types_;
  std::vector<uint8_t> bytes_;
  TempTestFolder folder_;
};

TEST_F(DumpWorldSaveTest, ShowsSectionsHeadersDataAndLinksInFileOrder) {
  ASSERT_FALSE(bytes_.empty());
  const ToolRun run = DumpBytes(bytes_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::optional<JsonValue> parsed = JsonReader::Parse(run.out);
  ASSERT_TRUE(parsed.has_value()) << run.out;
  const JsonValue& json = *parsed;
  EXPECT_EQ(json["format"].text, "world save");
  // The game timer, alone in the list and on the real clock.
  EXPECT_EQ(json["timers"]["count"].number, 1);
  ASSERT_EQ(json["timers"]["topLevelTimerIds"].items.size(), 1u);
  EXPECT_EQ(json["timers"]["topLevelTimerIds"][0].number, json["timers"]["gameTimerId"].number);
  EXPECT_EQ(json["shellBits"].number, 32);
  EXPECT_EQ(json["shellData"].text, "04030201");
  ASSERT_EQ(json["objectCount"].number, 2);
  // Saved from the list's active end: the newer object first.
  const JsonValue& child = json["headers"][0];
  const JsonValue& parent = json["headers"][1];
  EXPECT_EQ(child["name"].text, "Thing");
  EXPECT_EQ(child["kind"].text, "plain");
  EXPECT_EQ(child["position"][1].number, 3) << "where the attachment put it";
  EXPECT_EQ(parent["flags"].number, kSaveHeaderColour);
  EXPECT_EQ(parent["colour"][3].number, 40);
  EXPECT_EQ(json["headers"][1]["offset"].number, child["endOffset"].number);
  // The child's game bits: its word, the flags, then the parent's save index (1).
  EXPECT_EQ(json["data"][0]["gameBits"].number, 32 + 8 + 16);
  EXPECT_EQ(json["data"][0]["gameData"].text, "ddccbbaa000100");
  EXPECT_EQ(json["data"][1]["gameBits"].number, 0);
  ASSERT_EQ(json["links"].items.size(), 1u);
  EXPECT_EQ(json["links"][0]["parent"].number, 1);
  EXPECT_EQ(json["links"][0]["attachments"][0]["child"].number, 0);
  EXPECT_EQ(json["links"][0]["attachments"][0]["value"].number, 9);
}

TEST_F(DumpWorldSaveTest, RefusedSavesExitOneWithTheReasonAndNoOutput) {
  ASSERT_GT(bytes_.size(), 8u);
  std::vector<uint8_t> wrongTimers = bytes_;
  wrongTimers[4] = 0xFF;
  wrongTimers[7] = 0x7F;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"cut", std::vector<uint8_t>(bytes_.begin(), bytes_.end() - 3), "does not fit"},
      {"timers", wrongTimers, "timers"},
  };
  for (const auto& c : cases) {
    const ToolRun run = DumpBytes(c.bytes);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_NE(run.err.find("world save"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
}  // namespace qv::test
