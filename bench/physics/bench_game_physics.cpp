// A game's physics step at 60 Hz: 64 walking characters and 16 driving cars in one simulation,
// against the same simulation with the 16 chassis bodies alone.
//
//   GamePhysics/Full     CPhysicsSimulation::Step(1/60, 1/60, 1) with 16 CPhysicsVehicles driving
//                        circles (half throttle, full steering) and 64 CPhysicsCharacters walking
//                        circles (their updates run from the simulation's pre-step list)
//   GamePhysics/Bodies   the same ground and 16 chassis bodies, kept awake and resting on the mesh,
//                        with no vehicles and no characters
// The cars stand in a 4 x 4 grid 30 Bullet units apart around the origin, the characters in an
// 8 x 8 grid 3 units apart 120 units away, all on one flat mesh. Each scene is settled for a second
// before timing; a scene whose cars left the mesh, or whose characters fell through it, reports an
// error instead of a figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/physics/BenchCar.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/vehicle/Vehicle.h"
#include "engine/physics/character/Character.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kCars = 16;
constexpr int kCharacterSide = 8;
constexpr int kCharacters = kCharacterSide * kCharacterSide;
constexpr float kGroundHalf = 200.0f;        // Bullet units
constexpr float kCarSpacing = 30.0f;         // Bullet units
constexpr float kCharacterSpacing = 300.0f;  // engine units
constexpr float kCharacterOffset = 12000.0f;  // engine units
constexpr float kWalkSpeed = 200.0f;          // engine units per second
constexpr float kWalkTurnRate = 3.0f;         // radians per second
constexpr int kSettleSteps = 60;
constexpr uint32_t kLayer = 2;

struct BodyRelease {
  void operator()(CPhysicsRigidBody* body) const { body->Release(); }
};
struct HandleRelease {
  void operator()(CPhysicsVehicleHandle* handle) const { handle->Release(); }
};
struct CharacterRelease {
  void operator()(CPhysicsCharacter* character) const { character->Release(); }
};

struct GameScene {
  explicit GameScene(bool full) {
    ground = bench::FlatMeshShape(kGroundHalf);
    chassisShape = bench::CarChassisShape();
    RigidBodyDesc desc;
    desc.simulation = &simulation;
    desc.collides = 1;
    desc.layer = kLayer;
    desc.shape = ground.get();
    desc.fixed = 1;
    groundBody.reset(NewRigidBody());
    ok = groundBody->Create(desc, true);
    desc.fixed = 0;
    desc.shape = chassisShape.get();
    for (int i = 0; i < kCars && ok; ++i) {
      desc.position = Vec3((static_cast<float>(i % 4) - 1.5f) * kCarSpacing * 100.0f, 100.0f,
                           (static_cast<float>(i / 4) - 1.5f) * kCarSpacing * 100.0f);
      std::unique_ptr<CPhysicsRigidBody, BodyRelease> body(NewRigidBody());
      ok = body->Create(desc, true);
      if (full) {
        car.desc.chassis = body.get();
        std::unique_ptr<CPhysicsVehicleHandle, HandleRelease> handle(CPhysicsVehicleHandle::Create(simulation, car.desc));
        ok = ok && handle != nullptr;
        if (handle) handle->SetInput(1.0f, 0.5f, 0, 0, 0, 0);
        cars.push_back(std::move(handle));
      } else {
        body->SetDeactivationEnabled(false);
      }
      chassis.push_back(std::move(body));
    }
    if (!full) return;
    tools::ShapeStreamWriter capsuleWriter;
    capsuleWriter.Capsule(1, 0, 20.0f, {0, -40.0f, 0}, {0, 40.0f, 0});
    capsule = bench::ShapeFrom(capsuleWriter);
    for (int i = 0; i < kCharacters && ok; ++i) {
      CharacterDesc character;
      character.Init();
      character.simulation = &simulation;
      character.shape = capsule.get();
      character.position = {kCharacterOffset + static_cast<float>(i % kCharacterSide) * kCharacterSpacing, 65.0f,
                            static_cast<float>(i / kCharacterSide) * kCharacterSpacing};
      character.layer = kLayer;
      character.verticalAcceleration = -980.0f;
      character.maximumSlope = 0.7853982f;
      character.stepHeight = 20.0f;
      characters.emplace_back(NewCharacter());
      ok = characters.back()->Create(character);
    }
  }
  ~GameScene() {
    cars.clear();
    characters.clear();
  }

  void Step() {
    const float angle = kWalkTurnRate * kFrame * static_cast<float>(steps++);
    for (auto& character : characters) {
      Vec3 v;
      character->GetLinearVelocity(v);
      character->SetLinearVelocity({kWalkSpeed * std::cos(angle), v.y, kWalkSpeed * std::sin(angle)});
    }
    simulation.Step(kFrame, kFrame, 1);
  }

  // Every chassis above the mesh and on it; every character standing above the floor.
  bool Healthy() const {
    for (const auto& body : chassis) {
      const btRigidBody& kit = *body->GetKitBody();
      if (kit.getCenterOfMassPosition().y() < 0.3f || kit.getCenterOfMassPosition().length() > kGroundHalf * 0.9f)
        return false;
    }
    for (const auto& character : characters) {
      Vec3 p;
      character->GetPosition(p);
      if (!(p.y > 40.0f)) return false;
    }
    return true;
  }

  CPhysicsSimulation simulation;
  ShapeRef ground;
  ShapeRef chassisShape;
  ShapeRef capsule;
  bench::BenchCar car;
  std::unique_ptr<CPhysicsRigidBody, BodyRelease> groundBody;
  std::vector<std::unique_ptr<CPhysicsRigidBody, BodyRelease>> chassis;
  std::vector<std::unique_ptr<CPhysicsVehicleHandle, HandleRelease>> cars;
  std::vector<std::unique_ptr<CPhysicsCharacter, CharacterRelease>> characters;
  int steps = 0;
  bool ok = false;
};

void Run(benchmark::State& state, bool full) {
  GameScene scene(full);
  if (!scene.ok) return state.SkipWithError("the scene could not be made");
  for (int i = 0; i < kSettleSteps; ++i) scene.Step();
  if (!scene.Healthy()) return state.SkipWithError("the scene did not settle");
  for (auto _ : state) scene.Step();
  if (!scene.Healthy()) state.SkipWithError("a car or a character left the ground while timed");
  state.counters["cars"] = kCars;
  state.counters["characters"] = full ? kCharacters : 0;
  state.SetItemsProcessed(state.iterations());
}

void Full(benchmark::State& state) { Run(state, true); }
void Bodies(benchmark::State& state) { Run(state, false); }

BENCHMARK(Full)->Name("GamePhysics/Full")->Unit(benchmark::kMicrosecond);
BENCHMARK(Bodies)->Name("GamePhysics/Bodies")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
