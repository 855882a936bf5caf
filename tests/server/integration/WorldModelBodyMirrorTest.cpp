// One process, the loopback driver, the engine's own path: world models of a world whose collision
// data holds a static mesh floor and a crate. The server steps its simulation in its frames, the
// crate falls onto the floor and comes to rest; the server replicates the world models and their
// bodies, and the client's mirror bodies take what the records carry. Time is the test's: every
// frame advances a fake clock by 20 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/net/message/Message.h"
#include "engine/net/replication/client/ReplicationClient.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/contact/AabbPhantom.h"
#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/contact/Phantom.h"
#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/server/integration/MirrorCheck.h"
#include "tests/world/support/WorldPhysicsFixture.h"
#include "tools/physics/ShapeStreamWriter.h"
#include "tools/worldgeo/WorldPhysicsWriter.h"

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

// Two triangles at y = 0, 20 units (kit) on a side.
std::vector<uint8_t> FloorMesh() {
  tools::MeshShapeDesc mesh;
  mesh.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  mesh.indices = {0, 2, 1, 0, 3, 2};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return writer.Take();
}

std::vector<uint8_t> CrateBox() { return tools::BoxShape({kCrateHalf, kCrateHalf, kCrateHalf}, 1.0f); }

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
        resource_(kWorldName, MakeObjRes({}, {})) {
    tools::WorldPhysicsDesc desc;
    desc.models.push_back(
        {"", kCollisionElementStatic, tools::BoxPolygons({-1000, -1, -1000}, {1000, 1, 1000}), FloorMesh(), {}, tools::BspSplitChoice::kFirst, {}});
    desc.models.push_back({"", 0, tools::BoxPolygons({-kCrateHalf, -kCrateHalf, -kCrateHalf}, {kCrateHalf, kCrateHalf, kCrateHalf}),
                           CrateBox(), {}, tools::BspSplitChoice::kFirst, {}});
    data_ = LoadWorldPhysics(desc, resource_.Hash());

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
  WorldPhysicsPtr data_;
  CWorld* serverWorld_ = nullptr;
  TInterfaceHolder<IEnginePhysics> serverPhysics_{kEnginePhysicsServerName};
};

TEST_F(WorldModelBodyMirrorTest, CrateRestsOnTheFloorAndTheMirrorBodiesFollow) {
  ASSERT_NE(serverWorld_, nullptr);
  ASSERT_EQ(serverWorld_->GetCollisionData(), data_.get());
  CWorldModel* floor = Spawn("floor", 0, {}, 0x1 | kEngineFlagCollides);
  CWorldModel* crate =
      Spawn("crate", 1, {250, kDropHeight, -250}, 0x1 | kEngineFlagCollides | kEngineFlagServerPhysics);
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->GetBody(), nullptr);
  EXPECT_EQ(server_->GetPhysicsSimulation()->GetWorldBody(), floor->GetBody());
  EXPECT_FALSE(crate->GetBody()->IsKeyframed());
  EXPECT_GE(crate->GetBody()->GetReplicationHandle(), 0);

  // The crate bounces and sinks in a little on landing and takes about 2 s to come to rest; the
  // mirror, a few frames behind, matches it only once it stands still.
  Pump(150);  // 3 s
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


// A batch written section by section, as a hostile server might shape it.
class HostileBatch {
 public:
  CMessageWriter& Begin(ReplSection section) {
    while (section_ < static_cast<uint32_t>(section)) {
      WriteSectionEnd(writer_);
      ++section_;
    }
    WriteRecordMarker(writer_);
    return writer_;
  }
  CMessageReader Finish() {
    while (section_ < kReplSectionCount) {
      WriteSectionEnd(writer_);
      ++section_;
    }
    return CMessageReader(writer_);
  }

 private:
  CMessageWriter writer_;
  uint32_t section_ = 0;
};

void WriteRawBodyTransform(CMessageWriter& writer, const float (&values)[7]) {
  writer.WriteBits(0, 1);  // no properties
  writer.WriteBits(1, 1);  // a transform
  for (float value : values) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writer.WriteBits(bits, 32);
  }
}

