// Sixteen cars stepping at 60 Hz on a flat fixed mesh, each driving a circle (half throttle, full
// steering) so that every chassis stays awake and every wheel stays on the ground.
//
//   Vehicles/Layer    CPhysicsSimulation::Step(1/60, 1/60, 1) with 16 CPhysicsVehicles
//   Vehicles/Bodies   the same simulation with the 16 chassis bodies alone, kept awake, resting on
//                     the mesh (their box-on-mesh contacts cost more than the floating cars' rays)
//   Vehicles/FreeBodies  the 16 chassis bodies alone, kept awake, touching nothing: the bare cost
//                     of stepping them (the vehicles' own cost is Layer minus this)
//   Vehicles/Bullet   a bare Bullet world with the same 16 chassis and Bullet's btRaycastVehicle,
//                     the same wheel layout, springs and steering, driving the same circles
// Each scene is settled for a second before timing; a benchmark whose cars left the mesh or fell
// asleep reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/physics/BenchCar.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/vehicle/Vehicle.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kCars = 16;
constexpr float kGroundHalf = 200.0f;  // Bullet units
constexpr float kSpacing = 30.0f;      // between cars, Bullet units
constexpr int kSettleSteps = 60;
constexpr float kThrottle = 0.5f;
constexpr float kSteer = 1.0f;
using bench::kCarMass;
using bench::kWheelX;
using bench::kWheelY;
using bench::kWheelZ;
constexpr float kRest = bench::kWheelRest, kRadius = bench::kWheelRadius;
constexpr float kStrength = bench::kSuspensionStrength, kDamping = bench::kSuspensionDamping;

btVector3 CarPosition(int i) {
  return btVector3((static_cast<float>(i % 4) - 1.5f) * kSpacing, 1.0f, (static_cast<float>(i / 4) - 1.5f) * kSpacing);
}

struct BodyRelease {
  void operator()(CPhysicsRigidBody* body) const { body->Release(); }
};
struct HandleRelease {
  void operator()(CPhysicsVehicleHandle* handle) const { handle->Release(); }
};

enum class Cars { kVehicles, kRestingBodies, kFreeBodies };

// The cars through the engine layer; without vehicles the chassis bodies alone.
struct LayerScene {
  explicit LayerScene(Cars kind) : checkHealth(kind != Cars::kFreeBodies) {
    const bool withVehicles = kind == Cars::kVehicles;
    groundShape = bench::FlatMeshShape(kGroundHalf);
    chassisShape = bench::CarChassisShape();

    RigidBodyDesc desc;
    desc.simulation = &simulation;
    desc.collides = 1;
    desc.layer = 2;
    desc.shape = groundShape.get();
    desc.fixed = 1;
    ground.reset(NewRigidBody());
    ok = ground->Create(desc, true);
    desc.fixed = 0;
    desc.shape = chassisShape.get();
    desc.collides = kind == Cars::kFreeBodies ? 0 : 1;

    VehicleDesc& car = benchCar.desc;
    for (int i = 0; i < kCars && ok; ++i) {
      const btVector3 p = CarPosition(i) * 100.0f;
      desc.position = Vec3(p.x(), p.y(), p.z());
      std::unique_ptr<CPhysicsRigidBody, BodyRelease> body(NewRigidBody());
      ok = body->Create(desc, true);
      if (!withVehicles) body->SetDeactivationEnabled(false);
      car.chassis = body.get();
      if (withVehicles) {
        ok = ok && ValidateVehicleDesc(car).empty();
        std::unique_ptr<CPhysicsVehicleHandle, HandleRelease> handle(CPhysicsVehicleHandle::Create(simulation, car));
        ok = ok && handle != nullptr;
        if (handle) handle->SetInput(kSteer, kThrottle, 0, 0, 0, 0);
        cars.push_back(std::move(handle));
      }
      chassis.push_back(std::move(body));
    }
  }
  ~LayerScene() { cars.clear(); }
  void Step() { simulation.Step(kFrame, kFrame, 1); }
  // Every chassis awake and above the mesh.
  bool Healthy() const {
    if (!checkHealth) return true;
    for (const auto& body : chassis) {
      const btRigidBody& kit = *body->GetKitBody();
      if (!kit.isActive() || kit.getCenterOfMassPosition().y() < 0.3f ||
          kit.getCenterOfMassPosition().length() > kGroundHalf * 0.9f)
        return false;
    }
    return true;
  }

  CPhysicsSimulation simulation;
  ShapeRef groundShape;
  ShapeRef chassisShape;
  bench::BenchCar benchCar;
  std::unique_ptr<CPhysicsRigidBody, BodyRelease> ground;
  std::vector<std::unique_ptr<CPhysicsRigidBody, BodyRelease>> chassis;
  std::vector<std::unique_ptr<CPhysicsVehicleHandle, HandleRelease>> cars;
  bool checkHealth = true;
  bool ok = false;
};

