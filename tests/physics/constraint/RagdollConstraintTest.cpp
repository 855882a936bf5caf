// A rod hung sideways by a ragdoll joint swings down under gravity until the limit that binds
// first stops it; spun about its own length, its twist is stopped by the twist limits.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/constraint/RagdollConstraint.h"
#include "tests/physics/constraint/ConstraintTestSupport.h"

namespace qv {
namespace {

using test::ConstraintPtr;
using test::ConstraintRecord;
using test::DataPtr;
using test::WorldWithBody;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kOvershoot = 0.1f;  // a limit met at speed is passed a little before the push back

struct Limits {
  float c1, c2, p1, p2, t1, t2;  // cone -c1..c2, plane -p1..p2, twist -t1..t2
};

// The rod lies along x from the world's origin; the twist axes are x, the plane axis as given.
DataPtr RagdollOf(const Limits& l, const Vec3& planeAxis) {
  const Vec3 x{1, 0, 0};
  return DataPtr(ConstraintRecord(4)
                     .V({})
                     .V({-50, 0, 0})
                     .V(planeAxis)
                     .V(planeAxis)
                     .V(x)
                     .V(x)
                     .Floats({l.c1, l.c2, l.p1, l.p2, l.t1, l.t2, 0})
                     .Read());
}

TEST(RagdollConstraint, SwingStopsAtTheLimitThatBindsFirst) {
  enum Which { kCone, kPlane };
  struct Case {
    const char* what;
    Limits limits;
    Vec3 planeAxis;
    Which which;
    float expected;  // the final cone angle or lean
  };
  const Case cases[] = {
      {"cone across the swing", {0.5f, 0.5f, 1.5f, 1.5f, 1, 1}, {0, 0, 1}, kCone, 0.5f},
      {"cone, short side", {0.3f, 1.2f, 1.5f, 1.5f, 1, 1}, {0, 1, 0}, kCone, 0.3f},
      {"cone, long side", {1.2f, 0.3f, 1.5f, 1.5f, 1, 1}, {0, 1, 0}, kCone, 1.2f},
      {"plane", {1.5f, 1.5f, 0.4f, 1.5f, 1, 1}, {0, 1, 0}, kPlane, -0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldWithBody w;
    test::BodyPtr rod = w.Rod({50, 0, 0});
    DataPtr data = RagdollOf(c.limits, c.planeAxis);
    ASSERT_TRUE(data);
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, rod.get(), data.get()));
    ASSERT_TRUE(joint);
    auto* ragdoll = dynamic_cast<CRagdollConstraint*>(joint->GetKitConstraint());
    ASSERT_NE(ragdoll, nullptr);
    const float coneLimit = std::max(c.limits.c1, c.limits.c2);
    for (int i = 0; i < 240; ++i) {
      w.simulation.Step(kFrame, kFrame, 4);
      const CRagdollConstraint::Angles a = ragdoll->Measure();
      ASSERT_LE(a.cone, coneLimit + kOvershoot) << "step " << i;
      ASSERT_GE(a.plane, -c.limits.p1 - kOvershoot) << "step " << i;
      ASSERT_LE(a.plane, c.limits.p2 + kOvershoot) << "step " << i;
    }
    const CRagdollConstraint::Angles a = ragdoll->Measure();
    EXPECT_NEAR(c.which == kCone ? a.cone : a.plane, c.expected, 0.03f);
    // The pivots stayed together: the rod's near end is at the origin.
    RigidTransform t;
    rod->GetTransform(t);
    EXPECT_LT((ToKitTransform(t) * btVector3(-0.5f, 0, 0)).length(), 0.03f);
  }
}

// A plane axis that leans towards the twist axis counts as its part square to the twist axis: the
// rod, measured from its own pose, stops at the same lean as with a square plane axis.
TEST(RagdollConstraint, ALeaningPlaneAxisLimitsTheLeanOutOfTheSquarePlane) {
  for (const Vec3& planeAxis : {Vec3{0, 1, 0}, Vec3{1, 2, 0}, Vec3{-1, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << planeAxis.x << "," << planeAxis.y << "," << planeAxis.z);
    WorldWithBody w;
    test::BodyPtr rod = w.Rod({50, 0, 0});
    DataPtr data = RagdollOf({1.5f, 1.5f, 0.4f, 1.5f, 1, 1}, planeAxis);
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, rod.get(), data.get()));
    ASSERT_TRUE(joint);
    w.StepFor(4.0f);
    RigidTransform t;
    rod->GetTransform(t);
    const btVector3 along = ToKitTransform(t).getBasis() * btVector3(1, 0, 0);
    EXPECT_NEAR(std::asin(along.y()), -0.4f, 0.03f);  // hangs at the lower plane limit
  }
}

