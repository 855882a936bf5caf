// Each joint kind keeps its invariant while gravity pulls on it for a few seconds. The solver runs
// 4 iterations, so a joint hitting its stop at speed overshoots a little before it is pushed back:
// the tolerances allow that, and a joint that does not hold goes far past them.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/physics/constraint/StiffSpringConstraint.h"
#include "tests/physics/constraint/ConstraintTestSupport.h"

namespace qv {
namespace {

using test::ConstraintPtr;
using test::DataPtr;
using test::Distance;
using test::PositionOf;
using test::WorldWithBody;

constexpr float kFrame = 1.0f / 60.0f;

// The body's rotation angle about z (it only turns about z in these scenes).
float AngleAboutZ(const CPhysicsRigidBody& body) {
  RigidTransform t;
  body.GetTransform(t);
  return 2 * std::atan2(t.rotation.z, t.rotation.w);
}

TEST(ConstraintRules, AddConstraintNeedsAWorldBodyAndTwoDifferentBodies) {
  DataPtr data(MakeBallAndSocketConstraint({}, {}));
  {
    CPhysicsSimulation bare;
    ShapeRef shape = test::SphereShape(10);
    test::BodyPtr body = test::MakeBody(test::DescOf(bare, shape.get()));
    EXPECT_EQ(AddConstraint(&bare, nullptr, body.get(), data.get()), nullptr);  // no world body
  }
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, 100, 0});
  test::BodyPtr other = w.Ball({0, 300, 0});
  EXPECT_EQ(AddConstraint(nullptr, ball.get(), other.get(), data.get()), nullptr);
  EXPECT_EQ(AddConstraint(&w.simulation, ball.get(), other.get(), nullptr), nullptr);
  EXPECT_EQ(AddConstraint(&w.simulation, ball.get(), ball.get(), data.get()), nullptr);
  EXPECT_EQ(AddConstraint(&w.simulation, nullptr, nullptr, data.get()), nullptr);  // world body twice
  EXPECT_EQ(AddConstraint(&w.simulation, w.world.get(), nullptr, data.get()), nullptr);

  ConstraintPtr pinned(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
  ASSERT_TRUE(pinned);
  EXPECT_EQ(&pinned->GetKitConstraint()->getRigidBodyA(), w.world->GetKitBody());
  EXPECT_EQ(&pinned->GetKitConstraint()->getRigidBodyB(), ball->GetKitBody());
  EXPECT_EQ(w.simulation.GetKitWorld().getNumConstraints(), 1);
  pinned.reset();
  EXPECT_EQ(w.simulation.GetKitWorld().getNumConstraints(), 0);
}

TEST(ConstraintRules, JointsWithUnusableAxesAreRefused) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, 100, 0});
  const Vec3 x{1, 0, 0}, zero{};
  DataPtr hinge(MakeHingeConstraint({}, {}, x, zero));
  DataPtr slider(MakePrismaticConstraint({}, {}, x, x, zero, x, 0, 10, 0));
  EXPECT_EQ(AddConstraint(&w.simulation, nullptr, ball.get(), hinge.get()), nullptr);
  EXPECT_EQ(AddConstraint(&w.simulation, nullptr, ball.get(), slider.get()), nullptr);
}

