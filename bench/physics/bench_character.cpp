// The cost of one character update: the engine's own proxy (CPhysicsCharacter::Update) against
// Bullet's btKinematicCharacterController::updateAction, 64 characters on the same geometry.
//
// The scene: a fixed floor; 64 capsules (radius 20, 120 units tall; the proxy's stands along y,
// Bullet's controller gets the same capsule along z, which it turns upright) in an 8 x 8 grid, each walking a
// circle of radius 64 at 200 units per second. Under every third circle lies a 10-unit step that the circle
// crosses, under every third a 15 degree ramp, the rest walk on the floor. Both kinds have a step height of
// 20 units and a maximum slope of 45 degrees; neither world is stepped (nothing in it moves but the
// characters), so the figures are the characters' own work: the manifold or penetration recovery, the sweeps
// and the slide.
//
//   Update/Proxy     64 CPhysicsCharacter::Update(1/60) calls per iteration
//   Update/Bullet    64 btKinematicCharacterController::updateAction(world, 1/60) calls
// "per_update" is the time of one character's update; "mean_y" the characters' mean height at the
// end, engine units, which shows that both kinds stand and walk: on the floor the proxy's rest at
// 65 (half their height and the keep distance of 5), Bullet's controller's at about 56 (it lets
// its capsule sink into the floor a little); steps and ramps raise the mean.
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/character/Character.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSide = 8;
constexpr int kCharacters = kSide * kSide;
constexpr float kSpacing = 300.0f;
constexpr float kSpeed = 200.0f;
constexpr float kCircleRadius = 64.0f;
constexpr float kTurnRate = kSpeed / kCircleRadius;  // radians per second
constexpr float kRadius = 20.0f;
constexpr float kHalfSegment = 40.0f;
constexpr float kStepHeight = 20.0f;
constexpr float kMaximumSlope = 0.7853982f;
constexpr uint32_t kLayer = 2;
constexpr int kWarmUpUpdates = 120;

ShapeRef ShapeFrom(const tools::ShapeStreamWriter& writer) {
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ShapeRef(CreateShapeFromStream(*stream));
}

struct BodyRelease {
  void operator()(CPhysicsRigidBody* body) const { body->Release(); }
};

// The floor, steps and ramps, and where each character starts.
class Scene {
 public:
  Scene() {
    AddBox({3000, 50, 3000}, {0, -50, 0}, {});
    tools::ShapeStreamWriter capsuleWriter;
    capsuleWriter.Capsule(1, 0, kRadius, {0, -kHalfSegment, 0}, {0, kHalfSegment, 0});
    capsule = ShapeFrom(capsuleWriter);
    const float ramp = 15.0f * 3.1415927f / 180.0f;
    for (int i = 0; i < kCharacters; ++i) {
      const float x = (static_cast<float>(i % kSide) - (kSide - 1) / 2.0f) * kSpacing;
      const float z = (static_cast<float>(i / kSide) - (kSide - 1) / 2.0f) * kSpacing;
      // The circle's centre is kCircleRadius along +z from the start.
      const Vec3 centre{x, 0, z + kCircleRadius};
      float startY = kHalfSegment + kRadius + 5;
      if (i % 3 == 1) {
        AddBox({40, 5, 40}, {centre.x + kCircleRadius, 5, centre.z}, {});
      } else if (i % 3 == 2) {
        AddBox({100, 20, 100}, centre, {0, 0, std::sin(ramp / 2), std::cos(ramp / 2)});
        startY += 50;
      }
      starts.push_back({x, startY, z});
    }
  }

  CPhysicsSimulation simulation;
  ShapeRef capsule;
  std::vector<Vec3> starts;

 private:
  void AddBox(const Vec3& half, const Vec3& position, const Quaternion& rotation) {
    tools::ShapeStreamWriter writer;
    writer.Box(0, 0, 0, half);
    shapes_.push_back(ShapeFrom(writer));
    RigidBodyDesc desc;
    desc.simulation = &simulation;
    desc.shape = shapes_.back().get();
    desc.position = position;
    desc.rotation = rotation;
    desc.fixed = 1;
    desc.collides = 1;
    desc.layer = kLayer;
    CPhysicsRigidBody* body = NewRigidBody();
    body->Create(desc, true);
    bodies_.emplace_back(body);
  }

