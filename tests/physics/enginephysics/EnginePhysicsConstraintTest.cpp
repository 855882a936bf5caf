// Constraints, breakable constraints and actions made through the engine physics interface: each
// joint kind holds its body after a short simulation, joints take the world body as the partner of
// a null body and refuse what cannot be joined, a breakable joint breaks under load and reports it
// once, and an action runs after every substep.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "tests/physics/enginephysics/EnginePhysicsTestSupport.h"

namespace qv::test {
namespace {

using faces::Body;
using faces::BodyPtr;
using faces::HandedOut;
using faces::ShapePtr;
using faces::Sphere;
using faces::TestSidePhysics;

using DataPtr = HandedOut<IPhysicsConstraintData>;
using JointPtr = HandedOut<IPhysicsConstraint>;

// What the interface hands out is the engine's own: looked at from inside.
CPhysicsConstraint& EngineJoint(IPhysicsConstraint* joint) { return *static_cast<CPhysicsConstraint*>(joint); }

Vec3 PositionOf(IPhysicsRigidBody& body) {
  RigidTransform placement;
  body.GetTransform(placement);
  return placement.position;
}

float Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A side with a simulation whose world body (keyframed, far out of the way) is set, a keyframed
// anchor at the origin and a 1 kg ball hanging 100 units below it, free to fall.
struct HangingBall {
  HangingBall() {
    physics.simulation = &simulation;
    ball = Sphere(physics, 20.0f);
    world = Body(physics, ball.get(), Vec3{0, 10000, 0}, true);
    simulation.SetWorldBody(static_cast<CPhysicsRigidBody*>(world.get()));
    anchor = Body(physics, ball.get(), Vec3{0, 0, 0}, true);
    hanging = Body(physics, ball.get(), Vec3{0, -100, 0});
  }
  ~HangingBall() { simulation.SetWorldBody(nullptr); }

  void StepFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) physics.Step(1.0f / 60, 1.0f / 60, 1);
  }

  CPhysicsSimulation simulation;
  TestSidePhysics physics;
  ShapePtr ball;
  BodyPtr world;
  BodyPtr anchor;
  BodyPtr hanging;
};

// A free ball falls 0.5 * 980 * 0.5^2 = 122 units in the half second the joints are watched.
constexpr float kWatchSeconds = 0.5f;

TEST(EnginePhysicsConstraints, EachKindJoinsTwoBodiesAndHoldsTheBall) {
  const Vec3 below{0, -100, 0}, origin{}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // Each kind joins the anchor's point `pivotA` to the ball's centre; the ball must stay `held` from
  // that point (within the tolerance) against gravity.
  const struct {
    const char* name;
    Vec3 pivotA;
    float held;
    float tolerance;
    std::function<IPhysicsConstraintData*(IEnginePhysics&)> make;
  } kinds[] = {
      {"ball and socket", below, 0, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateBallAndSocketConstraint(&d, below, origin);
         return d;
       }},
      {"stiff spring", origin, 100, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateStiffSpringConstraint(&d, origin, origin, 100);
         return d;
       }},
      {"hinge", below, 0, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateHingeConstraint(&d, below, origin, z, z);
         return d;
       }},
      {"limited hinge", below, 0, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateLimitedHingeConstraint(&d, below, origin, z, z, x, x, -0.5f, 0.5f, 0.0f);
         return d;
       }},
      {"ragdoll", below, 0, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateRagdollConstraint(&d, below, origin, y, y, x, x, 0.5f, 0.3f, -0.3f, -0.2f, 0.2f, 0.0f);
         return d;
       }},
      // Travel along the suspension (y) is limited to 10 units each way.
      {"wheel", below, 0, 12,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreateWheelConstraint(&d, below, origin, x, y, y, -10, 10, 0.5f, 0.5f);
         return d;
       }},
      // Travel along x only: gravity pulls across it.
      {"prismatic", below, 0, 2,
       [&](IEnginePhysics& p) {
         IPhysicsConstraintData* d = nullptr;
         p.CreatePrismaticConstraint(&d, below, origin, x, x, y, y, -20, 20, 0.0f);
         return d;
       }},
      {"ball and socket from a stream", below, 0, 2,
       [&](IEnginePhysics& p) {
         std::vector<uint8_t> record;
         auto u32 = [&](uint32_t v) {
           for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(v >> (8 * i)));
         };
         u32(0);
         for (float f : {below.x, below.y, below.z, origin.x, origin.y, origin.z}) u32(std::bit_cast<uint32_t>(f));
         StreamInPtr stream(CreateMemoryStreamIn(record.data(), static_cast<uint32_t>(record.size())));
         IPhysicsConstraintData* d = nullptr;
         p.CreateConstraintFromStream(&d, stream.get());
         return d;
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    HangingBall scene;
    ASSERT_TRUE(scene.anchor && scene.hanging);
    DataPtr data(kind.make(scene.physics));
    ASSERT_NE(data, nullptr);
    IPhysicsConstraint* made = nullptr;
    scene.physics.AddConstraint(&made, scene.anchor.get(), scene.hanging.get(), data.get());
    JointPtr joint(made);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(scene.simulation.GetKitWorld().getNumConstraints(), 1);
    scene.StepFor(kWatchSeconds);
    const Vec3 at = PositionOf(*scene.hanging);
    EXPECT_NEAR(Distance(at, kind.pivotA), kind.held, kind.tolerance) << at.x << " " << at.y << " " << at.z;
  }
}