// Figures that would drive the solver to infinite impulses and NaN poses make no joint, whether
// they came as arguments (not checked when the data is made) or from a stream (finite but huge).
TEST(ConstraintRules, JointsWithFiguresTheSolverCannotHoldAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  struct Case {
    const char* what;
    CPhysicsConstraintData* data;
  };
  const Case cases[] = {
      {"pivot not a number", MakeBallAndSocketConstraint({nan, 0, 0}, {})},
      {"pivot infinite", MakeBallAndSocketConstraint({}, {0, -inf, 0})},
      {"pivot far away", MakeStiffSpringConstraint({1e30f, 0, 0}, {}, 100)},
      {"rest length far away", MakeStiffSpringConstraint({}, {}, 1e32f)},
      {"hinge limit not a number", MakeLimitedHingeConstraint({}, {}, z, z, x, x, nan, 1, 0)},
      {"ragdoll cone not a number", MakeRagdollConstraint({}, {}, x, x, y, y, nan, 1, -1, -1, 1, 0)},
      {"wheel strength not a number", MakeWheelConstraint({}, {}, x, y, y, -10, 10, nan, 0.5f)},
  };
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, -100, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataPtr data(c.data);
    ASSERT_TRUE(data);
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
    EXPECT_FALSE(joint);
  }
  // Far but within reach still joins, and the world stays finite.
  DataPtr far(test::ConstraintRecord(1).V({1e6f, 0, 0}).V({}).F32(1e4f).Read());
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), far.get()));
  ASSERT_TRUE(joint);
  w.StepFor(0.5f);
  const Vec3 p = PositionOf(*ball);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// The stream reader and the joint share one bound (1e6 kit units, 1e8 engine units, on every axis):
// a record the reader takes always makes a joint, and that joint keeps the world finite.
TEST(ConstraintRules, EveryRecordTheReaderTakesMakesAJoint) {
  const Vec3 far{1e8f, -1e8f, 1e8f}, x{1, 0, 0}, y{0, 1, 0};
  const test::ConstraintRecord records[] = {
      test::ConstraintRecord(0).V(far).V({-1e8f, 0, 0}),
      test::ConstraintRecord(1).V(far).V({}).F32(1e6f),
      test::ConstraintRecord(1).V({}).V({}).F32(-1e6f),
      test::ConstraintRecord(2).V(far).V(far).V(x).V(y),
      test::ConstraintRecord(3).V({}).V(far).V(x).V(x).V(y).V(y).Floats({1, -1, 1}),
      test::ConstraintRecord(4).V(far).V({}).V(y).V(y).V(x).V(x).Floats({0.5f, 0.5f, 1, 1, 1, 1, 0}),
      test::ConstraintRecord(5).V(far).V(far).V(x).V(y).V(y).Floats({-20, 20, 1, 1}),
      test::ConstraintRecord(6).V({}).V(far).V(x).V(x).V(y).V(y).Floats({-1e8f, 1e8f, 1}),
  };
  for (const test::ConstraintRecord& record : records) {
    SCOPED_TRACE(testing::Message() << "type " << int{record.Bytes()[0]});
    WorldWithBody w;
    test::BodyPtr ball = w.Ball({0, -100, 0});
    DataPtr data(record.Read());
    ASSERT_TRUE(data);
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
    ASSERT_TRUE(joint);
    w.StepFor(1.0f);
    const Vec3 p = PositionOf(*ball);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
}

TEST(ConstraintSimulation, StiffSpringPendulumKeepsItsLength) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({300, 1000, 0});
  DataPtr data(MakeStiffSpringConstraint({0, 1000, 0}, {}, 300));
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
  ASSERT_TRUE(joint);
  float lowest = 1000;
  for (int i = 0; i < 300; ++i) {
    w.simulation.Step(kFrame, kFrame, 4);
    const Vec3 p = PositionOf(*ball);
    lowest = std::min(lowest, p.y);
    ASSERT_NEAR(Distance(p, {0, 1000, 0}), 300, 6) << "step " << i;
  }
  EXPECT_LT(lowest, 750);  // it swung through the bottom rather than hanging still
}

TEST(ConstraintSimulation, BallAndSocketKeepsThePivotsTogether) {
  WorldWithBody w;
  // A horizontal rod hung by its end: gravity swings it down.
  test::BodyPtr ball = w.Rod({50, 500, 0});
  DataPtr data(MakeBallAndSocketConstraint({0, 500, 0}, {-50, 0, 0}));
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
  ASSERT_TRUE(joint);
  for (int i = 0; i < 180; ++i) {
    w.simulation.Step(kFrame, kFrame, 4);
    RigidTransform t;
    ball->GetTransform(t);
    const btVector3 pivot = ToKitTransform(t) * btVector3(-0.5f, 0, 0);
    ASSERT_LT(pivot.distance(btVector3(0, 5, 0)), 0.05f) << "step " << i;
  }
  EXPECT_LT(PositionOf(*ball).y, 475);  // it swung down
}