  std::vector<ShapeRef> shapes_;
  std::vector<std::unique_ptr<CPhysicsRigidBody, BodyRelease>> bodies_;
};

Vec3 WalkVelocity(int update) {
  const float angle = kTurnRate * kFrame * static_cast<float>(update);
  return {kSpeed * std::cos(angle), 0, kSpeed * std::sin(angle)};
}

void Report(benchmark::State& state, double heightSum) {
  state.counters["per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCharacters,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["mean_y"] = heightSum / kCharacters;
}

void UpdateProxy(benchmark::State& state) {
  Scene scene;
  struct Release {
    void operator()(CPhysicsCharacter* c) const { c->Release(); }
  };
  std::vector<std::unique_ptr<CPhysicsCharacter, Release>> characters;
  for (const Vec3& start : scene.starts) {
    CharacterDesc desc;
    desc.Init();
    desc.simulation = &scene.simulation;
    desc.shape = scene.capsule.get();
    desc.position = start;
    desc.layer = kLayer;
    desc.verticalAcceleration = -980;
    desc.maximumSlope = kMaximumSlope;
    desc.stepHeight = kStepHeight;
    characters.emplace_back(NewCharacter());
    if (!characters.back()->Create(desc)) {
      state.SkipWithError("character not created");
      return;
    }
  }
  int update = 0;
  auto updateAll = [&] {
    const Vec3 walk = WalkVelocity(update++);
    for (auto& character : characters) {
      Vec3 v;
      character->GetLinearVelocity(v);
      character->SetLinearVelocity({walk.x, v.y, walk.z});
      character->Update(kFrame);
    }
  };
  for (int i = 0; i < kWarmUpUpdates; ++i) updateAll();
  for (auto _ : state) updateAll();
  double heights = 0;
  for (auto& character : characters) {
    Vec3 p;
    character->GetPosition(p);
    heights += p.y;
  }
  Report(state, heights);
}

void UpdateBullet(benchmark::State& state) {
  Scene scene;
  btDiscreteDynamicsWorld& world = scene.simulation.GetKitWorld();
  // The same capsule, lying along z: Bullet's controller turns its shape's z axis to the up axis.
  btCapsuleShapeZ capsuleZ(kRadius * kKitUnitsPerEngineUnit, 2 * kHalfSegment * kKitUnitsPerEngineUnit);
  btConvexShape* shape = &capsuleZ;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
  for (const Vec3& start : scene.starts) {
    auto ghost = std::make_unique<btPairCachingGhostObject>();
    ghost->setCollisionShape(shape);
    ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToKitUnits(start)));
    ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    SetKitFilterInfo(*ghost, MakeFilterInfo(false, kLayer, 0));
    scene.simulation.AddPhantom(*ghost);
    auto controller = std::make_unique<btKinematicCharacterController>(
        ghost.get(), shape, kStepHeight * kKitUnitsPerEngineUnit, btVector3(0, 1, 0));
    controller->setGravity(btVector3(0, -9.8f, 0));
    controller->setMaxSlope(kMaximumSlope);
    ghosts.push_back(std::move(ghost));
    controllers.push_back(std::move(controller));
  }
  int update = 0;
  auto updateAll = [&] {
    const btVector3 walk = ToKitUnits(WalkVelocity(update++)) * kFrame;
    for (auto& controller : controllers) {
      controller->setWalkDirection(walk);
      controller->updateAction(&world, kFrame);
    }
  };
  for (int i = 0; i < kWarmUpUpdates; ++i) updateAll();
  for (auto _ : state) updateAll();
  double heights = 0;
  for (auto& ghost : ghosts) heights += ghost->getWorldTransform().getOrigin().y() * kEngineUnitsPerKitUnit;
  Report(state, heights);
  for (auto& ghost : ghosts) scene.simulation.RemovePhantom(*ghost);
}

BENCHMARK(UpdateProxy)->Name("Update/Proxy")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateBullet)->Name("Update/Bullet")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