// A hostile server's body records against the client's real mirror of a world model: owners that
// are missing, of the wrong kind or the body itself, handles reused across kinds, records after a
// removal, poisoned transforms and records cut short. Each batch is read or refused cleanly; the
// mirror never keeps a body it does not account for, and the client's simulation steps on.
TEST_F(WorldModelBodyMirrorTest, HostileBodyRecordsFailOrAreIgnoredCleanly) {
  CWorldModel* crate = Spawn("crate", 1, {0, kDropHeight, 0}, 0x1 | kEngineFlagCollides);
  ASSERT_NE(crate, nullptr);
  Pump(3);
  CWorldModel* mirror = Mirror(crate);
  ASSERT_NE(mirror, nullptr);
  ASSERT_NE(mirror->GetBody(), nullptr);
  CObjectReplClient& client = replication_.GetMirror();
  const auto ownerHandle = static_cast<uint32_t>(crate->stateHandle);
  const uint16_t ownerSerial = client.GetHandleEntry(ownerHandle)->serial;
  CPhysicsSimulation* simulation = client_->GetPhysicsSimulation();
  ASSERT_NE(simulation, nullptr);
  // Handles far from the server's own.
  constexpr uint32_t kBody = 900;
  constexpr uint32_t kOther = 901;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto creation = [&](HostileBatch& batch, uint32_t handle, ReplObjectRef owner, const float (&t)[7]) {
    CMessageWriter& w = batch.Begin(ReplSection::kCreations);
    EncodeCreationHead(w, CreationHead{handle, kReplHandleKindRigidBody, 77});
    RigidBodyCreationRecord record;
    record.owner = owner;
    EncodeRigidBodyCreation(w, record);
    WriteRawBodyTransform(w, t);
  };
  auto objectCreation = [&](HostileBatch& batch, uint32_t handle) {
    CMessageWriter& w = batch.Begin(ReplSection::kCreations);
    EncodeCreationHead(w, CreationHead{handle, kReplHandleKindObject, 78});
    ObjectCreationRecord record;
    record.objectKind = kObjectKindPlain;
    record.objectId = 0xFFFF;
    record.worldId = mirror->GetWorld()->GetWorldId();
    record.explicitName = true;
    record.name[0] = 'x';
    EncodeObjectCreation(w, record);
    ReplObjectUpdate initial;
    initial.flags = kReplInitial | kReplInitialPosition;
    EncodeObjectUpdate(w, ObjectUpdateEncodeContext{kObjectKindPlain, 0, false}, initial);
  };
  auto update = [&](HostileBatch& batch, uint32_t handle, const float (&t)[7]) {
    CMessageWriter& w = batch.Begin(ReplSection::kUpdates);
    EncodeUpdateHead(w, handle);
    WriteRawBodyTransform(w, t);
  };
  auto removal = [&](HostileBatch& batch, uint32_t handle) {
    EncodeObjectRemoval(batch.Begin(ReplSection::kObjectRemovals), handle);
  };
  const ReplObjectRef crateRef{kReplObjectRefHandle, ownerHandle, ownerSerial};
  const float good[7] = {10, kDropHeight, 20, 0, 0, 0, 1};
  using Write = std::function<void(HostileBatch&)>;
  struct Case {
    const char* what;
    Write first;       // read, and expected to be read
    Write second;      // then this one, when there is one
    bool cut;          // the last batch loses its last 100 bits
    bool read;         // what the last batch reads
    bool bodyHeld;     // the crate's body is held by the kBody entry afterwards
  };
  const Write none;
  const Case cases[] = {
      {"a body of the crate", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); }, none, false, true, true},
      {"an owner of the wrong serial",
       [&](HostileBatch& b) { creation(b, kBody, {kReplObjectRefHandle, ownerHandle, uint16_t(ownerSerial + 1)}, good); },
       none, false, true, false},
      {"an owner that is a free handle",
       [&](HostileBatch& b) { creation(b, kBody, {kReplObjectRefHandle, 5000, 1}, good); }, none, false, true, false},
      {"an owner that is the body itself",
       [&](HostileBatch& b) { creation(b, kBody, {kReplObjectRefHandle, kBody, 77}, good); }, none, false, true, false},
      {"an owner that is another body",
       [&](HostileBatch& b) {
         creation(b, kOther, crateRef, good);
         creation(b, kBody, {kReplObjectRefHandle, kOther, 77}, good);
       },
       none, false, true, false},
      {"a non-finite position", [&](HostileBatch& b) { creation(b, kBody, crateRef, {nan, 0, 0, 0, 0, 0, 1}); }, none,
       false, false, false},
      {"an infinite rotation", [&](HostileBatch& b) { creation(b, kBody, crateRef, {0, 0, 0, inf, 0, 0, 1}); }, none,
       false, false, false},
      {"a huge position", [&](HostileBatch& b) { creation(b, kBody, crateRef, {3e38f, 0, 0, 0, 0, 0, 1}); }, none,
       false, false, false},
      {"a zero rotation", [&](HostileBatch& b) { creation(b, kBody, crateRef, {0, 0, 0, 0, 0, 0, 0}); }, none, false,
       false, false},
      {"a creation cut short", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); }, none, true, false, false},
      {"a poisoned update", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); },
       [&](HostileBatch& b) { update(b, kBody, {0, nan, 0, 0, 0, 0, 1}); }, false, false, true},
      {"an update cut short", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); },
       [&](HostileBatch& b) { update(b, kBody, good); }, true, false, true},
      {"an update after the removal", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); },
       [&](HostileBatch& b) {
         removal(b, kBody);
         update(b, kBody, good);
       },
       false, false, false},
      {"the body handle taken by an object", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); },
       [&](HostileBatch& b) { objectCreation(b, kBody); }, false, true, false},
      {"an object handle taken by a body", [&](HostileBatch& b) { objectCreation(b, kBody); },
       [&](HostileBatch& b) { creation(b, kBody, crateRef, good); }, false, true, true},
      {"the owner removed while its body is held", [&](HostileBatch& b) { creation(b, kBody, crateRef, good); },
       [&](HostileBatch& b) {
         removal(b, ownerHandle);
         update(b, kBody, good);
       },
       false, true, true},
  };
  const uint32_t baseCount = mirror->GetBody()->RefCount();
  CPhysicsRigidBody* crateBody = mirror->GetBody();
  crateBody->AddRef();  // the last case removes the crate's mirror
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const Write*> writes{&c.first};
    if (c.second) writes.push_back(&c.second);
    bool read = true;
    for (const Write* write : writes) {
      HostileBatch batch;
      (*write)(batch);
      CMessageReader whole = batch.Finish();
      CMessageReader reader = whole;
      if (c.cut && write == writes.back()) {
        CMessageWriter cut;
        const uint32_t keep = whole.GetBitsLeft() - 100;
        for (uint32_t i = 0; i < keep; ++i) cut.WriteBits(whole.ReadBits(1), 1);
        reader = CMessageReader(cut);
      }
      read = client.ReadServerBatch(reader);
      if (write != writes.back()) {
        ASSERT_TRUE(read) << client.GetLastError();
      }
    }
    EXPECT_EQ(read, c.read) << client.GetLastError();
    const CObjectReplClient::HandleEntry* entry = client.GetHandleEntry(kBody);
    EXPECT_EQ(entry != nullptr && entry->body == crateBody, c.bodyHeld);
    for (int i = 0; i < 5; ++i) simulation->Step(kFrameMs / 1000.0f, 1.0f / 60.0f, 4);
    RigidTransform placed;
    crateBody->GetTransform(placed);
    EXPECT_TRUE(std::isfinite(placed.position.x) && std::isfinite(placed.position.y) &&
                std::isfinite(placed.rotation.w));
    // What the case left goes, as a server's removals would take it.
    for (uint32_t handle : {kBody, kOther}) {
      const CObjectReplClient::HandleEntry* left = client.GetHandleEntry(handle);
      if (left == nullptr || left->kind == kReplEntryFree) continue;
      HostileBatch gone;
      removal(gone, handle);
      CMessageReader goneReader = gone.Finish();
      EXPECT_TRUE(client.ReadServerBatch(goneReader)) << client.GetLastError();
    }
    if (Mirror(crate) != nullptr) {
      EXPECT_EQ(crateBody->RefCount(), baseCount + 1);
    }
  }
  EXPECT_EQ(Mirror(crate), nullptr);
  EXPECT_EQ(crateBody->GetOwner(), nullptr);
  crateBody->Release();
}

