/*
 * Pins down the edge behaviour of the scalar helpers, vectors, boxes, planes, 3x4 matrices and
 * unit conversion. Each test is independent and uses small literal inputs whose results can be
 * worked out by hand, so most comparisons are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/math/Math.h"

namespace qv {
namespace {

TEST(FloatHelpers, SelectMinMaxClamp) {
  // Any first argument not below zero selects the second, and -0.0 counts as zero. NaN fails the
  // comparison and selects the third.
  EXPECT_EQ(FloatSelect(0.0f, 1.0f, 2.0f), 1.0f);
  EXPECT_EQ(FloatSelect(-0.0f, 1.0f, 2.0f), 1.0f);
  EXPECT_EQ(FloatSelect(-1e-30f, 1.0f, 2.0f), 2.0f);
  EXPECT_EQ(FloatSelect(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f), 2.0f);
  EXPECT_EQ(FloatMin(3.0f, -2.0f), -2.0f);
  EXPECT_EQ(FloatMax(3.0f, -2.0f), 3.0f);
  const struct {
    float v, expected;
  } clamps[] = {{-5.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {7.0f, 1.0f}};
  for (const auto& c : clamps) {
    EXPECT_EQ(FloatClamp(c.v, 0.0f, 1.0f), c.expected) << c.v;
    EXPECT_EQ(FloatClampAlias(c.v, 0.0f, 1.0f), c.expected) << c.v;
  }
  // The bound is inclusive: a difference of exactly 0.25 passes, the next float above 1.25 does
  // not.
  EXPECT_TRUE(FloatNearlyEqual(1.0f, 1.25f, 0.25f));
  EXPECT_FALSE(FloatNearlyEqual(1.0f, 1.2500001f, 0.25f));
  EXPECT_EQ(DoubleMax(1.5, 2.5), 2.5);
  EXPECT_EQ(DoubleMin(1.5, 2.5), 1.5);
  EXPECT_EQ(ClampDouble(9.0, -1.0, 1.0), 1.0);
  EXPECT_EQ(ClampDouble(-9.0, -1.0, 1.0), -1.0);
}

TEST(Vec3, NormalizeLeavesAZeroVectorUnchanged) {
  Vec3 zero{0, 0, 0};
  zero.Normalize();
  EXPECT_EQ(zero, (Vec3{0, 0, 0}));
  Vec3 v{3, 0, -4};
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, -0.8f);
  EXPECT_FLOAT_EQ(v.LengthSquared(), 1.0f);
}

TEST(Vec3, DivideDistanceAndCross) {
  Vec3 v{2, 4, -8};
  // Divide returns a new vector and leaves v alone, so DivideScalar below still starts from {2, 4,
  // -8}.
  EXPECT_EQ(v.Divide(4.0f), (Vec3{0.5f, 1.0f, -2.0f}));
  v.DivideScalar(2.0f);
  EXPECT_EQ(v, (Vec3{1, 2, -4}));
  EXPECT_EQ((Vec3{1, 2, 3}).Distance({4, 6, 3}), 5.0f);

  // out = other × this, also when out is this vector.
  const Vec3 x{1, 0, 0}, y{0, 1, 0};
  Vec3 out;
  x.CrossTo(out, y);
  EXPECT_EQ(out, (Vec3{0, 0, -1}));
  Vec3 self{1, 0, 0};
  // The output is also an input here, so each component must be read before it is overwritten.
  self.CrossTo(self, y);
  EXPECT_EQ(self, (Vec3{0, 0, -1}));
}

TEST(Aabb, ContainsIsInclusiveOnTheFaces) {
  const Aabb world{{-500000, -300000, -500000}, {500000, 300000, 500000}};
  EXPECT_TRUE(world.Contains({0, 0, 0}));
  EXPECT_TRUE(world.Contains({500000.0f, 0, 0}));
  EXPECT_TRUE(world.Contains({-500000.0f, -300000.0f, 500000.0f}));
  EXPECT_FALSE(world.Contains({500000.5f, 0, 0}));
  EXPECT_FALSE(world.Contains({0, 300000.5f, 0}));
  EXPECT_FALSE(world.Contains({0, 0, -500000.5f}));
  // Comparisons with NaN are false, so a test that only looked for coordinates outside the box
  // would let this point in.
  EXPECT_FALSE(world.Contains({std::numeric_limits<float>::quiet_NaN(), 0, 0}));
}

TEST(Plane, DistanceIsSignedAlongTheNormal) {
  // The distance is normal · point - 10: a height of 15 gives 5, a height of 4 gives -6.
  const Plane ground{{0, 1, 0}, 10.0f};
  EXPECT_EQ(ground.DistanceTo({5, 10, -3}), 0.0f);
  EXPECT_EQ(ground.DistanceTo({0, 15, 0}), 5.0f);
  EXPECT_EQ(ground.DistanceTo({0, 4, 0}), -6.0f);
}

TEST(Matrix3x4, SetColumnsKeepsTheTranslation) {
  Matrix3x4 m;
  m.m[0][3] = 10, m.m[1][3] = 20, m.m[2][3] = 30;
  m.SetColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});  // quarter turn about z
  EXPECT_EQ(m.m[0][3], 10.0f);
  EXPECT_EQ(m.TransformVector({1, 0, 0}), (Vec3{0, 1, 0}));
  // x is -2 + 10 = 8, y is 1 + 20 = 21 and z is 3 + 30 = 33. TransformVector above leaves the
  // translation out.
  EXPECT_EQ(m.TransformPoint({1, 2, 3}), (Vec3{8, 21, 33}));
}

TEST(PhysicsUnits, HundredthsOneWayAndHundredsBack) {
  const Vec4 kit = ToPhysicsUnits({100, -250, 3});
  EXPECT_FLOAT_EQ(kit.x, 1.0f);
  EXPECT_FLOAT_EQ(kit.y, -2.5f);
  EXPECT_FLOAT_EQ(kit.z, 0.03f);
  EXPECT_EQ(kit.w, 0.0f);
  // The fourth component, 7, must not affect the result.
  const Vec3 back = FromPhysicsUnits({1.0f, -2.5f, 0.5f, 7.0f});
  EXPECT_EQ(back, (Vec3{100, -250, 50}));
}

}  // namespace
}  // namespace qv
