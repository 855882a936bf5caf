// The sample game's physics scene on a real server, through the engine physics interface the game
// module sees: a massless mesh ground read as a shape stream, and boxes, spheres, capsules and a
// list shape dropped onto it, each owned by a game object that takes its body's placement when
// told the body moved. The game time is a fake clock, 16 ms a frame. After five seconds every
// body sleeps at its resting height, its object stands where the body does, and the in-process
// client mirrors the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/enginephysics/EnginePhysics.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/server/integration/MirrorCheck.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::test {
namespace {

// Drives a set of dropped rigid bodies against fake time and checks the game objects that follow
// them. Drop creates an object, makes a body with that object as owner, and records the pair in a
// map at file scope. Pump advances the clock and runs client frames; when an object is told of a
// move, it looks its body up in that map and copies the body's transform into the engine. The test
// compares the two sides once the time is up. The world must be loaded, run and connected to
// before anything is dropped, which the fixture's constructor sees to.
uint32_t g_nowMs = 0;
uint32_t NowMs() { return g_nowMs; }
double NowSeconds() { return g_nowMs / 1000.0; }
// Leaves the clock alone, so time advances by Pump's steps and a wait inside a frame cannot add to
// it.
void SleepNothing(uint32_t) {}

// Each tumbler's body, by its object.
std::map<CEngineObject*, IPhysicsRigidBody*> g_bodies;

class Tumbler final : public GameInstanceBase {
 public:
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {
    const auto found = g_bodies.find(object);
    // An object exists before Drop has recorded its body, and the fixture's destructor empties the
    // map, so a missing entry is a normal case and the object keeps its placement.
    if (found == g_bodies.end()) return;
    RigidTransform placement;
    found->second->GetTransform(placement);
    TInterfaceHolder<IEngineServer> engine(kEngineServerInterfaceName);
    engine.GetInterface()->SetObjectPosition(object, placement.position);
    engine.GetInterface()->SetObjectRotation(object, placement.rotation);
  }
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
};

// Builds the instance in storage the caller provides, which is why the descriptor states
// sizeof(Tumbler). Destruct correspondingly runs the destructor without freeing the memory.
void Construct(IGameInstance* instance) { new (instance) Tumbler(); }
void Destruct(IGameInstance* instance) { static_cast<Tumbler*>(instance)->~Tumbler(); }

// GetObjectClasses hands out this descriptor's address, so it has static lifetime. Its name must
// match the string Drop passes to FindClass.
const GameObjectClassDescriptor kTumbler = [] {
  GameObjectClassDescriptor descriptor;
  descriptor.name = "Tumbler";
  descriptor.construct = &Construct;
  descriptor.destruct = &Destruct;
  descriptor.instanceSize = sizeof(Tumbler);
  return descriptor;
}();

class TumblerShell final : public AdmittingServerShell {
 public:
  void GetObjectClasses(const GameObjectClassDescriptor** classes, uint32_t* count) override {
    if (classes != nullptr) *classes = &kTumbler;
    if (count != nullptr) *count = 1;
  }
};

std::vector<uint8_t> GroundStream() {
  tools::MeshShapeDesc mesh;
  const float h = 12.0f;  // kit units: 24 m a side
  mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}};
  // Both triangles are wound so that their right-hand normal points up: for 0, 2, 1 the edges +z
  // and +x give +y. They share the diagonal between vertices 1 and 2.
  mesh.indices = {0, 2, 1, 1, 2, 3};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return writer.Take();
}

class ServerPhysicsSceneTest : public MirrorFixture<TumblerShell> {
 protected:
  // Uses EXPECT because gtest's fatal assertions cannot be used directly in a constructor. The
  // four frames at the end give the connection 64 ms before the test body starts.
  ServerPhysicsSceneTest() : MirrorFixture(ClientClock{&NowMs, &NowSeconds, &SleepNothing}) {
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    server_ = client_->GetLocalServer();
    EXPECT_EQ(server_->LoadWorld("worlds\\physics.wld", g_nowMs), 0);
    EXPECT_EQ(server_->RunWorld(), 0);
    EXPECT_TRUE(client_->ConnectToLocalServer());
    Pump(4);
  }
  // Gives back the references the fixture holds, bodies of the tumblers before shapes. The map
  // outlives the fixture, so it is cleared to leave no released bodies behind for later lookups.
  ~ServerPhysicsSceneTest() override {
    for (auto& [object, body] : g_bodies) body->Release();
    g_bodies.clear();
    for (IPhysicsShape* shape : shapes_) shape->Release();
    if (ground_ != nullptr) ground_->Release();
  }

  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      g_nowMs += 16;
      ASSERT_EQ(client_->Frame(), 0);
      ASSERT_FALSE(client_->IsResetPending()) << replication_.GetMirror().GetLastError();
    }
  }

  // Takes over the caller's reference and releases it in the destructor. A null shape is reported
  // but not stored, so the destructor can release each entry unchecked.
  IPhysicsShape* Keep(IPhysicsShape* shape) {
    EXPECT_NE(shape, nullptr);
    if (shape != nullptr) shapes_.push_back(shape);
    return shape;
  }

  // A tumbler of the shape, dropped from the position with the turn.
  void Drop(IPhysicsShape* shape, const Vec3& position, const Quaternion& rotation, float restHeight) {
    IEngineServer& engine = *engine_.GetInterface();
    ObjectCreateParams params;
    params.objectClass = engine.FindClass("Tumbler");
    params.position = position;
    params.rotation = rotation;
    // The number is the object's index in live_, so the trace of a failed check, such as
    // tumbler_5, also identifies its entry in restHeights_.
    std::snprintf(params.name, sizeof params.name, "tumbler_%zu", live_.size());
    CEngineObject* object = engine.CreateGameObject(&params);
    ASSERT_NE(object, nullptr);
    IPhysicsRigidBody* body = nullptr;
    // The last argument makes the object the body's owner, linking the body to the Tumbler that
    // follows it. The ground passes null there.
    physics_->CreateRigidBody(&body, shape, RigidTransform(position, rotation), false, 2, 0, 0.6f, 0.2f, object);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetOwner(), object);
    g_bodies[object] = body;
    live_.push_back(object);
    restHeights_.push_back(restHeight);
  }

  TInterfaceHolder<IEngineServer> engine_{kEngineServerInterfaceName};
  TInterfaceHolder<IEnginePhysics> physics_{kEnginePhysicsServerName};
  std::vector<IPhysicsShape*> shapes_;
  IPhysicsRigidBody* ground_ = nullptr;
  // Runs parallel to live_: Drop appends to both together, and the final checks use one index for
  // the two.
  std::vector<float> restHeights_;
};