// A careless game steps the server's world with an absurd time, or flings a body: the body's
// transform leaves the range of a float. Its world model keeps its last finite placement, so the
// server never replicates a position no client accepts (each would drop the connection, and every
// client joining later would fail at the object's creation).
TEST_F(WorldModelBodyMirrorTest, BodyFlungOutOfRangeLeavesItsModelPlaced) {
  struct Case {
    const char* what;
    float seconds;
    Vec3 velocity;
  };
  const Case cases[] = {
      {"an absurd step", 1e30f, {0, 0, 0}},
      {"a body flung at the largest float", 1.0f / 60.0f, {3e38f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWorldModel* crate = Spawn(c.what, 1, {250, kDropHeight, -250}, 0x1 | kEngineFlagCollides | kEngineFlagServerPhysics);
    ASSERT_NE(crate, nullptr);
    Pump(3);
    {
      CServerSideScope scope;
      crate->GetBody()->SetLinearVelocity(c.velocity);
      server_->GetPhysicsSimulation()->Step(c.seconds, 1.0f / 60.0f, 4);
    }
    const Vec3 at = crate->GetPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    Pump(3);
    CWorldModel* mirror = Mirror(crate);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->GetPosition(), crate->GetPosition());
  }
}

// The game holds physics past the worlds they were made in: the server's body of a world model
// while the server unloads its world, and on the client the mirror's body, a contact listener on
// it and a phantom event's member while the client leaves the world and its simulation goes. What
// is held stays usable (operations that need a world do nothing) and is released cleanly later.
TEST_F(WorldModelBodyMirrorTest, PhysicsHeldByTheGameOutlivesTheWorlds) {
  CWorldModel* crate = Spawn("crate", 1, {250, kDropHeight, -250}, 0x1 | kEngineFlagCollides);
  ASSERT_NE(crate, nullptr);
  Pump(3);
  CWorldModel* mirror = Mirror(crate);
  ASSERT_NE(mirror, nullptr);
  CPhysicsRigidBody* clientBody = mirror->GetBody();
  CPhysicsRigidBody* serverBody = crate->GetBody();
  ASSERT_NE(clientBody, nullptr);
  ASSERT_NE(serverBody, nullptr);
  clientBody->AddRef();
  serverBody->AddRef();
  auto noContact = +[](CPhysicsMember* const*, CPhysicsMember* const*, const Vec3*, const Vec3*, float, uint8_t,
                       uint8_t, uint8_t*, uint32_t) {};
  CPhysicsContactListener* listener = nullptr;
  clientBody->CreateContactListener(&listener, reinterpret_cast<void*>(noContact), 5);
  ASSERT_NE(listener, nullptr);
  // A phantom whose callback keeps the member it heard of, as a game's trigger might.
  static CPhysicsMember* heard = nullptr;
  heard = nullptr;
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(*client_->GetPhysicsSimulation(),
                                                             {250, kDropHeight, -250}, {100, 100, 100}, 0, 0);
  phantom->SetEntityEnteredCallback(
      +[](CPhysicsMember* member, uint32_t) {
        if (heard == nullptr) {
          heard = member;
          member->AddRef();
        }
      },
      1);
  clientBody->SetCollideWithKeyframed(true);  // a keyframed body meets the phantom only so
  phantom->SetInWorld(true);
  client_->GetPhysicsSimulation()->Step(kFrameMs / 1000.0f, 1.0f / 60.0f, 4);
  ASSERT_EQ(heard, static_cast<CPhysicsMember*>(clientBody));

  {
    CServerSideScope scope;
    ASSERT_EQ(server_->UnloadWorld(), 0);
  }
  Pump(5);  // the server's signal takes the client out of its world
  EXPECT_EQ(server_->GetPhysicsSimulation(), nullptr);
  EXPECT_EQ(client_->GetPhysicsSimulation(), nullptr);
  EXPECT_EQ(Mirror(crate), nullptr);

  auto exercise = [](CPhysicsRigidBody& body) {
    RigidTransform at;
    body.GetTransform(at);
    body.SetKeyframed(false);
    body.SetLinearVelocity({1, 2, 3});
    body.MoveTo(at, 0.5f);
    Vec3 hit;
    EXPECT_FALSE(body.LinearCastPoint({0, 0, 0}, hit));
    body.RemoveFromWorld();
    body.AddToWorld();
    EXPECT_FALSE(body.IsInWorld());
    body.SetLayer(3);
    CPhysicsContactListener* late = nullptr;
    body.CreateContactListener(&late, reinterpret_cast<void*>(+[](CPhysicsMember* const*, CPhysicsMember* const*,
                                                                 const Vec3*, const Vec3*, float, uint8_t, uint8_t,
                                                                 uint8_t*, uint32_t) {}),
                               5);
    EXPECT_EQ(late, nullptr);
  };
  {
    CServerSideScope scope;
    exercise(*serverBody);
    serverBody->Release();
  }
  CClientSideScope scope;
  exercise(*clientBody);
  phantom->SetPlacement({0, 0, 0});
  phantom->SetInWorld(true);
  EXPECT_FALSE(phantom->IsInWorld());
  phantom->Release();
  listener->Release();
  heard->Release();
  EXPECT_EQ(clientBody->RefCount(), 1u);
  clientBody->Release();
}

// A game's trigger removes the client's own falling world model the moment it enters: the removal
// comes from the phantom's event after the step, while the model's body moved in that same step.
// The removed model must not be told it moved.
TEST_F(WorldModelBodyMirrorTest, ModelRemovedByATriggerInTheStepItMovedIsNotToldOfTheMove) {
  CWorldModel* crate = Spawn("crate", 1, {0, kDropHeight, 0}, 0x1 | kEngineFlagCollides);
  ASSERT_NE(crate, nullptr);
  Pump(3);
  CWorldModel* mirror = Mirror(crate);
  ASSERT_NE(mirror, nullptr);

  ObjectCreateParams params;
  std::snprintf(params.name, sizeof(params.name), "%s", "falling");
  params.kind = kObjectKindWorldModel;
  params.world = mirror->GetWorld();
  params.collisionElement = 1;
  params.position = {0, kDropHeight, 1000};
  params.engineFlags = 0x1 | kEngineFlagCollides | kEngineFlagClientPhysics;
  CEngineObject* object = nullptr;
  CClientSideScope scope;
  ASSERT_EQ(world_.CreateObject(nullptr, nullptr, params, &object), 0);
  auto* falling = static_cast<CWorldModel*>(object);
  ASSERT_NE(falling->GetBody(), nullptr);
  falling->GetBody()->SetLayer(kGameLayer);

  struct Trigger {
    CClientWorld* world;
    CEngineObject* target;
    bool fired;
  };
  static Trigger trigger;
  trigger = {&world_, falling, false};
  CPhysicsAabbPhantom* phantom = CPhysicsAabbPhantom::Create(*client_->GetPhysicsSimulation(),
                                                             {0, kDropHeight - 200, 1000}, {200, 50, 200}, 0, 0);
  phantom->SetEntityEnteredCallback(
      +[](CPhysicsMember* member, uint32_t) {
        if (trigger.fired || member->GetOwner() != trigger.target) return;
        trigger.fired = true;
        trigger.world->RequestRemoveObject(trigger.target);
      },
      1);
  phantom->SetInWorld(true);
  for (int i = 0; i < 100 && !trigger.fired; ++i) {
    client_->GetPhysicsSimulation()->Step(kFrameMs / 1000.0f, 1.0f / 60.0f, 4);
  }
  EXPECT_TRUE(trigger.fired);
  client_->GetPhysicsSimulation()->Step(kFrameMs / 1000.0f, 1.0f / 60.0f, 4);
  phantom->Release();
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