TEST(ConstraintSimulation, LimitedHingeStaysWithinItsLimits) {
  struct Case {
    float minimum, maximum;
  };
  for (const Case& c : {Case{-0.4f, 0.9f}, Case{-1.2f, 0.2f}}) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
    WorldWithBody w;
    // A rod along x hinged by its end about z at the world's origin: gravity swings it down.
    test::BodyPtr ball = w.Rod({50, 0, 0});
    const Vec3 z{0, 0, 1}, x{1, 0, 0};
    DataPtr data(MakeLimitedHingeConstraint({}, {-50, 0, 0}, z, z, x, x, c.minimum, c.maximum, 0));
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
    ASSERT_TRUE(joint);
    float least = 0;
    for (int i = 0; i < 240; ++i) {
      w.simulation.Step(kFrame, kFrame, 4);
      const float angle = AngleAboutZ(*ball);
      least = std::min(least, angle);
      ASSERT_GE(angle, c.minimum - 0.1f) << "step " << i;
      ASSERT_LE(angle, c.maximum + 0.1f) << "step " << i;
    }
    EXPECT_LT(least, c.minimum + 0.1f);                // it reached the lower limit
    EXPECT_NEAR(AngleAboutZ(*ball), c.minimum, 0.03f);  // and came to rest on it
  }
}

// The hinge turns about its axis whatever the perpendicular axis leans: a perpendicular that is
// not quite at right angles, or runs along the axis, only picks where the angle counts from.
TEST(ConstraintSimulation, LimitedHingeTurnsAboutItsAxisWhateverThePerpendicular) {
  struct Case {
    const char* name;
    Vec3 perpendicular;
  };
  for (const Case& c : {Case{"square", {1, 0, 0}}, Case{"leaning", {1, 0, 0.5f}}, Case{"along the axis", {0, 0, 1}},
                        Case{"against the axis", {0, 0, -2}}}) {
    SCOPED_TRACE(c.name);
    WorldWithBody w;
    // A rod along x hinged by its end about z at the world's origin: gravity swings it down.
    test::BodyPtr rod = w.Rod({50, 0, 0});
    const Vec3 z{0, 0, 1};
    DataPtr data(MakeLimitedHingeConstraint({}, {-50, 0, 0}, z, z, c.perpendicular, c.perpendicular, -3, 3, 0));
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, rod.get(), data.get()));
    ASSERT_TRUE(joint);
    for (int i = 0; i < 60; ++i) {
      w.simulation.Step(kFrame, kFrame, 4);
      RigidTransform t;
      rod->GetTransform(t);
      ASSERT_LT(std::fabs(t.rotation.x) + std::fabs(t.rotation.y), 0.005f) << "step " << i;
      ASSERT_NEAR(t.position.z, 0, 1) << "step " << i;
    }
    EXPECT_LT(PositionOf(*rod).y, -10);  // it swung down about z
  }
}

TEST(ConstraintSimulation, PrismaticTravelsOnlyAlongItsAxisWithinItsLimits) {
  WorldWithBody w;
  test::BodyPtr ball = w.Ball({0, 0, 0});
  // Vertical travel from -50 to +20 units: gravity pulls the ball down to the lower stop.
  const Vec3 y{0, 1, 0}, x{1, 0, 0};
  DataPtr data(MakePrismaticConstraint({}, {}, y, y, x, x, 20, -50, 0));
  ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, ball.get(), data.get()));
  ASSERT_TRUE(joint);
  ball->SetLinearVelocity({300, 0, 200});  // across the axis: the joint must stop it
  for (int i = 0; i < 120; ++i) {
    w.simulation.Step(kFrame, kFrame, 4);
    const Vec3 p = PositionOf(*ball);
    ASSERT_NEAR(p.x, 0, 1) << "step " << i;
    ASSERT_NEAR(p.z, 0, 1) << "step " << i;
    ASSERT_GE(p.y, -58) << "step " << i;
  }
  EXPECT_NEAR(PositionOf(*ball).y, -50, 1);
}

