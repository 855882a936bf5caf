/*
 * Drives a client over fake services and a clock moved by hand, and checks how game objects and
 * worlds live and end in it. One test runs the sample game for 61 frames; the fixture tests start
 * a client with one test class and create, move, remove and replicate its objects. Later tests
 * bind worlds to render data and check helper functions alone. Test instances report through
 * g_counts, which the fixture clears before start-up and compares after Terminate, so an instance
 * left alive fails the test that made it.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/client/ClientReplication.h"
#include "engine/client/ClientSideServices.h"
#include "engine/client/ClientWorld.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/net/message/Message.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/client/ClientFakes.h"
#include "tests/common/ObjResTestContent.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::test {
namespace {

// Time in milliseconds for the clients here, moved on by the tests and by Sleep. It is not reset
// between tests, so it keeps rising across them and no client sees it run backwards. A value of
// 1016 reads as 1.016 through Seconds.
uint32_t g_ms = 1000;
uint32_t Ms() { return g_ms; }
double Seconds() { return g_ms / 1000.0; }
// Moves the time on instead of waiting, so a client that sleeps costs no real time and still sees
// the time pass.
void Sleep(uint32_t ms) { g_ms += ms; }
ClientClock TestClock() { return ClientClock{&Ms, &Seconds, &Sleep}; }

// Counts by walking the object links instead of reading a counter, so comparing it with
// GetLiveObjectCount checks one against the other.
size_t CountObjects(CWorld* world) {
  size_t n = 0;
  for (CEngineObject* o = world->NextObject(nullptr); o != nullptr; o = world->NextObject(o)) ++n;
  return n;
}

// Matches part of a line, so a caller can stop before the numbers that vary, as the check for the
// first orbiter's position does at its opening bracket.
bool Contains(const std::vector<CConsoleOutputCapture::Line>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ClientWorld, SampleGameObjectsAreCreatedMovedRemovedAndGoneAtTermination) {
  ScopedEngineMessageFile messages(QV_CLIENT_TEST_MESSAGE_FILE);
  ICommandLineArgsCommonImp args;
  // The client below is given no module, so the game to run is named here on the command line.
  const char* argv[] = {"quorvane", "-ShellDLL", "Game.so"};
  args.SetFromArgv(3, argv);
  FakeServices fakes;
  CClientWorld world;
  ClientServices services = fakes.Services();
  services.world = &world;
  // Capturing starts before the client exists and goes on past Terminate, because the game's
  // closing line is among those checked.
  CConsoleOutputCapture console;
  {
    // The client is handed the addresses of the world and the arguments, so it is declared after
    // them and, in its own block, destroyed before them.
    CZTClient client(services, TestClock(), nullptr, &args);
    ASSERT_EQ(client.Init({}), 0);

    // Start-up built the tree, the main world and the game's classes, and made the client current.
    EXPECT_EQ(world.GetQuadTree().GetNodeCount(), 1365u);
    // The 1365 nodes are 1 + 4 + 16 + 64 + 256 + 1024, six full levels. With a root 100000 units
    // wide, halved five times, the smallest cells are 3125 wide.
    EXPECT_EQ(world.GetQuadTree().GetHalfSize(), 50000.0f);
    ASSERT_NE(world.GetMainWorld(), nullptr);
    // Drifter, Orbiter, Pillar, Tumbler, Rover, WorldModel, Rider, Player, Character
    ASSERT_EQ(world.GetClassTable().GetCount(), 9u);
    // The names are asked for in a different case from the registered ones on purpose: the lookup
    // ignores case.
    GameObjectClass* orbiter = world.GetClassTable().FindByName("ORBITER");
    GameObjectClass* drifter = world.GetClassTable().FindByName("drifter");
    ASSERT_TRUE(orbiter != nullptr && drifter != nullptr);
    EXPECT_TRUE(orbiter->IsKindOf(drifter));
    EXPECT_EQ(GetCurrentSide(), kSideClient);
    EXPECT_EQ(&GetClientSideServices(), world.GetObjectMgr()->GetOwner());

    // The game made its objects while the engine finished starting.
    EXPECT_EQ(CountObjects(world.GetMainWorld()), 5u);
    EXPECT_EQ(world.GetLiveObjectCount(), 5u);
    // Live instances are counted for the exact class. An orbiter is a kind of drifter, yet the 3
    // and the 2 add up to the five objects, so no orbiter is counted as a drifter as well.
    EXPECT_EQ(orbiter->GetLiveInstances(), 3u);
    EXPECT_EQ(drifter->GetLiveInstances(), 2u);
    std::vector<Vec3> before;
    for (CEngineObject* o = world.GetMainWorld()->NextObject(nullptr); o != nullptr;
         o = world.GetMainWorld()->NextObject(o)) {
      EXPECT_TRUE(o->IsInTree());
      EXPECT_TRUE(o->HasState(kObjectStateLive | kObjectStateClientMade | kObjectStateTold));
      before.push_back(o->GetPosition());
    }

    ExecuteConsoleLine(client.GetConsoleState(), "Game.Headless.QuitAfterFrames 61");
    // 61 frames take the run past frame 60, where a drifter is replaced, and reach the quit count
    // set above on the last pass.
    for (int frame = 0; frame < 61; ++frame) {
      g_ms += 16;
      ASSERT_EQ(client.Frame(), 0);
    }
    // Every object moved but the player's, made on the first frame and left alone without
    // input; at frame 60 the oldest drifter went and a new one came.
    GameObjectClass* player = world.GetClassTable().FindByName("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetLiveInstances(), 1u);
    size_t index = 0;
    for (CEngineObject* o = world.GetMainWorld()->NextObject(nullptr); o != nullptr;
         o = world.GetMainWorld()->NextObject(o)) {
      // The player was not there when the positions were taken, so it is passed over without
      // moving the index on. The other five objects then match the five stored entries.
      if (o->objectClass == player) continue;
      ASSERT_LT(index, before.size());
      const Vec3 p = o->GetPosition();
      EXPECT_TRUE(p.x != before[index].x || p.z != before[index].z) << index;
      ++index;
    }
    // Five game objects and the player make six. The game's own line, checked below, leaves the
    // player out: 5 made at the start and 1 at frame 60 are 6 created, and 1 removed leaves 5.
    EXPECT_EQ(world.GetLiveObjectCount(), 6u);
    EXPECT_EQ(drifter->GetLiveInstances(), 2u);
    // Shows that the drifter removed at frame 60 was deleted by the frames themselves and is not
    // still waiting in the queue.
    EXPECT_EQ(world.GetObjectMgr()->GetPendingDeleteCount(), 0u);
    EXPECT_TRUE(client.IsQuitRequested());
    const auto lines = console.Lines();
    EXPECT_TRUE(Contains(lines, "Game: 5 objects in the world (6 created, 1 removed")) << lines.back().text;
    EXPECT_TRUE(Contains(lines, "Game: first orbiter at ("));

    ExecuteConsoleLine(client.GetConsoleState(), "Game.Headless.QuitAfterFrames 0");
    client.Terminate();
    // The world service belongs to the test and outlives Terminate, so it can still be asked and
    // must answer that its objects, worlds, classes and tree nodes are gone.
    EXPECT_EQ(world.GetLiveObjectCount(), 0u);
    EXPECT_EQ(world.GetObjectMgr(), nullptr);
    EXPECT_EQ(world.GetMainWorld(), nullptr);
    EXPECT_EQ(world.GetClassTable().GetCount(), 0u);
    EXPECT_EQ(world.GetQuadTree().GetNodeCount(), 0u);
    EXPECT_EQ(GetClientSideWorld(), nullptr);
    EXPECT_TRUE(Contains(console.Lines(), "Game: 0 game objects left"));
  }
}

// A test game module's class: counts its instances and what the engine tells them.
struct Counts {
  int constructed = 0, destructed = 0, created = 0, added = 0, expired = 0;
  // When set, ReadCreateRecord answers false, which makes the engine give up the creation.
  bool refuse = false;
};
// Shared by the instances and the tests. The fixture's constructor starts it afresh, so the
// numbers a test sees are its own.
Counts g_counts;

class TestInstance final : public GameInstanceBase {
 public:
  TestInstance() { ++g_counts.constructed; }
  ~TestInstance() override { ++g_counts.destructed; }
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  // The record can still be changed at this point: the flag set here ends up on the object and
  // makes the shell hear of its removal.
  bool ReadCreateRecord(ObjectCreateParams* params, uint32_t) override {
    params->engineFlags |= kEngineFlagTellShellOnRemoval;
    return !g_counts.refuse;
  }
  void OnCreated(uint32_t) override { ++g_counts.created; }
  void OnCountdownExpired() override { ++g_counts.expired; }
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override { ++g_counts.added; }
};

GameObjectClassDescriptor TestDescriptor() {
  GameObjectClassDescriptor d;
  d.name = "Thing";
  // The instance is built in storage the caller supplies, and destruct runs the destructor without
  // freeing that storage. instanceSize must stay the size of the type built here, or the instance
  // would not fit.
  d.construct = [](IGameInstance* i) { new (static_cast<void*>(i)) TestInstance(); };
  d.destruct = [](IGameInstance* i) { static_cast<TestInstance*>(i)->~TestInstance(); };
  d.instanceSize = sizeof(TestInstance);
  return d;
}

// Runs a started client whose game module offers the single class "Thing". Members are destroyed
// in reverse order, so client_ goes before the world, the fakes and the descriptor it was set up
// with; a new member that the client uses belongs above client_.
class ClientObjectsTest : public ::testing::Test {
 protected:
  // renderer: the client's renderer instead of the fakes' one.
  explicit ClientObjectsTest(IRenderer* renderer = nullptr) : messages_(QV_CLIENT_TEST_MESSAGE_FILE) {
    // Has to come before Init, so that instances counted in an earlier test cannot upset the
    // balance checked in the destructor.
    g_counts = Counts{};
    fakes_.module.shell.classes = &descriptor_;
    fakes_.module.shell.classCount = 1;
    services_ = fakes_.Services();
    services_.world = &world_;
    if (renderer != nullptr) services_.renderer = renderer;
    client_ = std::make_unique<CZTClient>(services_, TestClock(), &fakes_.module, &args_);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed Init
    // is reported here and the set-up goes on.
    EXPECT_EQ(client_->Init({}), 0);
    engine_ = TInterfaceHolder<IEngineClient>(kEngineClientInterfaceName).GetInterface();
  }
  ~ClientObjectsTest() override {
    // Must run before the two checks: tests may leave objects alive, and this is the step that
    // removes them.
    client_->Terminate();
    EXPECT_EQ(world_.GetLiveObjectCount(), 0u);
    EXPECT_EQ(g_counts.constructed, g_counts.destructed);
  }
  // Creates through the engine interface and returns null on refusal. The comparison covers that
  // case too, since the record's object must then be null as well.
  CEngineObject* Create(const Vec3& position) {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("thing");
    params.position = position;
    CEngineObject* object = engine_->CreateGameObject(&params);
    EXPECT_EQ(params.object, object);
    return object;
  }

  ScopedEngineMessageFile messages_;
  GameObjectClassDescriptor descriptor_ = TestDescriptor();
  FakeServices fakes_;
  CClientWorld world_;
  ClientServices services_;
  ICommandLineArgsCommonImp args_;
  std::unique_ptr<CZTClient> client_;
  IEngineClient* engine_ = nullptr;
};

TEST_F(ClientObjectsTest, CreateTellsTheInstanceAndRefusalLeavesNothing) {
  CEngineObject* object = Create(Vec3{1.0f, 2.0f, 3.0f});
  ASSERT_NE(object, nullptr);
  // The engine interface tells the instance both things. Creation through the side services,
  // tested further down, gives OnCreated alone.
  EXPECT_EQ(g_counts.created, 1);
  EXPECT_EQ(g_counts.added, 1);
  EXPECT_EQ(object->GetWorld(), world_.GetMainWorld());
  EXPECT_EQ(static_cast<TestInstance*>(object->gameInstance)->object, object);
  EXPECT_EQ(object->GetBounds().min.y, 2.0f);  // the record's placement computed the bounds

  g_counts.refuse = true;
  EXPECT_EQ(Create(Vec3{}), nullptr);
  // One for the first object and one for the refused object. The refusal comes from the instance
  // itself, so it has to be built first and then destroyed.
  EXPECT_EQ(g_counts.constructed, 2);
  EXPECT_EQ(g_counts.destructed, 1);  // the refusing instance is gone again
  EXPECT_EQ(world_.GetLiveObjectCount(), 1u);

  ObjectCreateParams noClass;
  EXPECT_EQ(engine_->CreateGameObject(&noClass), nullptr);
  EXPECT_EQ(engine_->CreateGameObject(nullptr), nullptr);
}

TEST_F(ClientObjectsTest, RemovalIsDeferredToTheObjectManagerAndRefusedForReplicatedObjects) {
  CEngineObject* a = Create(Vec3{});
  CEngineObject* b = Create(Vec3{});
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(engine_->RemoveObject(nullptr), 60);
  // The state is set by hand to stand in for an object owned by a server, and cleared again so
  // that b is an ordinary object when the client terminates.
  b->AddState(kObjectStateReplicated);
  EXPECT_EQ(engine_->RemoveObject(b), 1);
  b->ClearState(kObjectStateReplicated);

  EXPECT_EQ(engine_->RemoveObject(a), 0);
  EXPECT_EQ(engine_->RemoveObject(a), 0);  // asking twice changes nothing
  // An accepted removal just queues the object, so both still count until UpdateObjectManager
  // runs. The single destructor call afterwards shows that asking twice did not delete twice.
  EXPECT_EQ(world_.GetLiveObjectCount(), 2u);
  world_.UpdateObjectManager();
  EXPECT_EQ(world_.GetLiveObjectCount(), 1u);
  EXPECT_EQ(g_counts.destructed, 1);
  // Engine flag 0x4000 from the record: the shell heard of the removal.
  EXPECT_EQ(fakes_.module.shell.removedObjects, std::vector<CEngineObject*>{a});
}

TEST_F(ClientObjectsTest, MovesFlagsQueriesAndCountdowns) {
  CEngineObject* object = Create(Vec3{10.0f, 0.0f, 10.0f});
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(engine_->SetObjectFlags(object, 0, 0x10 | 0x2, 0x10), 0);  // only the masked bit lands
  uint32_t flags = 0;
  EXPECT_EQ(engine_->GetObjectFlags(object, 0, &flags), 0);
  // 0x4000 comes from the create record, where TestInstance set it, and 0x10 from the call above.
  // 0x2 was in the value but outside the mask, so it is absent.
  EXPECT_EQ(flags, 0x4010u);
  EXPECT_TRUE(object->IsInTree());

  std::vector<CEngineObject*> found;
  // Captures nothing, so the result list travels through the user pointer. The caller must pass a
  // vector of exactly this type, because the cast cannot check it.
  auto collect = [](CEngineObject* o, void* user) {
    static_cast<std::vector<CEngineObject*>*>(user)->push_back(o);
  };
  EXPECT_EQ(engine_->FindObjectsInBox(Vec3{0.0f, 0.0f, 0.0f}, Vec3{20.0f, 20.0f, 20.0f}, collect, &found), 0);
  EXPECT_EQ(found, std::vector<CEngineObject*>{object});
  EXPECT_EQ(engine_->FindObjectsInBox(Vec3{}, Vec3{}, nullptr, nullptr), 60);

  EXPECT_EQ(engine_->MoveObjectTo(object, Vec3{500.0f, 0.0f, 500.0f}, 0), 0);
  Vec3 p;
  EXPECT_EQ(engine_->GetObjectPosition(object, &p), 0);
  EXPECT_EQ(p.x, 500.0f);
  found.clear();
  engine_->FindObjectsInBox(Vec3{0.0f, 0.0f, 0.0f}, Vec3{20.0f, 20.0f, 20.0f}, collect, &found);
  EXPECT_TRUE(found.empty());  // the tree followed the move
  EXPECT_EQ(engine_->SetObjectPosition(object, Vec3{-3.0f, 0.0f, 0.0f}), 0);
  // The object was given no size, so its bounds are a single point and even the maximum equals the
  // position.
  EXPECT_EQ(object->GetBounds().max.x, -3.0f);
  EXPECT_EQ(engine_->SetObjectPosition(nullptr, Vec3{}), 60);
  EXPECT_EQ(engine_->GetObjectPosition(object, nullptr), 60);

  // A countdown runs out once over the game timer's frames and is not re-armed.
  EXPECT_EQ(engine_->SetObjectFloatValue(object, 0.02f), 0);
  // 0.02 seconds lies between one step of 16 ms and two. Four steps make 0.064 seconds, well past
  // the end, so a countdown that fired again on later frames would be counted more than once.
  for (int frame = 0; frame < 4; ++frame) {
    g_ms += 16;
    client_->Frame();
    engine_->UpdateObjects();
  }
  EXPECT_EQ(g_counts.expired, 1);
}

TEST_F(ClientObjectsTest, SideServicesReachTheActiveWorld) {
  ISideServices& side = GetClientSideServices();
  EXPECT_EQ(side.GetQuadTree(), &world_.GetQuadTree());
  EXPECT_EQ(side.GetObjectMgr(), world_.GetObjectMgr());
  EXPECT_EQ(side.GetClassTable(), &world_.GetClassTable());
  EXPECT_EQ(side.GetPhysicsSimulation(), nullptr);
  EXPECT_EQ(side.AllocStateHandle(nullptr), -1);
  EXPECT_FALSE(side.DestroyInstance(nullptr, nullptr));

  // Creation through the side services tells the instance OnCreated only.
  GameObjectClass* thing = world_.GetClassTable().FindByName("Thing");
  IGameInstance* instance = side.CreateInstance(thing);
  ASSERT_NE(instance, nullptr);
  ObjectCreateParams params;
  CEngineObject* object = nullptr;
  ASSERT_TRUE(side.CreateObject(instance, thing, &params, 0, &object));
  EXPECT_EQ(g_counts.created, 1);
  EXPECT_EQ(g_counts.added, 0);
  // Takes effect at once: the live count is 0 without an object-manager update in between, unlike
  // RemoveObject of the engine interface, which defers.
  side.RemoveObject(object);
  EXPECT_EQ(world_.GetLiveObjectCount(), 0u);
  EXPECT_EQ(g_counts.destructed, 1);
}

// A server decides how often the mirror drops a world: each reload makes a new world, which spawns
// its object list, and drops the old one. The dropped world's own objects go with it at once, so a
// batch of reloads leaves one world and one list, not one of each per reload until the next
// object-manager update (a 10-bit record would otherwise keep a world and a whole list alive).
TEST_F(ClientObjectsTest, ReloadsOfAMirroredWorldKeepOneSpawnedList) {
  constexpr uint32_t kReloads = 100;
  ObjResTypesRegistered types;
  tools::ObjListWriter list;
  list.AddGroup(kWorldObjectListGroup);
  // The three entries fix the unit for the counts below: each load of this world constructs three
  // instances.
  for (const char* name : {"A", "B", "C"}) list.AddEntry({.className = "Thing", .objectName = name});
  TestObjRes published("Worlds\\Mirror.objres", MakeObjRes(MakeObjectDb(1), list.Build()));
  CClientReplication replication(world_);
  CMessageWriter batch;
  // The batch carries the sections in index order and closes each with its end mark, including
  // those that hold no records.
  for (uint32_t section = 0; section < kReplSectionCount; ++section) {
    if (section == static_cast<uint32_t>(ReplSection::kWorldAdditions)) {
      WriteRecordMarker(batch);
      EncodeWorldAddition(batch, WorldAdditionRecord{0, published.Hash(), 0, {}});
    }
    if (section == static_cast<uint32_t>(ReplSection::kWorldUpdates)) {
      // The reloads sit in one batch, so the test runs no object-manager update between them and
      // each dropped world has to give up its objects on the spot.
      for (uint32_t i = 0; i < kReloads; ++i) {
        WriteRecordMarker(batch);
        EncodeWorldUpdate(batch, 0);
      }
    }
    WriteSectionEnd(batch);
  }
  CMessageReader reader(batch);
  ASSERT_TRUE(replication.GetMirror().ReadServerBatch(reader)) << replication.GetMirror().GetLastError();

  size_t worlds = 0;
  const CObjectMgr& objects = *world_.GetObjectMgr();
  for (CWorld* held = objects.FirstWorld(); held != nullptr; held = objects.NextWorld(*held)) ++worlds;
  EXPECT_EQ(worlds, 2u) << "the main world and the mirrored one";
  // The first load and 100 reloads construct 101 * 3 = 303 instances. With 300 of them destroyed,
  // the 3 of the last world remain.
  EXPECT_EQ(g_counts.constructed, static_cast<int>(kReloads + 1) * 3);
  EXPECT_EQ(g_counts.constructed - g_counts.destructed, 3) << "the mirrored world's list only";
  // Drops the last mirrored list as well. The balance is checked here, before the fixture's
  // Terminate could clear up a list left behind.
  replication.Delete();
  EXPECT_EQ(g_counts.constructed, g_counts.destructed);
}

// Binding a world adds a reference on its render sections through the client's renderer, under
// the id of the "wldclnt" resource named like the world; unbinding drops it.
TEST_F(ClientObjectsTest, WorldBindingReferencesTheRenderSections) {
  ObjResTypesRegistered types;
  TestObjRes published("Worlds\\Arena.objres", MakeObjRes({}, {}), false);
  CObjRes& resource = *published.Get();
  CWorld* world = world_.GetObjectMgr()->CreateWorld(resource.GetNameHash(), 0);
  ASSERT_NE(world, nullptr);
  world->BindResource(&resource);
  const uint32_t id = ComputeNameHash("Worlds\\Arena.wldclnt", 0);
  // The fake renderer keeps the calls in order, with 1 for a reference added and 0 for one
  // dropped. Comparing the whole list also catches a call made twice or under another id.
  EXPECT_EQ(fakes_.renderer.sectionReferences, (std::vector<std::pair<uint32_t, uint8_t>>{{id, 1}}));
  world->UnbindResource();
  world_.GetObjectMgr()->ReleaseWorld(world);
  world_.UpdateObjectManager();
  EXPECT_EQ(fakes_.renderer.sectionReferences, (std::vector<std::pair<uint32_t, uint8_t>>{{id, 1}, {id, 0}}));
}

// The renderer the client binds worlds through, and the scene context whose render world it
// references them in: made before the client and gone after it.
struct RendererScene {
  // Declared before the renderer, so it is made first and still exists while the renderer is torn
  // down.
  CScopedSceneContext scene;
  TestRenderer renderer;
};

// The order of the bases matters: RendererScene comes first, so the renderer is complete when its
// address goes to ClientObjectsTest, and is destroyed after that base has terminated the client.
class ClientRenderSectionsTest : private RendererScene, public ClientObjectsTest {
 protected:
  ClientRenderSectionsTest() : ClientObjectsTest(&renderer) {}

  // The world's render data as the "wldclnt" handler finalises it under the name it was loaded by.
  void LoadRenderData(const char* name) {
    const std::vector<uint8_t> bytes = tools::WriteWorld(tools::TwoRoomsAndDoor());
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    void* loaded = type_->Load(*stream);
    // A failed ASSERT leaves this helper but not the test that called it, so data_ stays null and
    // the test checks it again.
    ASSERT_NE(loaded, nullptr);
    data_ = type_->Finalize(loaded, name);
  }
  ~ClientRenderSectionsTest() override {
    // The data is destroyed through its type, so the type is released after it. Both happen before
    // the base's destructor terminates the client.
    if (data_ != nullptr) type_->Destroy(data_);
    type_->Release();
  }

  CResourceType* type_ = CreateWorldClientResourceType();
  void* data_ = nullptr;
};

// Through the real renderer into the render world: the data of the world's "wldclnt" resource is
// active exactly while the world is bound, each binding counting the reference up and down again.
TEST_F(ClientRenderSectionsTest, ABoundWorldActivatesTheRenderDataLoadedUnderItsSectionKey) {
  // Loaded in lower case while the world below is published as "Worlds\\Arena.objres": the two
  // must still meet, so the match does not depend on case.
  LoadRenderData("worlds\\arena.wldclnt");
  ASSERT_NE(data_, nullptr);
  CRenderWorld& render = GetRenderWorld();
  EXPECT_EQ(render.GetActiveSetCount(), 0u) << "loaded but not referenced";
  ObjResTypesRegistered types;
  TestObjRes published("Worlds\\Arena.objres", MakeObjRes({}, {}), false);
  CObjRes& resource = *published.Get();
  // A second round shows that unbinding gave back the full count. A reference left over from the
  // first would keep the set active and fail the check for 0.
  for (int round = 0; round < 2; ++round) {
    CWorld* world = world_.GetObjectMgr()->CreateWorld(resource.GetNameHash(), 0);
    ASSERT_NE(world, nullptr);
    world->BindResource(&resource);
    ASSERT_EQ(render.GetActiveSetCount(), 1u) << round;
    EXPECT_EQ(render.GetActiveSetData(0), static_cast<CWorldClientData*>(data_));
    world->UnbindResource();
    world_.GetObjectMgr()->ReleaseWorld(world);
    world_.UpdateObjectManager();
    EXPECT_EQ(render.GetActiveSetCount(), 0u) << round;
  }
}

TEST(ClientSideServices, SectionKeysAndRenderModes) {
  EXPECT_EQ(MakeWorldSectionKey("Worlds\\Arena.objres"), "Worlds\\Arena.wldclnt");
  // The dot belongs to the folder and not to the file name, so nothing is cut off and the new
  // extension is added at the end.
  EXPECT_EQ(MakeWorldSectionKey("Worlds.v2\\Arena"), "Worlds.v2\\Arena.wldclnt");
  EXPECT_EQ(MakeWorldSectionKey(""), "");
  EXPECT_EQ(MakeWorldSectionKey(nullptr), "");
  struct Case {
    uint32_t flags, argb, mode;
  };
  // Full alpha gives mode 1; a lower alpha or flag 0x200 gives 3. Flag 0x2000 turns that 3 into 2,
  // but has no effect by itself: with full alpha and no 0x200 the mode stays 1.
  const Case cases[] = {{0, 0xFF000000u, 1},     {0, 0x80000000u, 3},      {0x2000, 0x80000000u, 2},
                        {0x200, 0xFF000000u, 3}, {0x2200, 0xFF000000u, 2}, {0x2000, 0xFF000000u, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ClientRenderMode(c.flags, c.argb), c.mode) << c.flags << " " << c.argb;
}

TEST(ClientSideServices, ObjectOperationsWithoutAWorldServiceAnswerMissing) {
  TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
  ASSERT_TRUE(engine);
  FakeServices fakes;  // its world service has no objects
  // Init is not called, and the fakes' world service has no objects. The calls below therefore
  // answer 73 even for a valid object pointer, not the 60 used for bad arguments.
  CZTClient client(fakes.Services(), TestClock(), &fakes.module, nullptr);
  CEngineObject object;
  EXPECT_EQ(engine->FindClass("Thing"), nullptr);
  EXPECT_EQ(engine->RemoveObject(&object), 73);
  EXPECT_EQ(engine->MoveObjectTo(&object, Vec3{}, 0), 73);
  ObjectCreateParams params;
  EXPECT_EQ(engine->CreateGameObject(&params), nullptr);
  // Has no result to check: with no objects to update it simply has to return.
  engine->UpdateObjects();
}

}  // namespace
}  // namespace qv::test