// The peer: Bullet's ray-cast vehicle in a bare world over the same mesh and chassis.
struct BulletScene {
  BulletScene() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
    world.getSolverInfo().m_numIterations = CPhysicsSimulation::kSolverIterations;
    world.setGravity(btVector3(0, -9.8f, 0));
    const float h = kGroundHalf;
    const btVector3 corners[4] = {{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}};
    triangles.addTriangle(corners[0], corners[2], corners[1]);
    triangles.addTriangle(corners[1], corners[2], corners[3]);
    groundShape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
    ground = std::make_unique<btRigidBody>(0.0f, nullptr, groundShape.get());
    world.addRigidBody(ground.get());
    box = std::make_unique<btBoxShape>(btVector3(1.0f, 0.4f, 2.0f));
    btVector3 inertia;
    box->calculateLocalInertia(kCarMass, inertia);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = kStrength;  // Bullet's stiffness is per kilogram of chassis too
    tuning.m_suspensionCompression = kDamping;
    tuning.m_suspensionDamping = kDamping;
    tuning.m_maxSuspensionTravelCm = kRest * 100.0f;
    tuning.m_frictionSlip = 5.0f;
    for (int i = 0; i < kCars; ++i) {
      btRigidBody::btRigidBodyConstructionInfo info(kCarMass, nullptr, box.get(), inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), CarPosition(i));
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body.get());
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), raycaster.get());
      vehicle->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; ++w) {
        const btVector3 hardPoint(w % 2 == 0 ? kWheelX : -kWheelX, kWheelY, w < 2 ? kWheelZ : -kWheelZ);
        vehicle->addWheel(hardPoint, btVector3(0, -1, 0), btVector3(-1, 0, 0), kRest, kRadius, tuning, w < 2);
      }
      world.addAction(vehicle.get());
      chassis.push_back(std::move(body));
      vehicles.push_back(std::move(vehicle));
    }
  }
  ~BulletScene() {
    for (auto& vehicle : vehicles) world.removeAction(vehicle.get());
    for (auto& body : chassis) world.removeRigidBody(body.get());
    world.removeRigidBody(ground.get());
  }
  void Step() {
    // The same drive as the layer's cars: half the first gear's torque at the rear wheels, the front
    // wheels at the full steering angle (30°, to the right).
    for (auto& vehicle : vehicles) {
      for (int w = 2; w < 4; ++w) vehicle->applyEngineForce(1500.0f, w);
      for (int w = 0; w < 2; ++w) vehicle->setSteeringValue(-0.5235988f * kSteer, w);
    }
    world.stepSimulation(kFrame, 0);
  }
  bool Healthy() const {
    for (const auto& body : chassis)
      if (body->getCenterOfMassPosition().y() < 0.3f || body->getCenterOfMassPosition().length() > kGroundHalf * 0.9f)
        return false;
    return true;
  }

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btTriangleMesh triangles;
  std::unique_ptr<btBvhTriangleMeshShape> groundShape;
  std::unique_ptr<btRigidBody> ground;
  std::unique_ptr<btBoxShape> box;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::vector<std::unique_ptr<btRigidBody>> chassis;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

template <typename Scene>
void Run(benchmark::State& state, Scene& scene) {
  for (int i = 0; i < kSettleSteps; ++i) scene.Step();
  if (!scene.Healthy()) {
    state.SkipWithError("the cars did not settle on the mesh");
    return;
  }
  int64_t steps = 0;
  for (auto _ : state) {
    scene.Step();
    ++steps;
  }
  if (!scene.Healthy()) state.SkipWithError("a car left the mesh or fell asleep while timed");
  state.counters["cars"] = kCars;
  state.SetItemsProcessed(steps);
}

void VehiclesLayer(benchmark::State& state) {
  LayerScene scene(Cars::kVehicles);
  if (!scene.ok) return state.SkipWithError("the layer's cars could not be made");
  Run(state, scene);
}

void VehiclesBodies(benchmark::State& state) {
  LayerScene scene(Cars::kRestingBodies);
  if (!scene.ok) return state.SkipWithError("the chassis bodies could not be made");
  Run(state, scene);
}

void VehiclesFreeBodies(benchmark::State& state) {
  LayerScene scene(Cars::kFreeBodies);
  if (!scene.ok) return state.SkipWithError("the chassis bodies could not be made");
  Run(state, scene);
}

void VehiclesBullet(benchmark::State& state) {
  BulletScene scene;
  Run(state, scene);
}

BENCHMARK(VehiclesLayer)->Name("Vehicles/Layer")->Unit(benchmark::kMicrosecond);
BENCHMARK(VehiclesBodies)->Name("Vehicles/Bodies")->Unit(benchmark::kMicrosecond);
BENCHMARK(VehiclesFreeBodies)->Name("Vehicles/FreeBodies")->Unit(benchmark::kMicrosecond);
BENCHMARK(VehiclesBullet)->Name("Vehicles/Bullet")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
