// The engine server's data slots through the registered table: queries on the server's quadtree,
// console values of the server's console state, the server's game time, the stored world name and
// message-write objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/server/server/ServerFakes.h"

namespace qv {
namespace {

// Calls the engine server through its registered interface and compares the answers with the
// server's own state. The fixture starts a server and looks the interface up by name; its tests
// then set values, load a world or create objects and read the outcome back. Object queries report
// through Collect, which appends what it is handed to the vector behind its user pointer. Among
// the result codes, 0 is success, 60 answers the null arguments tried here, and 73 the calls made
// without a server in the last test.
void Collect(CEngineObject* object, void* user) {
  static_cast<std::vector<CEngineObject*>*>(user)->push_back(object);
}

// The holder is created on the first call and kept until the process ends. The state it leads to
// outlasts the fixture's server: TearDown still uses it after the server is gone.
CConsoleState& ServerConsoleState() {
  static TInterfaceHolder<IServerConsoleState> holder(kServerConsoleStateName);
  return *holder->GetConsoleState();
}

class EngineServerDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CPhysicsSystem::Get().Init());
    server_ = std::make_unique<CZTServer>(&source_);
    ASSERT_TRUE(server_->Start(nullptr));
    engine_ = holder_.GetInterface();
    ASSERT_NE(engine_, nullptr);
  }
  // The server goes first, then the console values, which would otherwise stay for the next test;
  // the count of 3 below relies on an empty start.
  void TearDown() override {
    server_.reset();
    ServerConsoleState().Clear();
  }

  // Returns null after recording a failure, since ASSERT macros cannot be used in a function that
  // returns a value. Callers therefore check the pointer.
  CEngineObject* Create(const Vec3& position) {
    ObjectCreateParams params;
    params.position = position;
    params.engineFlags = kEngineFlagInTree1;
    CEngineObject* object = nullptr;
    EXPECT_TRUE(server_->CreateObject(nullptr, nullptr, params, 0, &object));
    return object;
  }

  test::ShellSource source_;
  std::unique_ptr<CZTServer> server_;
  TInterfaceHolder<IEngineServer> holder_{kEngineServerInterfaceName};
  IEngineServer* engine_ = nullptr;
};

TEST_F(EngineServerDataTest, ConsoleValuesLiveInTheServersConsoleState) {
  CConsoleState& state = ServerConsoleState();
  EXPECT_EQ(engine_->SetConsoleVarFloat("Game.RoundTime", 90.0f), 0);
  EXPECT_EQ(engine_->SetConsoleVarString("Game.Map", "Arena"), 0);
  EXPECT_EQ(engine_->ExecuteConsoleCommand("Game.Rounds 5"), 0);
  EXPECT_EQ(engine_->FindConsoleVar("game.roundtime"), state.FindValue("Game.RoundTime"));
  EXPECT_EQ(engine_->GetConsoleVarFloat(engine_->FindConsoleVar("Game.RoundTime")), 90.0f);
  EXPECT_STREQ(engine_->GetConsoleVarString(state.FindValue("Game.Map")), "Arena");
  EXPECT_EQ(engine_->GetConsoleVarFloat(state.FindValue("Game.Rounds")), 5.0f);

  CConsoleValue* map = engine_->FindConsoleVar("Game.Map");
  EXPECT_EQ(engine_->SetConsoleVarFromString(map, "12"), 0);
  EXPECT_EQ(engine_->GetConsoleVarFloat(map), 12.0f);
  EXPECT_EQ(engine_->SetConsoleVarFromFloat(map, 0.5f), 0);
  EXPECT_EQ(engine_->GetConsoleVarFloat(map), 0.5f);

  struct Case {
    const char* what;
    int32_t result;
  };
  const Case nulls[] = {
      {"SetConsoleVarFloat", engine_->SetConsoleVarFloat(nullptr, 1.0f)},
      {"SetConsoleVarString", engine_->SetConsoleVarString(nullptr, "x")},
      {"SetConsoleVarBool", engine_->SetConsoleVarBool(nullptr, true)},
      {"SetConsoleVarFromFloat", engine_->SetConsoleVarFromFloat(nullptr, 1.0f)},
      {"SetConsoleVarFromString", engine_->SetConsoleVarFromString(nullptr, "x")},
      {"SetConsoleVarFromBool", engine_->SetConsoleVarFromBool(nullptr, true)},
      {"ExecuteConsoleCommand", engine_->ExecuteConsoleCommand(nullptr)},
  };
  for (const Case& c : nulls) EXPECT_EQ(c.result, 60) << c.what;
  EXPECT_EQ(engine_->FindConsoleVar(nullptr), nullptr);
  // Game.RoundTime, Game.Map and Game.Rounds: the null calls above added no record.
  EXPECT_EQ(state.Count(), 3u);
}