TEST(EnginePhysicsConstraints, ANullBodyIsTheWorldBodyAndUnjoinablePairsAreRefused) {
  HangingBall scene;
  IPhysicsConstraintData* made = nullptr;
  scene.physics.CreateBallAndSocketConstraint(&made, Vec3{0, -10100, 0}, Vec3{});
  DataPtr toWorld(made);
  ASSERT_NE(toWorld, nullptr);

  // The world body sits at (0, 10000, 0): the ball hangs from the world's point 100 units below
  // the anchor.
  IPhysicsConstraint* joint = nullptr;
  scene.physics.AddConstraint(&joint, nullptr, scene.hanging.get(), toWorld.get());
  JointPtr held(joint);
  ASSERT_NE(held, nullptr);
  auto* kit = EngineJoint(held.get()).GetKitConstraint();
  EXPECT_EQ(&kit->getRigidBodyA(), static_cast<CPhysicsRigidBody*>(scene.world.get())->GetKitBody());
  scene.StepFor(kWatchSeconds);
  EXPECT_NEAR(PositionOf(*scene.hanging).y, -100.0f, 2.0f);

  CPhysicsSimulation other;
  TestSidePhysics elsewhere;
  elsewhere.simulation = &other;
  BodyPtr stranger = Body(elsewhere, scene.ball.get(), Vec3{});
  ASSERT_NE(stranger, nullptr);
  const struct {
    const char* name;
    IPhysicsRigidBody* bodyA;
    IPhysicsRigidBody* bodyB;
    IPhysicsConstraintData* data;
  } refused[] = {
      {"a body with itself", scene.hanging.get(), scene.hanging.get(), toWorld.get()},
      {"the world body with itself", nullptr, nullptr, toWorld.get()},
      {"a body with the world body named and null", scene.world.get(), nullptr, toWorld.get()},
      {"no data", scene.anchor.get(), scene.hanging.get(), nullptr},
      {"a body of another simulation", scene.anchor.get(), stranger.get(), toWorld.get()},
  };
  for (const auto& c : refused) {
    IPhysicsConstraint* out = reinterpret_cast<IPhysicsConstraint*>(1);
    scene.physics.AddConstraint(&out, c.bodyA, c.bodyB, c.data);
    EXPECT_EQ(out, nullptr) << c.name;
  }
  EXPECT_EQ(scene.simulation.GetKitWorld().getNumConstraints(), 1);

  // Without a world body nothing can be joined, not even two bodies of the world.
  scene.simulation.SetWorldBody(nullptr);
  IPhysicsConstraint* out = reinterpret_cast<IPhysicsConstraint*>(1);
  scene.physics.AddConstraint(&out, scene.anchor.get(), scene.hanging.get(), toWorld.get());
  EXPECT_EQ(out, nullptr);
}

