/*
 * Checks the numeric helpers of the animation code against values worked out by hand: decoding
 * 16-bit key values, interpolating rotations, sorting layer weights by threshold, and adding a
 * rotation in either order. The tests keep no shared state and can run in any order; what they
 * have in common is a comparison of quaternions component by component. Most walk a table of cases
 * whose rows sit on or close to the limits where the result changes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/math/AnimationMath.h"

namespace qv {
namespace {

// A quaternion and its negation are the same rotation but fail here, so the expected values also
// fix the sign.
void ExpectNearQuat(const Quaternion& actual, const Quaternion& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

TEST(KeyDecodingTest, QuantisedValues) {
  struct Case {
    int16_t x, y, z;
    Vec3 position;
    Quaternion rotation;
  };
  // One position unit is 0.05 and one rotation unit is 1/32767: a stored 20 gives 1.0 as a
  // position and about 0.0006 as a rotation component. For 23170 twice, the squares add up to just
  // over 1, so w comes out as 0.
  const double step = 1.0 / 32767.0;
  const Case cases[] = {
      {0, 0, 0, {0, 0, 0}, {0, 0, 0, 1}},
      {20, -40, 1, {1.0f, -2.0f, 0.05f}, {float(20 * step), float(-40 * step), float(step), 1.0f}},
      {32767, 0, 0, {1638.35f, 0, 0}, {1.0f, 0, 0, 0}},
      {-32767, 0, 0, {-1638.35f, 0, 0}, {-1.0f, 0, 0, 0}},
      // Past the unit sphere: w is clamped to 0, never NaN.
      {32767, 32767, 32767, {1638.35f, 1638.35f, 1638.35f}, {1.0f, 1.0f, 1.0f, 0.0f}},
      {23170, 23170, 0, {1158.5f, 1158.5f, 0}, {float(23170 * step), float(23170 * step), 0, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    const Vec3 p = DecodeKeyPosition6(c.x, c.y, c.z);
    EXPECT_FLOAT_EQ(p.x, c.position.x);
    EXPECT_FLOAT_EQ(p.y, c.position.y);
    EXPECT_FLOAT_EQ(p.z, c.position.z);
    const Quaternion q = DecodeKeyRotation6(c.x, c.y, c.z);
    EXPECT_FALSE(std::isnan(q.w));
    // w is not stored but rebuilt from the other three, and the root taken is the non-negative
    // one.
    EXPECT_GE(q.w, 0.0f);
    ExpectNearQuat(q, c.rotation, 1e-4f);
  }
  EXPECT_EQ(kKeyRotationStep, 3.0518509e-5f);
}

TEST(SlerpTest, ArcsAndLinearFallback) {
  const float h = std::sqrt(0.5f);
  const Quaternion identity{0, 0, 0, 1};
  const Quaternion quarterZ{0, 0, h, h};      // 90 degrees about z
  const Quaternion negQuarterZ{0, 0, -h, -h};  // the same rotation, other hemisphere
  // Quaternions hold the half angle: 0.3926991 is 22.5 degrees in radians, which makes a turn of
  // 45 degrees.
  const Quaternion eighthZ{0, 0, std::sin(0.3926991f), std::cos(0.3926991f)};
  // Nearly equal: cosine above 0.99999, so the plain weights apply (and the result is not
  // renormalised).
  const Quaternion nearly{0.004f, 0, 0, 1};
  struct Case {
    const char* what;
    Quaternion a, b;
    float t;
    Quaternion expected;
  };
  const Case cases[] = {
      {"start", identity, quarterZ, 0.0f, identity},
      {"end", identity, quarterZ, 1.0f, quarterZ},
      {"half way on the arc", identity, quarterZ, 0.5f, eighthZ},
      {"shorter arc through the negated end", identity, negQuarterZ, 0.5f, eighthZ},
      {"linear when nearly equal", identity, nearly, 0.5f, {0.002f, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNearQuat(Slerp(c.a, c.b, c.t), c.expected, 1e-6f);
  }
}

// The three tests are not complements: 0.005 is neither zero nor blending, and 0.99995 is both
// full and blending. Exactly 0.01 does not blend yet.
TEST(LayerWeightTest, Thresholds) {
  struct Case {
    float weight;
    bool zero, full, blends;
  };
  const Case cases[] = {
      {0.0f, true, false, false},     {0.0001f, true, false, false}, {-0.0001f, true, false, false},
      {0.0002f, false, false, false}, {0.005f, false, false, false}, {0.01f, false, false, false},
      {0.0101f, false, false, true},  {0.99995f, false, true, true}, {1.00005f, false, true, true},
      {0.9998f, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(IsZeroLayerWeight(c.weight), c.zero);
    EXPECT_EQ(IsFullLayerWeight(c.weight), c.full);
    EXPECT_EQ(LayerBlendsAtWeight(c.weight), c.blends);
  }
}

// The two evaluators' additive orders differ exactly when the rotations do not commute.
TEST(AdditiveRotationTest, EachEvaluatorKeepsItsOwnOrder) {
  const float h = std::sqrt(0.5f);
  const Quaternion pose{h, 0, 0, h};   // 90 degrees about x
  const Quaternion layer{0, h, 0, h};  // 90 degrees about y
  // Hamilton products worked by hand: (0,h,0,h) x (h,0,0,h) and (h,0,0,h) x (0,h,0,h).
  ExpectNearQuat(AddRotationLayerFirst(pose, layer), {0.5f, 0.5f, -0.5f, 0.5f}, 1e-6f);
  // With the same two turns, the orders differ only in the sign of z.
  ExpectNearQuat(AddRotationPoseFirst(pose, layer), {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f);
}

}  // namespace
}  // namespace qv