TEST_F(ServerPhysicsSceneTest, DroppedBodiesComeToRestAndSleepAndTheirObjectsFollowThem) {
  ASSERT_TRUE(physics_);
  ASSERT_NE(physics_->GetSimulation(), nullptr);
  EXPECT_EQ(physics_->GetSimulation(), server_->GetPhysicsSimulation());

  const std::vector<uint8_t> ground = GroundStream();
  StreamInPtr stream(CreateMemoryStreamIn(ground.data(), static_cast<uint32_t>(ground.size())));
  IPhysicsShape* groundShape = nullptr;
  physics_->CreateShapeFromStream(&groundShape, stream.get());
  ASSERT_NE(Keep(groundShape), nullptr);
  physics_->CreateRigidBody(&ground_, groundShape, RigidTransform{}, false, 2, 0, 0.6f, 0.2f, nullptr);
  ASSERT_NE(ground_, nullptr);

  IPhysicsShape* out = nullptr;
  physics_->CreateBoxShape(&out, Vec3{20, 20, 20}, 10.0f, 0.0f, 0.0f);
  IPhysicsShape* box = Keep(out);
  physics_->CreateSphereShape(&out, 18.0f, 8.0f, 0.0f);
  IPhysicsShape* sphere = Keep(out);
  physics_->CreateCapsuleShape(&out, Vec3{0, -18, 0}, Vec3{0, 18, 0}, 12.0f, 6.0f, 0.0f);
  IPhysicsShape* capsule = Keep(out);
  physics_->CreateSphereShape(&out, 14.0f, 5.0f, 0.0f);
  IPhysicsShape* ball = Keep(out);
  // Both ends reuse the same ball, moved 30 units either way along x. With a radius of 14 the
  // dumbbell spans -44 to 44 and rests level at height 14.
  physics_->CreateTransformShape(&out, RigidTransform(Vec3{-30, 0, 0}, Quaternion{}), ball);
  IPhysicsShape* left = Keep(out);
  physics_->CreateTransformShape(&out, RigidTransform(Vec3{30, 0, 0}, Quaternion{}), ball);
  IPhysicsShape* right = Keep(out);
  IPhysicsShape* ends[] = {left, right};
  physics_->CreateListShape(&out, 2, ends);
  IPhysicsShape* dumbbell = Keep(out);
  ASSERT_TRUE(box && sphere && capsule && dumbbell);

  const float half = std::sqrt(0.5f);
  const Quaternion level{};
  // A quarter turn about z, which lays the capsule's y axis along x. It then rests at its radius,
  // 12, whereas standing on an end it would be at 18 + 12 = 30.
  const Quaternion lying{0, 0, half, half};
  // A turn of 0.4 radians about the unit axis (0.6, 0, 0.8), so the box does not start flat. All
  // its half extents are 20, so the resting height is the same on any face.
  const Quaternion tilted{0.6f * std::sin(0.2f), 0, 0.8f * std::sin(0.2f), std::cos(0.2f)};
  // Columns stand at x = -240, -80 and 80 and rows 160 apart in z, wide enough that even the
  // 88-unit dumbbells start clear of each other. Heights of 60, 80 and 100 stagger the landings.
  for (int i = 0; i < 3; ++i) {
    const float x = -240.0f + 160.0f * static_cast<float>(i);
    const float y = 60.0f + 20.0f * static_cast<float>(i);
    Drop(box, Vec3{x, y, -240}, tilted, 20.0f);
    Drop(sphere, Vec3{x, y, -80}, level, 18.0f);
    Drop(capsule, Vec3{x, y, 80}, lying, 12.0f);
    Drop(dumbbell, Vec3{x, y, 240}, level, 14.0f);
  }

  // Integer division gives 312 frames, or 4992 ms of game time.
  Pump(5000 / 16);

  for (size_t i = 0; i < live_.size(); ++i) {
    CEngineObject* object = live_[i];
    SCOPED_TRACE(object->name);
    IPhysicsRigidBody* body = g_bodies[object];
    EXPECT_FALSE(body->IsActive());
    RigidTransform placement;
    body->GetTransform(placement);
    EXPECT_NEAR(placement.position.y, restHeights_[i], 1.0f);
    // Compared exactly, unlike the height, because the object's position was copied from this same
    // body transform; a difference means the last move did not reach the object.
    EXPECT_EQ(object->GetPosition(), placement.position);
  }
  ExpectMirrorEqualsServer();
}

}  // namespace
}  // namespace qv::test