struct BreakLog {
  int calls = 0;
  IPhysicsBreakableConstraint* seen = nullptr;
  static void OnBreak(IPhysicsBreakableConstraint* const* breakable, uintptr_t user) {
    auto* log = reinterpret_cast<BreakLog*>(user);
    ++log->calls;
    log->seen = *breakable;
  }
};

TEST(EnginePhysicsConstraints, ABreakableJointBreaksUnderLoadOnceAndLetsGo) {
  HangingBall scene;
  IPhysicsConstraintData* made = nullptr;
  scene.physics.CreateBallAndSocketConstraint(&made, Vec3{0, -100, 0}, Vec3{});
  DataPtr inner(made);
  ASSERT_NE(inner, nullptr);
  IPhysicsBreakableConstraint* wrapped = nullptr;
  // Far less than the ball's weight over one substep (1 kg x 9.8 m/s^2 x 1/60 s).
  scene.physics.CreateBreakableConstraint(&wrapped, inner.get(), 0.01f);
  HandedOut<IPhysicsBreakableConstraint> breakable(wrapped);
  ASSERT_NE(breakable, nullptr);
  BreakLog log;
  breakable->SetCallback(&BreakLog::OnBreak, reinterpret_cast<uintptr_t>(&log));

  IPhysicsConstraint* joint = nullptr;
  scene.physics.AddBreakableConstraint(&joint, scene.anchor.get(), scene.hanging.get(), breakable.get());
  JointPtr held(joint);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(static_cast<CPhysicsBreakableConstraint*>(breakable.get())->GetInstance(), &EngineJoint(held.get()));
  scene.StepFor(1.0f);
  EXPECT_TRUE(breakable->IsBroken());
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.seen, breakable.get());
  EXPECT_LT(PositionOf(*scene.hanging).y, -300.0f) << "the ball fell once the joint broke";
  EXPECT_EQ(scene.simulation.GetKitWorld().getNumConstraints(), 1) << "a broken joint stays in the world";
}

struct ActionLog {
  std::vector<float> steps;
  std::vector<IPhysicsRigidBody*> bodies;
  static void OnStep(IPhysicsRigidBody* const* body, float seconds, uintptr_t user) {
    auto* log = reinterpret_cast<ActionLog*>(user);
    log->steps.push_back(seconds);
    log->bodies.push_back(*body);
  }
};

TEST(EnginePhysicsConstraints, AnActionRunsAfterEverySubstepUntilItIsReleased) {
  HangingBall scene;
  CPhysicsAction* made = nullptr;
  scene.physics.CreateAction(&made, scene.hanging.get());
  HandedOut<CPhysicsAction> action(made);
  ASSERT_NE(action, nullptr);
  ActionLog log;
  action->SetCallback(&ActionLog::OnStep, reinterpret_cast<uintptr_t>(&log));

  ASSERT_EQ(scene.physics.Step(1.0f / 30, 1.0f / 120, 8), kPhysicsOk);  // four substeps
  ASSERT_EQ(log.steps.size(), 4u);
  for (size_t i = 0; i < log.steps.size(); ++i) {
    EXPECT_FLOAT_EQ(log.steps[i], 1.0f / 120) << i;
    EXPECT_EQ(log.bodies[i], scene.hanging.get()) << i;
  }

  action.reset();
  scene.physics.Step(1.0f / 30, 1.0f / 120, 8);
  EXPECT_EQ(log.steps.size(), 4u);
}

}  // namespace
}  // namespace qv::test