TEST_F(EngineServerDataTest, BooleanSettersWriteTrueOrFalseExactly) {
  struct Case {
    const char* before;
    bool flag;
    const char* after;
  };
  // A null first field means the value does not exist yet. The row from true to True shows that
  // the text is rewritten even when the value already has that meaning.
  const Case cases[] = {
      {nullptr, true, "True"}, {"true", true, "True"}, {"FALSE", false, "False"}, {"True", false, "False"}};
  CConsoleState& state = ServerConsoleState();
  for (const Case& c : cases) {
    for (bool byRecord : {false, true}) {
      SCOPED_TRACE(std::string(c.before != nullptr ? c.before : "(none)") +
                   (byRecord ? " by record" : " by name"));
      state.Clear();
      if (c.before != nullptr) { ASSERT_EQ(engine_->SetConsoleVarString("Game.Flag", c.before), 0); }
      if (byRecord) {
        EXPECT_EQ(engine_->SetConsoleVarFromBool(state.AddValue("Game.Flag"), c.flag), 0);
      } else {
        EXPECT_EQ(engine_->SetConsoleVarBool("Game.Flag", c.flag), 0);
      }
      CConsoleValue* value = engine_->FindConsoleVar("Game.Flag");
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(engine_->GetConsoleVarString(value), c.after);
      EXPECT_EQ(engine_->GetConsoleVarBool(value), c.flag);
    }
  }
}

TEST_F(EngineServerDataTest, BoxAndSphereQueriesUseTheServersQuadtree) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 0), 0);
  CEngineObject* near = Create(Vec3{10.0f, 0.0f, 10.0f});
  CEngineObject* far = Create(Vec3{-400.0f, 0.0f, 300.0f});
  ASSERT_TRUE(near != nullptr && far != nullptr);
  ASSERT_TRUE(near->IsInTree() && far->IsInTree());
  struct Case {
    const char* what;
    bool sphere;
    Vec3 centre;
    Vec3 halfSize;
    float radius;
    std::vector<CEngineObject*> expected;
  };
  // Worked out on x and z, as each y is 0. The near object at 10, 10 lies within 20 of the origin
  // on both axes; the sphere centred at -380 is 20 away from the far object at -400, inside its
  // radius of 25. No row expects two objects, so the order in which they are found does not
  // matter.
  const Case cases[] = {
      {"box around the near one", false, Vec3{0, 0, 0}, Vec3{20, 20, 20}, 0, {near}},
      {"box around the far one", false, Vec3{-400, 0, 300}, Vec3{5, 5, 5}, 0, {far}},
      {"box around neither", false, Vec3{200, 0, 0}, Vec3{20, 20, 20}, 0, {}},
      {"sphere reaching the far one", true, Vec3{-380, 0, 300}, Vec3{}, 25.0f, {far}},
      {"sphere reaching neither", true, Vec3{200, 0, 200}, Vec3{}, 20.0f, {}},
  };
  for (const Case& c : cases) {
    std::vector<CEngineObject*> found;
    const int32_t result = c.sphere ? engine_->FindObjectsInSphere(c.centre, c.radius, &Collect, &found)
                                    : engine_->FindObjectsInBox(c.centre, c.halfSize, &Collect, &found);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(found, c.expected) << c.what;
  }
  EXPECT_EQ(engine_->FindObjectsInBox(Vec3{}, Vec3{1, 1, 1}, nullptr, nullptr), 60);
  EXPECT_EQ(engine_->FindObjectsInSphere(Vec3{}, 1.0f, nullptr, nullptr), 60);
}

