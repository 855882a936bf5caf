// One process, the loopback driver, the engine's own path: world models of a world whose collision
// data holds a static mesh floor and a crate. The server steps its simulation in its frames, the
// crate falls onto the floor and comes to rest; the server replicates the world models and their
// bodies, and the client's mirror bodies take what the records carry. Time is the test's: every
// frame advances a fake clock by 20 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/physics/contact/Phantom.h"
#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/system/PhysicsSystem.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/server/integration/MirrorCheck.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test {
namespace {

constexpr const char* kWorldName = "Worlds\\Drop.objres";
constexpr uint32_t kFrameMs = 20;
constexpr float kCrateHalf = 50.0f;
constexpr float kDropHeight = 300.0f;
// The game puts world models on a layer that collides (the bodies start on the no-collision one).
constexpr uint32_t kGameLayer = 2;
// Bullet keeps bodies apart by its collision margins: 0.04 kit units per shape at most.
constexpr float kRestTolerance = 2 * 4.0f;

uint32_t g_nowMs = 1000;
uint32_t NowMs() { return g_nowMs; }
double NowSeconds() { return g_nowMs / 1000.0; }
void Sleep(uint32_t ms) { g_nowMs += ms; }

ShapeRef ShapeOf(const tools::ShapeStreamWriter& writer) {
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ShapeRef(CreateShapeFromStream(*stream));
}

// Two triangles at y = 0, 20 units (kit) on a side.
ShapeRef FloorMesh() {
  tools::MeshShapeDesc mesh;
  mesh.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  mesh.indices = {0, 2, 1, 0, 3, 2};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return ShapeOf(writer);
}

ShapeRef CrateBox() {
  tools::ShapeStreamWriter writer;
  writer.Box(1.0f, 0.0f, 0.0f, {kCrateHalf, kCrateHalf, kCrateHalf});
  return ShapeOf(writer);
}

std::vector<uint32_t> UpdateBits(const CPhysicsRigidBody& body, uint32_t mask) {
  CMessageWriter writer;
  body.WriteUpdate(mask, writer);
  CMessageReader reader(writer);
  std::vector<uint32_t> bits;
  while (reader.GetBitsLeft() > 0) bits.push_back(reader.ReadBits(1));
  return bits;
}

class WorldModelBodyMirrorTest : public MirrorFixture<AdmittingServerShell> {
 protected:
  WorldModelBodyMirrorTest()
      : MirrorFixture(ClientClock{&NowMs, &NowSeconds, &Sleep}),
        resource_(kWorldName, MakeObjRes({}, {})),
        data_(resource_.Hash()) {
    floorShape_ = FloorMesh();
    crateShape_ = CrateBox();
    data_.AddElement({kCollisionElementStatic, {1000, 1, 1000}, {}}, floorShape_.get(), RigidTransform());
    data_.AddElement({0, {kCrateHalf, kCrateHalf, kCrateHalf}, {}}, crateShape_.get(), RigidTransform());
    AddWorldPhysicsData(&data_);
    // What the client's initialisation does with the real physics layer.
    EXPECT_TRUE(CPhysicsSystem::Get().Init());

    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\drop.wld", 0), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump(3);
    CServerSideScope scope;
    serverWorld_ = server_->GetObjectMgr()->CreateWorld(resource_.Hash(), 2);
    if (serverWorld_ != nullptr) server_->GetRuntime().AttachWorld(serverWorld_);
  }
  // Both sides' worlds hold the resource and its collision data: they go first.
  ~WorldModelBodyMirrorTest() override {
    {
      CServerSideScope scope;
      for (CEngineObject* object : live_) server_->RemoveObject(object);
      live_.clear();
      if (serverWorld_ != nullptr) server_->GetObjectMgr()->ReleaseWorld(serverWorld_);
      server_->GetObjectMgr()->Update();
    }
    TerminateClient();
  }

  CWorldModel* Spawn(const char* name, uint16_t element, const Vec3& position, uint32_t flags) {
    ObjectCreateParams params;
    std::snprintf(params.name, sizeof(params.name), "%s", name);
    params.kind = kObjectKindWorldModel;
    params.world = serverWorld_;
    params.collisionElement = element;
    params.position = position;
    params.engineFlags = flags;
    CEngineObject* object = nullptr;
    CServerSideScope scope;
    if (!server_->CreateObject(nullptr, nullptr, params, 0, &object)) return nullptr;
    live_.push_back(object);
    // As the game does it: through the server's physics interface.
    EXPECT_EQ(serverPhysics_->SetObjectCollisionLayer(object, kGameLayer), kPhysicsOk);
    return static_cast<CWorldModel*>(object);
  }

  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      g_nowMs += kFrameMs;
      ASSERT_EQ(client_->Frame(), 0);
      ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
    }
  }

  CWorldModel* Mirror(const CEngineObject* serverObject) {
    return static_cast<CWorldModel*>(world_.FindObjectById(serverObject->objectId));
  }

  ObjResTypesRegistered types_;
  TestObjRes resource_;
  ShapeRef floorShape_;
  ShapeRef crateShape_;
  CWorldPhysicsData data_;
  CWorld* serverWorld_ = nullptr;
  TInterfaceHolder<IEnginePhysics> serverPhysics_{kEnginePhysicsServerName};
};