TEST(ConstraintSimulation, WheelHoldsTheAxleWhileTheSuspensionTravelsWithinLimits) {
  const Vec3 x{1, 0, 0}, y{0, 1, 0};
  struct Case {
    const char* what;
    DataPtr data;
  };
  Case cases[] = {
      {"made", DataPtr(MakeWheelConstraint({}, {}, x, y, y, -30, 10, 0.1f, 0.5f))},
      // streamed strength and damping are kept raw; the joint still treats them as fractions
      {"streamed", DataPtr(test::ConstraintRecord(5).V({}).V({}).V(x).V(y).V(y).Floats({-30, 10, 3, -2}).Read())},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.data);
    WorldWithBody w;
    test::BodyPtr wheel = w.Ball({0, 0, 0});
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, wheel.get(), c.data.get()));
    ASSERT_TRUE(joint);
    wheel->SetLinearVelocity({200, 0, 200});
    for (int i = 0; i < 120; ++i) {
      w.simulation.Step(kFrame, kFrame, 4);
      const Vec3 p = PositionOf(*wheel);
      ASSERT_NEAR(p.x, 0, 1) << "step " << i;
      ASSERT_NEAR(p.z, 0, 1) << "step " << i;
      ASSERT_GE(p.y, -31) << "step " << i;
      ASSERT_LE(p.y, 11) << "step " << i;
    }
    Vec3 v;
    wheel->GetLinearVelocity(v);
    EXPECT_LT(std::fabs(v.y), 50) << "the suspension settles";
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A joint made outside the world takes no part in the step until it is added, and leaves it again
// when removed; two bodies need no world body.
TEST(ConstraintRules, AJointMadeOutsideTheWorldJoinsAndLeavesOnRequest) {
  CPhysicsSimulation simulation;
  ShapeRef shape = test::SphereShape(10);
  test::BodyPtr a = test::MakeBody(test::DescOf(simulation, shape.get(), {0, 100, 0}));
  test::BodyPtr b = test::MakeBody(test::DescOf(simulation, shape.get(), {0, 300, 0}));
  a->SetKeyframed(true);  // holds b up while joined
  test::DataPtr data(MakeBallAndSocketConstraint({0, 100, 0}, {0, -100, 0}));
  ConstraintPtr joint(MakeConstraint(&simulation, a.get(), b.get(), data.get()));
  ASSERT_TRUE(joint);
  EXPECT_FALSE(joint->IsInWorld());
  EXPECT_EQ(simulation.GetKitWorld().getNumConstraints(), 0);

  joint->AddToWorld();
  joint->AddToWorld();
  EXPECT_EQ(simulation.GetKitWorld().getNumConstraints(), 1);
  for (int i = 0; i < 60; ++i) simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_NEAR(test::PositionOf(*b).y, 300.0f, 2.0f) << "held by the joint";

  joint->RemoveFromWorld();
  EXPECT_FALSE(joint->IsInWorld());
  EXPECT_EQ(simulation.GetKitWorld().getNumConstraints(), 0);
  for (int i = 0; i < 30; ++i) simulation.Step(1.0f / 60, 1.0f / 60, 1);
  EXPECT_LT(test::PositionOf(*b).y, 250.0f) << "falls once the joint is out";
  joint.reset();
  EXPECT_EQ(simulation.GetKitWorld().getNumConstraints(), 0);
}

}  // namespace
}  // namespace qv