TEST_F(EngineServerDataTest, GameTimeFollowsTheServersFrames) {
  ASSERT_EQ(server_->LoadWorld("w.wld", 1000), 0);
  ASSERT_EQ(server_->RunWorld(), 0);
  // Four frames, 25 ms apart, from 1025 to 1100. The world was loaded at 1000, so the game time is
  // 100 and the last frame took 25.
  for (uint32_t stamp = 1025; stamp <= 1100; stamp += 25) ASSERT_TRUE(server_->Frame(true, stamp));
  EXPECT_EQ(engine_->GetGameTimeMs(), 100u);
  EXPECT_EQ(engine_->GetFrameTimeMs(), 25u);
  EXPECT_FLOAT_EQ(engine_->GetFrameTimeSeconds(), 0.025f);
  // Tight enough to need double precision: 0.1 held as a float is off by about 1.5e-9 and would
  // fail.
  EXPECT_NEAR(engine_->GetGameTimeSeconds(), 0.1, 1e-9);
}

TEST_F(EngineServerDataTest, WorldNameIsTheStoredBundleNameCutToTheBuffer) {
  ASSERT_EQ(server_->LoadWorld("maps\\Arena.wld", 0), 0);
  const std::string name = "maps\\Arena.bndl";
  const uint32_t length = static_cast<uint32_t>(name.size());
  struct Case {
    uint32_t size;
    int32_t result;
    std::string text;
  };
  // The name has 15 characters. A size of 15 leaves room for 14 and the terminator, so the text is
  // cut and the result is 1; a size of 16 holds it all and gives 0. Size 1 holds just the
  // terminator.
  const Case cases[] = {
      {0, 1, ""}, {1, 1, ""}, {length, 1, name.substr(0, length - 1)}, {length + 1, 0, name}};
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size + 1, '#');  // the byte past the size is a guard
    EXPECT_EQ(engine_->GetWorldName(buffer.data(), c.size), c.result) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << c.size;
    // With size 0 the buffer is a single guard byte without a terminator, and reading it as a
    // string would run past its end.
    if (c.size > 0) { EXPECT_EQ(std::string(buffer.data()), c.text) << c.size; }
  }
  EXPECT_EQ(engine_->GetWorldName(nullptr, 10), 60);
}

TEST_F(EngineServerDataTest, WriteMessagesAndCompressionThroughTheServersTable) {
  CNetMessageWrite* message = nullptr;
  ASSERT_EQ(engine_->CreateWriteMessage(&message, 0, 0, 0), 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetRefCount(), 1u);
  message->Release();
  EXPECT_EQ(engine_->CreateWriteMessage(nullptr, 0, 0, 0), 60);

  const std::string text(500, 'q');
  uint32_t bound = 0;
  ASSERT_EQ(engine_->GetMaxCompressedSize(500, &bound), 0);
  std::vector<uint8_t> packed(bound);
  uint32_t packedSize = 0;
  // The buffer has the size of the reported bound, while packedSize receives the bytes really
  // used; just those are passed on to DecompressData.
  ASSERT_EQ(engine_->CompressData(text.data(), 500, packed.data(), bound, &packedSize), 0);
  std::string back(500, '\0');
  uint32_t size = 0;
  ASSERT_EQ(engine_->DecompressData(packed.data(), packedSize, back.data(), 500, &size), 0);
  EXPECT_EQ(back, text);
}

TEST(EngineServerDataWithoutServer, SideSlotsAnswerAsForAMissingServer) {
  // The fixture's TearDown destroys its server, so this holds even when the tests above ran
  // earlier in the same process.
  ASSERT_EQ(GetCurrentEngineServer(), nullptr);
  TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
  ASSERT_TRUE(engine);
  char buffer[8] = "#######";
  std::vector<CEngineObject*> found;
  EXPECT_EQ(engine->GetWorldName(buffer, sizeof buffer), 73);
  EXPECT_STREQ(buffer, "#######");
  // The callback is valid here, so the 73 comes from the missing server and not from the check
  // that answers a null callback with 60.
  EXPECT_EQ(engine->FindObjectsInBox(Vec3{}, Vec3{1, 1, 1}, &Collect, &found), 73);
  EXPECT_EQ(engine->FindObjectsInSphere(Vec3{}, 1.0f, &Collect, &found), 73);
  EXPECT_EQ(engine->GetGameTimeMs(), 0u);
  EXPECT_EQ(engine->GetFrameTimeSeconds(), 0.0f);
}

}  // namespace
}  // namespace qv