TEST_F(WorldModelBodyMirrorTest, CrateRestsOnTheFloorAndTheMirrorBodiesFollow) {
  ASSERT_NE(serverWorld_, nullptr);
  ASSERT_EQ(serverWorld_->GetCollisionData(), &data_);
  CWorldModel* floor = Spawn("floor", 0, {}, 0x1 | kEngineFlagCollides);
  CWorldModel* crate =
      Spawn("crate", 1, {250, kDropHeight, -250}, 0x1 | kEngineFlagCollides | kEngineFlagServerPhysics);
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->GetBody(), nullptr);
  EXPECT_EQ(server_->GetPhysicsSimulation()->GetWorldBody(), floor->GetBody());
  EXPECT_FALSE(crate->GetBody()->IsKeyframed());
  EXPECT_GE(crate->GetBody()->GetReplicationHandle(), 0);

  Pump(100);  // 2 s
  RigidTransform rest;
  crate->GetBody()->GetTransform(rest);
  // Resting flat on a face (it may have bounced and turned about y on the way).
  EXPECT_NEAR(rest.position.y, kCrateHalf, kRestTolerance);
  EXPECT_NEAR(rest.rotation.x, 0.0f, 0.01f);
  EXPECT_NEAR(rest.rotation.z, 0.0f, 0.01f);
  // At rest: what is left is the solver's jitter of a few units per second, far below the speed
  // under which a body may fall asleep (80 units per second).
  Vec3 velocity;
  crate->GetBody()->GetLinearVelocity(velocity);
  EXPECT_LT(velocity.LengthSquared(), 25.0f);
  EXPECT_NEAR(crate->GetPosition().y, rest.position.y, 0.1f) << "the physics-driven model follows its body";

  // Static geometry never moves, so it never reaches the replication: only the crate is mirrored.
  EXPECT_EQ(Mirror(floor), nullptr);
  CWorldModel* crateMirror = Mirror(crate);
  ASSERT_NE(crateMirror, nullptr);
  ASSERT_NE(crateMirror->GetBody(), nullptr);
  CPhysicsSimulation* clientSimulation = client_->GetPhysicsSimulation();
  ASSERT_NE(clientSimulation, nullptr);
  EXPECT_TRUE(crateMirror->GetBody()->IsKeyframed()) << "the client does not drive the crate";
  EXPECT_NEAR(crateMirror->GetPosition().y, crate->GetPosition().y, 0.05f);
  // The game steps the client's simulation; the mirror body has been driven to its placement.
  for (int i = 0; i < 10; ++i) clientSimulation->Step(kFrameMs / 1000.0f, 1.0f / 60.0f, 4);
  RigidTransform mirrored;
  crateMirror->GetBody()->GetTransform(mirrored);
  EXPECT_NEAR(mirrored.position.x, rest.position.x, 0.05f);
  EXPECT_NEAR(mirrored.position.y, rest.position.y, 0.05f);
  EXPECT_NEAR(mirrored.position.z, rest.position.z, 0.05f);
  EXPECT_NEAR(std::fabs(mirrored.rotation.y), std::fabs(rest.rotation.y), 1e-3f);

  // Property changes travel as body updates and arrive bit for bit.
  crate->GetBody()->SetFriction(0.25f);
  crate->GetBody()->SetSystemGroup(3);
  crate->GetBody()->SetRestitution(0.7f);
  Pump(2);
  constexpr uint32_t kProperties = kBodyChangeAll & ~kBodyChangeTransform;
  EXPECT_EQ(UpdateBits(*crateMirror->GetBody(), kProperties), UpdateBits(*crate->GetBody(), kProperties));

  // The crate's removal takes its body handle with it; the mirror lets go of the body.
  const auto handle = static_cast<uint32_t>(crate->GetBody()->GetReplicationHandle());
  const CObjectReplClient::HandleEntry* entry = replication_.GetMirror().GetHandleEntry(handle);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, kReplEntryBody);
  EXPECT_EQ(entry->body, crateMirror->GetBody());
  const uint16_t crateId = crate->objectId;
  {
    CServerSideScope scope;
    std::erase(live_, crate);
    EXPECT_EQ(server_->RequestRemoveObject(crate), 0);
  }
  Pump(3);
  EXPECT_EQ(world_.FindObjectById(crateId), nullptr);
  entry = replication_.GetMirror().GetHandleEntry(handle);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, kReplEntryFree);
  EXPECT_EQ(entry->body, nullptr);
}

