// The physics layer against bare Bullet on one scene: boxes dropped in columns onto a fixed ground
// box, kept awake so every one stays active, stepped once a frame at 1/60 s with 4 solver
// iterations and gravity -9.8. Each benchmark builds both worlds, lets them settle, and refuses to
// time anything unless both hold the same number of active bodies and the same contact points.
//
//   Step/Layer/N   CPhysicsSimulation::Step(1/60, 1/60, 1) over bodies made by CPhysicsRigidBody::Create
//   Step/Bullet/N  btDiscreteDynamicsWorld::stepSimulation(1/60, 0) over hand-made btRigidBodies
//   Ray/Layer/N    rayTest with the layer's filtered closest-hit callback
//   Ray/Bullet/N   rayTest with btCollisionWorld::ClosestRayResultCallback
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/KitCollisionDispatcher.h"
#include "engine/physics/world/KitFilterCallbacks.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kLevels = 4;            // boxes per column
constexpr float kHalf = 50.0f;        // box half extent, engine units (0.5 m)
constexpr float kSpacing = 200.0f;    // between columns, engine units
constexpr float kGroundHalf = 5000.0f;
constexpr int kSettleSteps = 240;     // 4 s: the columns have landed and rest
constexpr uint32_t kLayer = 2;
constexpr int kRays = 1024;

// Column layout for a body count: `columns` along x, as many rows along z as needed.
struct Grid {
  int columns;
  int rows;
};
Grid GridFor(int bodies) {
  const int columnCount = bodies / kLevels;
  int columns = 1;
  while ((columns + 1) * (columns + 1) <= columnCount) ++columns;
  while (columnCount % columns != 0) --columns;
  return {columns, columnCount / columns};
}

// Engine-unit position of body i.
Vec3 DropPosition(const Grid& grid, int i) {
  const int level = i % kLevels;
  const int column = (i / kLevels) % grid.columns;
  const int row = (i / kLevels) / grid.columns;
  return Vec3((column - grid.columns * 0.5f) * kSpacing, kHalf + 60.0f + level * 150.0f,
              (row - grid.rows * 0.5f) * kSpacing);
}

ShapeRef BoxShape(const Vec3& half, float mass) {
  tools::ShapeStreamWriter writer;
  writer.Box(mass, 0, 0, half);
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ShapeRef(CreateShapeFromStream(*stream));
}

struct BodyRelease {
  void operator()(CPhysicsRigidBody* body) const { body->Release(); }
};

// The scene through the engine layer.
struct LayerScene {
  explicit LayerScene(int bodies) {
    const Grid grid = GridFor(bodies);
    box = BoxShape(Vec3(kHalf, kHalf, kHalf), 1.0f);
    groundShape = BoxShape(Vec3(kGroundHalf, kHalf, kGroundHalf), 0.0f);
    RigidBodyDesc desc;
    desc.simulation = &simulation;
    desc.collides = 1;
    desc.layer = kLayer;
    desc.shape = groundShape.get();
    desc.fixed = 1;
    desc.position = Vec3(0, -kHalf, 0);
    ground.reset(NewRigidBody());
    ok = ground->Create(desc, true);
    desc.shape = box.get();
    desc.fixed = 0;
    for (int i = 0; i < bodies && ok; ++i) {
      desc.position = DropPosition(grid, i);
      std::unique_ptr<CPhysicsRigidBody, BodyRelease> body(NewRigidBody());
      ok = body->Create(desc, true);
      body->SetDeactivationEnabled(false);
      boxes.push_back(std::move(body));
    }
  }
  void Step() { simulation.Step(kFrame, kFrame, 1); }
  btDiscreteDynamicsWorld& World() { return simulation.GetKitWorld(); }

  CPhysicsSimulation simulation;
  ShapeRef box;
  ShapeRef groundShape;
  std::unique_ptr<CPhysicsRigidBody, BodyRelease> ground;
  std::vector<std::unique_ptr<CPhysicsRigidBody, BodyRelease>> boxes;
  bool ok = false;
};