// Plane or twist limits given the wrong way round are the same range: the rod swings down, settles
// and stays within it, instead of being pushed back and forth between the two bounds for ever.
TEST(RagdollConstraint, LimitsInTheWrongOrderHoldTheSameRange) {
  struct Case {
    const char* what;
    float planeMinimum, planeMaximum, twistMinimum, twistMaximum;
  };
  const Case cases[] = {
      {"plane", 0.3f, -0.3f, -1, 1},
      {"twist", -1.5f, 1.5f, 0.5f, -0.5f},
  };
  const Vec3 x{1, 0, 0}, z{0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldWithBody w;
    test::BodyPtr rod = w.Rod({50, 0, 0});
    DataPtr data(MakeRagdollConstraint({}, {-50, 0, 0}, x, x, z, z, 1.5f, c.planeMaximum, c.planeMinimum,
                                       c.twistMinimum, c.twistMaximum, 0));
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, rod.get(), data.get()));
    ASSERT_TRUE(joint);
    auto* ragdoll = dynamic_cast<CRagdollConstraint*>(joint->GetKitConstraint());
    ASSERT_NE(ragdoll, nullptr);
    w.StepFor(4.0f);
    Vec3 spin;
    rod->GetAngularVelocity(spin);
    EXPECT_LT(std::sqrt(spin.x * spin.x + spin.y * spin.y + spin.z * spin.z), 0.05f);
    const CRagdollConstraint::Angles a = ragdoll->Measure();
    EXPECT_LE(std::fabs(a.plane), 0.3f + kOvershoot);
    EXPECT_LE(std::fabs(a.twist), 1.0f + kOvershoot);
  }
}

TEST(RagdollConstraint, TwistStopsWithinItsLimitsOnEitherSide) {
  for (float spin : {6.0f, -6.0f}) {
    SCOPED_TRACE(spin);
    WorldWithBody w;
    test::BodyPtr rod = w.Rod({50, 0, 0});
    const Limits limits{1.5f, 1.5f, 1.5f, 1.5f, 0.2f, 0.5f};
    DataPtr data = RagdollOf(limits, {0, 0, 1});
    ConstraintPtr joint(AddConstraint(&w.simulation, nullptr, rod.get(), data.get()));
    ASSERT_TRUE(joint);
    auto* ragdoll = dynamic_cast<CRagdollConstraint*>(joint->GetKitConstraint());
    rod->SetAngularVelocity({spin, 0, 0});
    float least = 0, most = 0;
    for (int i = 0; i < 60; ++i) {
      w.simulation.Step(kFrame, kFrame, 4);
      const float twist = ragdoll->Measure().twist;
      least = std::min(least, twist);
      most = std::max(most, twist);
      ASSERT_GE(twist, -0.2f - kOvershoot) << "step " << i;
      ASSERT_LE(twist, 0.5f + kOvershoot) << "step " << i;
    }
    if (spin > 0) EXPECT_GT(most, 0.45f);
    else EXPECT_LT(least, -0.15f);
  }
}

}  // namespace
}  // namespace qv