// A client's own physics-driven world model whose owner handles leaving the world: once it is
// placed outside the world box its body is held keyframed, and it is hidden and stops colliding.
TEST_F(WorldModelBodyMirrorTest, ClientBodyLeavingTheWorldIsHeldAndTheModelHidden) {
  CWorldModel* crate = Spawn("crate", 1, {0, kDropHeight, 0}, 0x1 | kEngineFlagCollides);
  ASSERT_NE(crate, nullptr);
  Pump(3);
  CWorldModel* mirror = Mirror(crate);
  ASSERT_NE(mirror, nullptr);

  ObjectCreateParams params;
  std::snprintf(params.name, sizeof(params.name), "%s", "loose");
  params.kind = kObjectKindWorldModel;
  params.world = mirror->GetWorld();
  params.collisionElement = 1;
  params.position = {0, kDropHeight, 500};
  params.engineFlags = 0x1 | kEngineFlagCollides | kEngineFlagClientPhysics | kEngineFlagOwnerHandlesOutOfWorld;
  CEngineObject* object = nullptr;
  {
    CClientSideScope scope;
    ASSERT_EQ(world_.CreateObject(nullptr, nullptr, params, &object), 0);
  }
  auto* loose = static_cast<CWorldModel*>(object);
  ASSERT_NE(loose->GetBody(), nullptr);
  ASSERT_FALSE(loose->GetBody()->IsKeyframed()) << "the client drives its own model";

  struct Case {
    const char* what;
    Vec3 position;
    bool held;
  };
  const Case cases[] = {
      {"inside the world", {0, 2 * kDropHeight, 500}, false},
      {"below the world box", {0, -2e6f, 500}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CClientSideScope scope;
    world_.SetObjectPosition(loose, c.position, true);
    EXPECT_EQ(loose->GetBody()->IsKeyframed(), c.held);
    EXPECT_EQ((loose->GetEngineFlags() & (0x1 | kEngineFlagCollides)) == 0, c.held);
    EXPECT_EQ(loose->GetBody()->IsCollisionEnabled(), !c.held);
  }
  CClientSideScope scope;
  world_.RemoveObjectNow(loose);
}

void IgnoreContact(CPhysicsMember* const*, CPhysicsMember* const*, const Vec3*, const Vec3*, float, uint8_t, uint8_t,
                   uint8_t*, uint32_t) {}
void IgnorePhantomEvent(CPhysicsMember*, uint32_t) {}

// The client's game module holds a mirror body, a listener on it and a phantom around it when the
// client leaves the world: the simulation goes, everything held stays usable until given back,
// and a world entered again has a simulation of its own that the interface names.
TEST_F(WorldModelBodyMirrorTest, GameModuleHoldsOutlastTheClientsSimulation) {
  TInterfaceHolder<IEnginePhysics> physics(kEnginePhysicsClientName);
  ASSERT_TRUE(physics);
  CWorldModel* crate = Spawn("crate", 1, {0, kDropHeight, 0}, 0x1 | kEngineFlagCollides);
  ASSERT_NE(crate, nullptr);
  Pump(3);
  CWorldModel* mirror = Mirror(crate);
  ASSERT_NE(mirror, nullptr);

  IPhysicsRigidBody* body = nullptr;
  physics->GetWorldModelBody(&body, mirror);
  ASSERT_NE(body, nullptr);
  CPhysicsContactListener* listener = nullptr;
  body->CreateContactListener(&listener, reinterpret_cast<void*>(&IgnoreContact), 1);
  ASSERT_NE(listener, nullptr);
  CPhysicsPhantom* phantom = nullptr;
  physics->CreateAabbPhantom(&phantom, Vec3{0, kDropHeight, 0}, Vec3{200, 200, 200}, 2, 0);
  ASSERT_NE(phantom, nullptr);
  phantom->SetEntityEnteredCallback(&IgnorePhantomEvent, 1);
  phantom->SetInWorld(true);
  EXPECT_EQ(physics->SetContactCallback(&IgnoreContact, 1), kPhysicsOk);
  EXPECT_EQ(physics->Step(kFrameMs / 1000.0f, 1.0f / 60, 2), kPhysicsOk);

  client_->ExitWorld();
  EXPECT_EQ(physics->GetSimulation(), nullptr);
  EXPECT_EQ(physics->Step(kFrameMs / 1000.0f, 1.0f / 60, 2), kPhysicsNoSimulation);
  EXPECT_FALSE(body->IsInWorld());
  body->SetLayer(3);
  body->AddToWorld();
  EXPECT_FALSE(body->IsInWorld());
  Vec3 hit;
  EXPECT_FALSE(body->LinearCastPoint(Vec3{0, -1000, 0}, hit));
  phantom->SetInWorld(true);
  EXPECT_FALSE(phantom->IsInWorld());

  ASSERT_TRUE(client_->EnterWorld("worlds\\drop.wld", 0.0));
  ASSERT_NE(physics->GetSimulation(), nullptr);
  EXPECT_EQ(physics->Step(kFrameMs / 1000.0f, 1.0f / 60, 2), kPhysicsOk);
  EXPECT_FALSE(body->IsInWorld()) << "a body of the old simulation never enters the new one";
  listener->Release();
  phantom->Release();
  body->Release();
  EXPECT_EQ(physics->Step(kFrameMs / 1000.0f, 1.0f / 60, 2), kPhysicsOk);
}

}  // namespace
}  // namespace qv::test