// The same scene in a bare Bullet world. Every per-body setting is copied from the layer's kit
// body (mass, inertia, damping, friction, rolling resistance, restitution, sleeping thresholds,
// continuous collision),
// so the two differ only in what the layer wraps around Bullet.
struct BulletScene {
  BulletScene(int bodies, const btRigidBody& layerBox, const btRigidBody& layerGround)
      : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
    world.getSolverInfo().m_numIterations = CPhysicsSimulation::kSolverIterations;
    world.setGravity(btVector3(0.0f, -9.8f, 0.0f));
    const Grid grid = GridFor(bodies);
    box = std::make_unique<btBoxShape>(btVector3(kHalf, kHalf, kHalf) * 0.01f);
    box->setMargin(layerBox.getCollisionShape()->getMargin());
    groundShape = std::make_unique<btBoxShape>(btVector3(kGroundHalf, kHalf, kGroundHalf) * 0.01f);
    groundShape->setMargin(layerGround.getCollisionShape()->getMargin());
    ground = MakeBody(layerGround, groundShape.get(), btVector3(0, -kHalf * 0.01f, 0));
    ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    world.addRigidBody(ground.get());
    for (int i = 0; i < bodies; ++i) {
      const Vec3 p = DropPosition(grid, i);
      auto body = MakeBody(layerBox, box.get(), btVector3(p.x, p.y, p.z) * 0.01f);
      body->setCcdMotionThreshold(layerBox.getCcdMotionThreshold());
      body->setCcdSweptSphereRadius(layerBox.getCcdSweptSphereRadius());
      world.addRigidBody(body.get());
      body->setActivationState(DISABLE_DEACTIVATION);
      boxes.push_back(std::move(body));
    }
  }
  ~BulletScene() {
    for (auto& body : boxes) world.removeRigidBody(body.get());
    world.removeRigidBody(ground.get());
  }
  static std::unique_ptr<btRigidBody> MakeBody(const btRigidBody& like, btCollisionShape* shape,
                                               const btVector3& position) {
    const float inverseMass = like.getInvMass();
    btRigidBody::btRigidBodyConstructionInfo info(inverseMass > 0 ? 1.0f / inverseMass : 0.0f, nullptr, shape,
                                                  like.getLocalInertia());
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), position);
    info.m_friction = like.getFriction();
    info.m_restitution = like.getRestitution();
    info.m_rollingFriction = like.getRollingFriction();
    info.m_spinningFriction = like.getSpinningFriction();
    info.m_linearDamping = like.getLinearDamping();
    info.m_angularDamping = like.getAngularDamping();
    info.m_linearSleepingThreshold = like.getLinearSleepingThreshold();
    info.m_angularSleepingThreshold = like.getAngularSleepingThreshold();
    return std::make_unique<btRigidBody>(info);
  }
  void Step() { world.stepSimulation(kFrame, 0); }
  btDiscreteDynamicsWorld& World() { return world; }

  btDefaultCollisionConfiguration configuration;
  // Bullet set to keep contact points as long as the layer does, so both hold the same contacts.
  CKitCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  std::unique_ptr<btBoxShape> box;
  std::unique_ptr<btBoxShape> groundShape;
  std::unique_ptr<btRigidBody> ground;
  std::vector<std::unique_ptr<btRigidBody>> boxes;
};

struct WorkCount {
  int active = 0;
  int contacts = 0;
  bool operator==(const WorkCount&) const = default;
};

WorkCount CountWork(btDiscreteDynamicsWorld& world) {
  WorkCount count;
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (!objects[i]->isStaticOrKinematicObject() && objects[i]->isActive()) ++count.active;
  btDispatcher& dispatcher = *world.getDispatcher();
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    count.contacts += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
  return count;
}

// Both scenes, settled, or why they cannot be compared.
struct Pair {
  explicit Pair(int bodies) : layer(bodies) {
    if (!layer.ok) {
      error = "the layer refused a body";
      return;
    }
    bullet = std::make_unique<BulletScene>(bodies, *layer.boxes.front()->GetKitBody(), *layer.ground->GetKitBody());
    for (int i = 0; i < kSettleSteps; ++i) {
      layer.Step();
      bullet->Step();
    }
    error = Compare(bodies);
  }
  std::string Compare(int bodies) {
    const WorkCount a = CountWork(layer.World());
    const WorkCount b = CountWork(bullet->World());
    if (a.active != bodies || b.active != bodies)
      return "not every body is active: layer " + std::to_string(a.active) + ", Bullet " + std::to_string(b.active);
    if (!(a == b))
      return "contact points differ: layer " + std::to_string(a.contacts) + ", Bullet " + std::to_string(b.contacts);
    if (a.contacts == 0) return "no contacts";
    return {};
  }
  LayerScene layer;
  std::unique_ptr<BulletScene> bullet;
  std::string error;
};

