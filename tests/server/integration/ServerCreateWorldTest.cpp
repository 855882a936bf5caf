// The game module's CreateWorld on the server, through the engine's own path: a world for an
// object resource's id is made, placed, attached to the replication and filled from the
// resource's object list, and the in-process client mirrors what was spawned; an id without a
// loaded resource leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/side/SideServices.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/server/integration/MirrorCheck.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

void Construct(IGameInstance* instance) { new (instance) FakeInstance(); }
void Destruct(IGameInstance* instance) { static_cast<FakeInstance*>(instance)->~FakeInstance(); }

const GameObjectClassDescriptor kCrate = [] {
  GameObjectClassDescriptor descriptor;
  descriptor.name = "Crate";
  descriptor.construct = &Construct;
  descriptor.destruct = &Destruct;
  descriptor.instanceSize = sizeof(FakeInstance);
  return descriptor;
}();

class CrateShell final : public AdmittingServerShell {
 public:
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    if (classes != nullptr) *classes = &kCrate;
    if (count != nullptr) *count = 1;
  }
};

constexpr char kWorldName[] = "Worlds\\Crates.objres";

std::vector<uint8_t> CrateList() {
  tools::ObjListWriter list;
  list.AddGroup(kWorldObjectListMain);
  list.AddEntry({"Crate", "crate_a", 0, 0xFFFFFFFFu, Vec3{1.0f, 0.0f, 0.0f}, Quaternion{}, 0});
  list.AddEntry({"Crate", "crate_b", 0, 0xFFFFFFFFu, Vec3{0.0f, 0.0f, 2.0f}, Quaternion{}, 0});
  return list.Build();
}

class ServerCreateWorldTest : public MirrorFixture<CrateShell> {
 protected:
  ServerCreateWorldTest() : resource_(kWorldName, MakeObjRes(MakeObjectDb(1), CrateList(), 3)) {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\crates.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump();
  }
  ~ServerCreateWorldTest() override {
    CServerSideScope scope;
    if (arena_ != nullptr) server_->GetObjectMgr()->ReleaseWorld(arena_);
    server_->GetObjectMgr()->Update();
    server_->GetObjectMgr()->Update();
  }

  void Pump(int frames = 4) {
    for (int i = 0; i < frames; ++i) {
      SleepMs(2);
      ASSERT_EQ(client_->Frame(), 0);
      ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
    }
  }

  size_t ServerWorldCount() const {
    size_t count = 0;
    CObjectMgr* manager = server_->GetObjectMgr();
    for (CWorld* w = manager->FirstWorld(); w != nullptr; w = manager->NextWorld(*w)) ++count;
    return count;
  }

  IEngineServer& Engine() { return *engine_.GetInterface(); }

  TInterfaceHolder<IEngineServer> engine_{kEngineServerInterfaceName};
  ObjResTypesRegistered types_;
  TestObjRes resource_;
  CWorld* arena_ = nullptr;  // the created world
};

TEST_F(ServerCreateWorldTest, SpawnsTheListAtThePlacementAndTheClientMirrorsIt) {
  const RigidTransform placement(Vec3{100.0f, 5.0f, 0.0f}, Quaternion{});
  ASSERT_EQ(Engine().CreateWorld(resource_.Hash(), 0, placement, &arena_), 0);
  ASSERT_NE(arena_, nullptr);
  EXPECT_TRUE(arena_->IsBound());
  CEngineObject* a = arena_->FindObjectByName("crate_a", kNameTableOwn);
  CEngineObject* b = arena_->FindObjectByName("crate_b", kNameTableOwn);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(a->GetPosition(), (Vec3{101.0f, 5.0f, 0.0f}));
  EXPECT_EQ(b->GetPosition(), (Vec3{100.0f, 5.0f, 2.0f}));

  Pump();
  live_ = {a, b};
  ExpectMirrorEqualsServer();
}

TEST_F(ServerCreateWorldTest, AnIdWithoutALoadedResourceKeepsNoWorld) {
  const size_t before = ServerWorldCount();
  CWorld* world = reinterpret_cast<CWorld*>(1);
  EXPECT_EQ(Engine().CreateWorld(ComputeNameHash("Worlds\\Missing.objres"), 0, RigidTransform{}, &world), 1);
  EXPECT_EQ(world, nullptr);
  {
    CServerSideScope scope;
    server_->GetObjectMgr()->Update();
  }
  EXPECT_EQ(ServerWorldCount(), before);
}

// The game names worlds by pointer: only a world the server holds and the game may let go of is
// released. The main world is the server's own (its loaded world), a world already destroyed is
// gone (its pointer is stale), and a world of another side is not the server's.
TEST_F(ServerCreateWorldTest, ReleaseWorldTakesOnlyTheServersOwnCreatedWorlds) {
  ASSERT_EQ(Engine().CreateWorld(resource_.Hash(), 0, RigidTransform{}, &arena_), 0);
  CWorld* created = arena_;
  CWorld* mainWorld = server_->GetMainWorld();
  ASSERT_NE(mainWorld, nullptr);
  CWorld* clientWorld = client_->GetClientWorld()->GetObjectMgr()->FirstWorld();
  ASSERT_NE(clientWorld, nullptr);
  const size_t before = ServerWorldCount();

  EXPECT_NE(Engine().ReleaseWorld(mainWorld), 0);
  EXPECT_NE(Engine().ReleaseWorld(clientWorld), 0);
  EXPECT_EQ(Engine().ReleaseWorld(created), 0);
  EXPECT_EQ(Engine().ReleaseWorld(created), 0);  // queued once
  arena_ = nullptr;
  {
    CServerSideScope scope;
    server_->GetObjectMgr()->Update();
    server_->GetObjectMgr()->Update();
  }
  EXPECT_EQ(ServerWorldCount(), before - 1);
  EXPECT_NE(Engine().ReleaseWorld(created), 0);  // destroyed by now

  // The main world still serves creations and the unload that releases it.
  EXPECT_EQ(server_->GetMainWorld(), mainWorld);
  Pump();
  EXPECT_EQ(server_->UnloadWorld(), 0);
  EXPECT_EQ(server_->LoadWorld("worlds\\crates.wld", 0), 0);
  EXPECT_EQ(server_->RunWorld(), 0);
}

// A resource that is still pending when the game asks gives it 1 and keeps nothing: when the
// resource is published afterwards, no world of the refused call is there to be spawned into.
TEST_F(ServerCreateWorldTest, AResourcePublishedAfterARefusedCreateSpawnsNothing) {
  TestObjRes pending("Worlds\\Later.objres", MakeObjRes(MakeObjectDb(1), CrateList(), 3), false);
  const size_t before = ServerWorldCount();
  CWorld* world = nullptr;
  EXPECT_EQ(Engine().CreateWorld(pending.Hash(), 0, RigidTransform{}, &world), 1);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(ServerWorldCount(), before);

  GetObjectMgrRegistry().Update();
  ASSERT_TRUE(pending.Get()->IsPublished());
  EXPECT_EQ(FindUniqueObjectByName(server_->GetObjectMgr(), "crate_a", kNameTableOwn), nullptr);
  {
    CServerSideScope scope;
    server_->GetObjectMgr()->Update();
  }
  EXPECT_EQ(ServerWorldCount(), before);
}

}  // namespace
}  // namespace qv::test
