/*
 * Checks the engine server from construction through load, run, frame and unload to destruction,
 * along with the free functions that compute world names, step plans, change flags and velocity
 * actions. Tests on the fixture drive a fresh server with return codes and millisecond stamps,
 * then read the shell's counters, the objects and a recorder linked into the simulation. Order
 * matters: a world must be loaded before it can hold objects or a recorder, and run before a frame
 * moves anything. The free functions are checked with tables of inputs and expected results, and
 * need no server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/resource/AnimResource.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/managers/ObjResTypes.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/server/ServerResourceTypes.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/ServerSideServices.h"
#include "engine/server/ServerVars.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/server/clients/FakeServer.h"
#include "tests/server/server/ServerFakes.h"

namespace qv {
namespace {

// Hears every step of the simulation it is linked into, with the frame time the step was given.
class RecordingPreStep final : public IPhysicsPreStep {
 public:
  void PhysicsPreStep(float frameSeconds) override { seconds.push_back(frameSeconds); }
  std::vector<float> seconds;
};

class ServerTest : public ::testing::Test {
 protected:
  // Physics comes up before the server is built. If Init fails, the assertion leaves SetUp with
  // server still null, and the reset in TearDown then does nothing.
  void SetUp() override {
    ASSERT_TRUE(CPhysicsSystem::Get().Init());
    server = std::make_unique<CZTServer>(&source);
  }
  void TearDown() override { server.reset(); }

  // Links the recorder into the loaded world's simulation.
  void ListenToSteps() {
    // Must be called after LoadWorld, since there is no simulation before it. A failed assertion
    // here leaves this helper alone, not the calling test.
    ASSERT_NE(server->GetPhysicsSimulation(), nullptr);
    node.object = &steps;
    server->GetPhysicsSimulation()->AddPreStep(node);
  }

  // Members are destroyed in reverse order, so the server goes before the source whose address it
  // was given and before the recorder and node linked into its simulation.
  test::ShellSource source;
  RecordingPreStep steps;
  PhysicsPreStepNode node;
  std::unique_ptr<CZTServer> server;
};

// A main world exists from construction on, so a non-null GetMainWorld does not mean a world is
// loaded; IsLoaded answers that.
TEST_F(ServerTest, ConstructionLeavesOneServerPausedWithAnEmptyMainWorld) {
  EXPECT_EQ(GetCurrentEngineServer(), server.get());
  EXPECT_TRUE(server->IsPaused());
  EXPECT_FALSE(server->IsLoaded());
  ASSERT_NE(server->GetMainWorld(), nullptr);
  EXPECT_EQ(server->GetMainWorld()->GetKind(), 1);
  EXPECT_NE(server->GetMainWorld()->GetWorldHandle(), kNoWorldHandle);
  EXPECT_EQ(server->GetTotalRate(), 256000u);
  server.reset();
  EXPECT_EQ(GetCurrentEngineServer(), nullptr);
}

TEST_F(ServerTest, TheSimulationLivesWhileAWorldIsLoaded) {
  EXPECT_EQ(server->GetPhysicsSimulation(), nullptr);
  ASSERT_EQ(server->LoadWorld("w.wld", 1000), 0);
  CPhysicsSimulation* simulation = server->GetPhysicsSimulation();
  ASSERT_NE(simulation, nullptr);
  EXPECT_EQ(simulation->sideTag, kServerSimulationTag);
  // The side services must reach the very same simulation as the server, not a second one.
  EXPECT_EQ(GetServerSideServices().GetPhysicsSimulation(), simulation);
  ASSERT_EQ(server->UnloadWorld(), 0);
  EXPECT_EQ(server->GetPhysicsSimulation(), nullptr);
  // Destroying a server with a world still loaded takes its simulation with it (ASan sees a leak
  // otherwise).
  ASSERT_EQ(server->LoadWorld("w.wld", 1000), 0);
  // The test ends with the world loaded on purpose, leaving TearDown to destroy the server in that
  // state.
  EXPECT_NE(server->GetPhysicsSimulation(), nullptr);
}

// A null shell and a non-zero OnInit answer both fail Start. Neither spoils the server: the same
// object starts once the shell answers zero.
TEST_F(ServerTest, StartFailsWithoutAShellOrWhenTheShellRefuses) {
  source.makeShell = false;
  EXPECT_FALSE(server->Start(nullptr));
  source.makeShell = true;
  source.shell.initAnswer = 7;
  EXPECT_FALSE(server->Start(nullptr));
  source.shell.initAnswer = 0;
  EXPECT_TRUE(server->Start(nullptr));
}

TEST_F(ServerTest, LifecycleCodes) {
  ASSERT_TRUE(server->Start(nullptr));
  EXPECT_EQ(server->UnloadWorld(), kServerNothingLoaded);
  EXPECT_EQ(server->RunWorld(), kServerNoWorldToRun);
  EXPECT_EQ(server->LoadWorld("maps/x.wld", 1000), 0);
  EXPECT_TRUE(server->IsLoaded());
  EXPECT_TRUE(server->IsPaused());
  EXPECT_EQ(server->RunWorld(), 0);
  EXPECT_FALSE(server->IsPaused());
  // Refused because the world is running, not because one is loaded. The refusal leaves x.wld in
  // place, so the unload that follows succeeds.
  EXPECT_EQ(server->LoadWorld("maps/y.wld", 1000), kServerNotPaused);
  EXPECT_EQ(server->UnloadWorld(), 0);
  EXPECT_TRUE(server->IsPaused());
  EXPECT_FALSE(server->IsLoaded());
  // Unloading empties the main world but keeps the world object itself.
  EXPECT_NE(server->GetMainWorld(), nullptr);
  EXPECT_EQ(server->UnloadWorld(), kServerNothingLoaded);
  // Each counter stays at one although load was called twice and unload three times: refused calls
  // do not reach the shell.
  EXPECT_EQ(source.shell.loads, 1);
  EXPECT_EQ(source.shell.runs, 1);
  EXPECT_EQ(source.shell.unloads, 1);
}

// The game module's view: unloading with nothing loaded is not an error there.
TEST_F(ServerTest, LifecycleCodesThroughTheInterface) {
  ASSERT_TRUE(server->Start(nullptr));
  TInterfaceHolder<IEngineServer> holder(kEngineServerInterfaceName);
  ASSERT_TRUE(holder);
  IEngineServer* engine = holder.GetInterface();
  ObjectCreateParams params;
  EXPECT_EQ(engine->CreateGameObject(&params), nullptr);
  EXPECT_EQ(engine->UnloadWorld(), 0);
  EXPECT_EQ(engine->RunWorld(), kServerNoWorldToRun);
  // A null name gets a code of its own and leaves the server able to load, as the next call shows.
  EXPECT_EQ(engine->LoadWorld(nullptr), 60);
  EXPECT_EQ(engine->LoadWorld("maps/x.wld"), 0);
  EXPECT_EQ(engine->RunWorld(), 0);
  EXPECT_EQ(engine->LoadWorld("maps/y.wld"), kServerNotPaused);
  // The refused load of y.wld must not overwrite the stored name.
  EXPECT_EQ(server->GetWorldName(), "maps/x.bndl");
  EXPECT_EQ(engine->UnloadWorld(), 0);
  EXPECT_EQ(engine->UnloadWorld(), 0);
  // Both unloads above returned zero, yet the shell hears of just the one that had a world to
  // unload.
  EXPECT_EQ(source.shell.unloads, 1);
}

// The last extension is replaced, or .bndl is appended if there is none. A dot counts only after
// the last separator, so maps.v2/x keeps its folder name and becomes maps.v2/x.bndl. Both slash
// styles pass through unchanged.
TEST(ServerWorldName, ExtensionBecomesBndl) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"maps/x.wld", "maps/x.bndl"},
      {"maps\\arena.world", "maps\\arena.bndl"},
      {"maps.v2/x", "maps.v2/x.bndl"},
      {"x", "x.bndl"},
      {"", ".bndl"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeServerWorldName(c.in), c.out) << c.in;
  // Overlong names are cut: 400 characters in, 259 out. The check covers the length alone.
  EXPECT_EQ(MakeServerWorldName(std::string(400, 'a').c_str()).size(), 259u);
}

TEST_F(ServerTest, LoadWorldStoresTheBundleName) {
  ASSERT_TRUE(server->Start(nullptr));
  ASSERT_EQ(server->LoadWorld("maps/x.wld", 0), 0);
  EXPECT_EQ(server->GetWorldName(), "maps/x.bndl");
}

// The rate is clamped to 1 through 60 before it is inverted, so 0 and -5 give a one-second step
// instead of a division by zero or a negative step, and 100 gives 1/60. The step cap is raised to
// at least 1, so 0 and -3 become 1, while 8 passes unchanged.
TEST(ServerPhysicsPlan, RateClampAndStepCap) {
  const struct {
    int32_t rate;
    int32_t steps;
    float fixedStep;
    int32_t maxSteps;
  } cases[] = {
      {0, 2, 1.0f, 2},          {-5, 2, 1.0f, 2}, {100, 2, 1.0f / 60.0f, 2}, {45, 2, 1.0f / 45.0f, 2},
      {60, 0, 1.0f / 60.0f, 1}, {1, -3, 1.0f, 1}, {30, 8, 1.0f / 30.0f, 8},
  };
  for (const auto& c : cases) {
    const PhysicsStepPlan plan = MakePhysicsStepPlan(c.rate, c.steps);
    EXPECT_FLOAT_EQ(plan.fixedStepSeconds, c.fixedStep) << c.rate;
    EXPECT_EQ(plan.maxSteps, c.maxSteps) << c.steps;
  }
}

// The default rate of 45 and cap of 2 match a row of the plan table above: a fixed step of 1/45
// second and at most two steps.
TEST(ServerVars, DefaultsAndNames) {
  EXPECT_EQ(ServerPhysicsUpdateRateVar().Get(), 45);
  EXPECT_EQ(PhysicsMaxStepsVar().Get(), 2);
  EXPECT_EQ(HandleReallocationDelayVar().Get(), 120000);
  EXPECT_FLOAT_EQ(MaxFinalizeTimeVar().Get(), 3.0f);
}

TEST_F(ServerTest, PausedFrameAdvancesTimeButUpdatesNothing) {
  ASSERT_TRUE(server->Start(nullptr));
  // The second argument is the clock's starting stamp, so the frame at 1500 counts 500 ms.
  ASSERT_EQ(server->LoadWorld("w.wld", 1000), 0);
  ListenToSteps();
  ObjectCreateParams params;
  CEngineObject* object = nullptr;
  ASSERT_TRUE(server->CreateObject(nullptr, nullptr, params, 0, &object));
  object->velocity = Vec3{10.0f, 0.0f, 0.0f};
  object->AddState(kObjectStateMoving);

  ASSERT_TRUE(server->Frame(true, 1500));
  EXPECT_EQ(source.shell.pausedUpdates, 1);
  EXPECT_EQ(source.shell.updates, 0);
  EXPECT_EQ(server->GetGameTimer()->GetTotalMs(), 500u);
  EXPECT_TRUE(steps.seconds.empty());
  EXPECT_FLOAT_EQ(object->GetPosition().x, 0.0f);

  ASSERT_EQ(server->RunWorld(), 0);
  // Covers 1500 to 2500, one second at 10 units per second, hence x = 10. Had the paused 500 ms
  // been saved up for the simulation, the step would be 1.5 seconds and x would be 15.
  ASSERT_TRUE(server->Frame(true, 2500));
  EXPECT_EQ(source.shell.updates, 1);
  // The hook runs once for the frame with its whole time, not once per fixed physics step.
  ASSERT_EQ(steps.seconds.size(), 1u);
  EXPECT_FLOAT_EQ(steps.seconds[0], 1.0f);
  EXPECT_FLOAT_EQ(object->GetPosition().x, 10.0f);
}

// "IEngineTimer.Server" reaches this server's timers while it exists: its main timer is the game
// timer that steps the world, so frame limits set through it fix every frame's game time however
// long the frame took; once the server is gone the interface has no side to work on.
TEST_F(ServerTest, TheServerTimerInterfaceWorksOnTheServersOwnTimers) {
  IEngineTimer& timers = GetServerTimerInterface();
  CEngineTimer* main = timers.GetMainTimer();
  ASSERT_EQ(main, server->GetGameTimer());
  ASSERT_EQ(timers.SetFrameLimits(main, 17, 17), kTimerOk);
  // Releasing the main timer reports success but does not take it from the server: the frames
  // below still step by its 17 ms limits.
  EXPECT_EQ(timers.ReleaseTimer(main), kTimerOk);
  CEngineTimer* own = timers.CreateTimer();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(timers.AttachTimer(own), kTimerOk);

  ASSERT_TRUE(server->Start(nullptr));
  ASSERT_EQ(server->LoadWorld("w.wld", 1000), 0);
  ListenToSteps();
  ASSERT_EQ(server->RunWorld(), 0);
  // With the load at 1000, these stamps are 1, 3999 and 1 ms apart. Equal lower and upper limits
  // turn each into 17 ms, so short frames are stretched and the long one is cut.
  for (const uint32_t stamp : {1001u, 5000u, 5001u}) ASSERT_TRUE(server->Frame(true, stamp));
  ASSERT_EQ(steps.seconds.size(), 3u);
  for (const float seconds : steps.seconds) EXPECT_FLOAT_EQ(seconds, 0.017f);
  // A timer the game attached follows the real clock (the 1 ms, 3999 ms and 1 ms frames).
  uint32_t total = 0;
  EXPECT_EQ(timers.GetTotalMs(own, total), kTimerOk);
  // The sum is 1 + 3999 + 1. Under the main timer's limits it would have been 3 × 17 = 51.
  EXPECT_EQ(total, 4001u);
  EXPECT_EQ(timers.ReleaseTimer(own), kTimerOk);

  // The interface reference is still used after this, but main and own are not, as their timers
  // belonged to the server's side.
  server.reset();
  EXPECT_EQ(timers.GetMainTimer(), nullptr);
  EXPECT_EQ(timers.CreateTimer(), nullptr);
}

// A remote client still waiting for readiness when the world is unloaded keeps its world
// information; paused frames must finish its exit without ever running the update pass for it.
TEST_F(ServerTest, PausedFramesStepPhasesButRunNoUpdatePass) {
  test::FakeConnection connection;
  ASSERT_TRUE(server->Start(nullptr));
  ASSERT_EQ(server->LoadWorld("w.wld", 0), 0);
  ASSERT_EQ(server->RunWorld(), 0);
  CServerClients& clients = server->GetRuntime().GetClients();
  ASSERT_TRUE(clients.AddClient(&connection, false));
  CClientLink* client = clients.FindClient(&connection);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(clients.AdmitClient(client), 0);

  ASSERT_TRUE(server->Frame(true, 100));
  EXPECT_EQ(client->phase, kPhaseWaiting);
  EXPECT_EQ(client->worldInfoState, kWorldInfoSent);
  EXPECT_GE(connection.lastBudgetSeconds, 0.0f) << "a running frame runs the update pass";

  ASSERT_EQ(server->UnloadWorld(), 0);
  EXPECT_TRUE(client->pendingExit);
  // Plants a value that the running frame's check for zero or more would reject, so any update
  // pass during the paused frames would show up as a change.
  connection.lastBudgetSeconds = -1.0f;
  ASSERT_TRUE(server->Frame(true, 200));
  EXPECT_EQ(client->phase, kPhaseWaiting);
  EXPECT_EQ(connection.lastBudgetSeconds, -1.0f) << "no update pass while paused";

  // Readiness is what the pending exit was waiting for. The next paused frame can then move the
  // client outside, clear the exit flag and reset its world information, again without an update
  // pass.
  clients.SetClientReady(client);
  ASSERT_TRUE(server->Frame(true, 300));
  EXPECT_EQ(client->phase, kPhaseOutside);
  EXPECT_FALSE(client->pendingExit);
  EXPECT_EQ(client->worldInfoState, kWorldInfoNotSent);
  EXPECT_EQ(connection.lastBudgetSeconds, -1.0f);
}

// Both ways of creating an object refuse before a load, one with false and the other with null.
TEST_F(ServerTest, CreateObjectNeedsALoadedWorld) {
  ASSERT_TRUE(server->Start(nullptr));
  ObjectCreateParams params;
  CEngineObject* object = nullptr;
  EXPECT_FALSE(server->CreateObject(nullptr, nullptr, params, 0, &object));
  EXPECT_EQ(server->CreateGameObject(&params), nullptr);
  ASSERT_EQ(server->LoadWorld("w.wld", 0), 0);
  ASSERT_TRUE(server->CreateObject(nullptr, nullptr, params, 0, &object));
  EXPECT_EQ(server->FindObjectByIndex(object->objectId), object);
  EXPECT_EQ(server->GetObjectCount(), 1u);
  // Copied before the removal so that the lookup afterwards does not have to read the removed
  // object.
  const uint16_t index = object->objectId;
  EXPECT_EQ(server->RemoveObject(object), 0);
  EXPECT_EQ(server->FindObjectByIndex(index), nullptr);
  EXPECT_EQ(server->GetObjectCount(), 0u);
  EXPECT_EQ(server->RemoveObject(nullptr), kServerNullObject);
}

TEST_F(ServerTest, UnloadRemovesTheWorldsObjects) {
  ASSERT_TRUE(server->Start(nullptr));
  ASSERT_EQ(server->LoadWorld("w.wld", 0), 0);
  ObjectCreateParams params;
  // The last argument may be null when the caller does not need the new object.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(server->CreateObject(nullptr, nullptr, params, 0, nullptr));
  EXPECT_EQ(server->GetObjectCount(), 3u);
  ASSERT_EQ(server->UnloadWorld(), 0);
  EXPECT_EQ(server->GetObjectCount(), 0u);
  EXPECT_TRUE(server->GetMainWorld()->IsObjectListEmpty());
}

// Change bits fall into groups that each add a marker: 0x2 and 0x200 add 0x8000, 0x4 and 0x400 add
// 0x10000, and 0x20, 0x800 and 0x1000 add 0x20000. Replication bits 0x8 and 0x10 drop the whole
// first or second group, but 0x20 drops just change bit 0x20. So 0x206 with 0x8 loses 0x202, keeps
// 0x4 and gains 0x10000. Bits outside the groups, such as 0x100000, pass through.
TEST(ServerChangeMasking, Table) {
  const struct {
    uint32_t change;
    uint32_t replication;
    uint32_t result;
  } cases[] = {
      {0x2, 0, 0x2 | 0x8000},
      {0x200, 0, 0x200 | 0x8000},
      {0x4, 0, 0x4 | 0x10000},
      {0x400, 0, 0x400 | 0x10000},
      {0x20, 0, 0x20 | 0x20000},
      {0x800, 0, 0x800 | 0x20000},
      {0x1000, 0, 0x1000 | 0x20000},
      {0x202, 0x8, 0},
      {0x206, 0x8, 0x4 | 0x10000},
      {0x404, 0x10, 0},
      {0x20, 0x20, 0},
      {0x820, 0x20, 0x800 | 0x20000},
      {0x100000, 0x38, 0x100000},
      {0x8, 0, 0x8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskServerChangeFlags(c.change, c.replication), c.result)
        << std::hex << c.change << " " << c.replication;
  }
}

// Speed is tested first: a squared speed below 0.1 stops the object even if its step is large.
// From 0.1 upward, a squared step of up to 0.0001 is skipped and anything above it moves. The rows
// sit on both sides of each limit because the comparisons are strict.
TEST(ServerVelocity, Thresholds) {
  const struct {
    float velocitySquared;
    float stepSquared;
    VelocityAction action;
  } cases[] = {
      {0.0f, 0.0f, VelocityAction::kStop},    {0.099f, 1.0f, VelocityAction::kStop},
      {0.1f, 0.0001f, VelocityAction::kSkip}, {0.1f, 0.00011f, VelocityAction::kMove},
      {25.0f, 0.0f, VelocityAction::kSkip},   {25.0f, 1.0f, VelocityAction::kMove},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyVelocity(c.velocitySquared, c.stepSquared), c.action) << c.velocitySquared;
  }
}

TEST_F(ServerTest, SlowObjectStopsAndLosesMovingState) {
  ASSERT_TRUE(server->Start(nullptr));
  ASSERT_EQ(server->LoadWorld("w.wld", 0), 0);
  ASSERT_EQ(server->RunWorld(), 0);
  ObjectCreateParams params;
  CEngineObject* object = nullptr;
  ASSERT_TRUE(server->CreateObject(nullptr, nullptr, params, 0, &object));
  object->velocity = Vec3{0.2f, 0.0f, 0.0f};
  object->AddState(kObjectStateMoving);
  // Squared speed is 0.04, below the 0.1 limit, so the object is stopped before it moves.
  // Otherwise this one-second frame would have carried it to x = 0.2.
  ASSERT_TRUE(server->Frame(true, 1000));
  EXPECT_FALSE(object->HasState(kObjectStateMoving));
  EXPECT_FLOAT_EQ(object->velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(object->GetPosition().x, 0.0f);
}

// An error is permanent for the server: frames keep failing, and later texts, short or long, are
// ignored so that the first cause stays readable.
TEST_F(ServerTest, ErrorMessageFailsEveryLaterFrameAndKeepsTheFirstText) {
  ASSERT_TRUE(server->Start(nullptr));
  EXPECT_TRUE(server->Frame(true, 10));
  server->SetErrorMessage("first");
  server->SetErrorMessage("second");
  EXPECT_TRUE(server->HasFailed());
  EXPECT_EQ(server->GetErrorText(), "first");
  EXPECT_FALSE(server->Frame(true, 20));
  EXPECT_FALSE(server->Frame(true, 30));
  server->SetErrorMessage(std::string(500, 'e'));
  EXPECT_EQ(server->GetErrorText(), "first");
}

TEST_F(ServerTest, ErrorTextIsBounded) {
  server->SetErrorMessage(std::string(500, 'e'));
  // The 500-character text is cut to the limit, not rejected.
  EXPECT_EQ(server->GetErrorText().size(), kServerErrorTextSize);
}

// A server alone finds its worlds' collision data and animation files: it registers the resource
// types no one registered before it and gives back only those at its end. A type registered first
// (as the engine client does at its start-up) is neither registered twice nor taken away.
TEST_F(ServerTest, ServerHoldsTheObjectResourceTypesOnlyWhileNoOneElseDoes) {
  const char* const kTypes[] = {objres::kObjResTypeName, objres::kObjListTypeName, objres::kObjPropsTypeName,
                                objres::kWorldPhysicsTypeName, objres::kVolumeDbTypeName, kAnimResourceTypeName};
  // The server built in SetUp has already registered these.
  for (const char* name : kTypes) EXPECT_TRUE(IsResourceTypeRegistered(name)) << name;
  EXPECT_FALSE(RegisterWorldPhysicsType()) << "one registration of a type in the process";
  server.reset();
  for (const char* name : kTypes) EXPECT_FALSE(IsResourceTypeRegistered(name)) << name;

  ASSERT_TRUE(RegisterWorldPhysicsType());
  // This server finds one type already held, so it registers the others and must give back just
  // those.
  server = std::make_unique<CZTServer>(&source);
  server.reset();
  EXPECT_TRUE(IsResourceTypeRegistered(objres::kWorldPhysicsTypeName)) << "its first holder keeps it";
  EXPECT_FALSE(IsResourceTypeRegistered(objres::kObjResTypeName));
  // The registration belongs to this test, so it is undone here. Left behind, it would outlive the
  // test's server and break the check above that all types are gone if the test ran again in this
  // process.
  EXPECT_TRUE(UnregisterWorldPhysicsType());
}

}  // namespace
}  // namespace qv