template <bool kLayerSide>
void BM_Step(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  Pair pair(bodies);
  if (!pair.error.empty()) {
    state.SkipWithError(pair.error.c_str());
    return;
  }
  for (auto _ : state) {
    if constexpr (kLayerSide) {
      pair.layer.Step();
    } else {
      pair.bullet->Step();
    }
  }
  // The other side catches up so both have stepped equally, then the work is checked again.
  const int64_t steps = static_cast<int64_t>(state.iterations());
  for (int64_t i = 0; i < steps; ++i) {
    if constexpr (kLayerSide) {
      pair.bullet->Step();
    } else {
      pair.layer.Step();
    }
  }
  const std::string after = pair.Compare(bodies);
  if (!after.empty()) state.SkipWithError(("after the run: " + after).c_str());
  const WorkCount work = CountWork(kLayerSide ? pair.layer.World() : pair.bullet->World());
  state.counters["active"] = work.active;
  state.counters["contacts"] = work.contacts;
  state.counters["bodies/s"] = benchmark::Counter(static_cast<double>(bodies), benchmark::Counter::kIsIterationInvariantRate);
}

// Straight-down rays over the scene's footprint, kit units; most hit a box top, some the ground.
std::vector<std::pair<btVector3, btVector3>> Rays(int bodies) {
  const Grid grid = GridFor(bodies);
  const float width = grid.columns * kSpacing * 0.01f;
  const float depth = grid.rows * kSpacing * 0.01f;
  std::vector<std::pair<btVector3, btVector3>> rays;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) * (1.0f / 16777216.0f);
  };
  for (int i = 0; i < kRays; ++i) {
    const float x = (next() - 0.5f) * width - kSpacing * 0.005f;
    const float z = (next() - 0.5f) * depth - kSpacing * 0.005f;
    rays.emplace_back(btVector3(x, 20.0f, z), btVector3(x, -5.0f, z));
  }
  return rays;
}

template <bool kLayerSide>
void BM_Ray(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  Pair pair(bodies);
  if (!pair.error.empty()) {
    state.SkipWithError(pair.error.c_str());
    return;
  }
  const auto rays = Rays(bodies);
  const uint32_t rayInfo = MakeFilterInfo(false, kLayer, 0);
  const CEngineCollisionFilter& filter = pair.layer.simulation.GetFilter();
  btDiscreteDynamicsWorld& layerWorld = pair.layer.World();
  btDiscreteDynamicsWorld& bulletWorld = pair.bullet->World();

  // Both sides must hit the same things at the same distances.
  int hits = 0;
  for (const auto& [from, to] : rays) {
    CFilteredClosestRayCallback a(filter, rayInfo, from, to);
    layerWorld.rayTest(from, to, a);
    btCollisionWorld::ClosestRayResultCallback b(from, to);
    bulletWorld.rayTest(from, to, b);
    if (a.hasHit() != b.hasHit() || (a.hasHit() && a.m_closestHitFraction != b.m_closestHitFraction)) {
      state.SkipWithError("the two worlds answer a ray differently");
      return;
    }
    hits += a.hasHit() ? 1 : 0;
  }
  if (hits != kRays) {
    state.SkipWithError("a ray missed the scene");
    return;
  }

  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = rays[i];
    i = (i + 1) % rays.size();
    if constexpr (kLayerSide) {
      CFilteredClosestRayCallback callback(filter, rayInfo, from, to);
      layerWorld.rayTest(from, to, callback);
      benchmark::DoNotOptimize(callback.m_closestHitFraction);
    } else {
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      bulletWorld.rayTest(from, to, callback);
      benchmark::DoNotOptimize(callback.m_closestHitFraction);
    }
  }
  state.counters["rays/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Step<true>)->Name("Step/Layer")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step<false>)->Name("Step/Bullet")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ray<true>)->Name("Ray/Layer")->Arg(100)->Arg(1000);
BENCHMARK(BM_Ray<false>)->Name("Ray/Bullet")->Arg(100)->Arg(1000);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
