/*
 * Checks inversion and composition of scaled and rigid transforms mainly by where points end up.
 * Apply spells out the mapping of a scaled transform, while rigid ones use their own
 * TransformPoint. Results that pass through different arithmetic are compared within a tolerance;
 * where a shortcut must equal the general Multiply, ExpectSameBits allows none. SomeRotation
 * supplies unit rotations for these cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/math/Math.h"

namespace qv {
namespace {

// Rotates, scales, then moves. The scale is a single number, so rotating and scaling could be
// swapped, but the move has to come last.
Vec3 Apply(const ScaledTransform& t, const Vec3& p) {
  return t.position + t.scale * t.rotation.RotateVector(p);
}

void ExpectNearVec(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares by value with no tolerance: 0 and -0 count as equal, and a NaN in either one fails.
void ExpectSameBits(const ScaledTransform& a, const ScaledTransform& b) {
  EXPECT_EQ(a.position.x, b.position.x);
  EXPECT_EQ(a.position.y, b.position.y);
  EXPECT_EQ(a.position.z, b.position.z);
  EXPECT_EQ(a.rotation.x, b.rotation.x);
  EXPECT_EQ(a.rotation.y, b.rotation.y);
  EXPECT_EQ(a.rotation.z, b.rotation.z);
  EXPECT_EQ(a.rotation.w, b.rotation.w);
  EXPECT_EQ(a.scale, b.scale);
}

// A unit rotation: FromEuler's approximate sines leave its norm a few 1e-7 off 1, which a
// transform and its inverse would compound into the position.
Quaternion SomeRotation(float a, float b, float c) {
  Quaternion q;
  q.FromEuler(a, b, c);
  // Computed in double so that the norm's own rounding does not put back an error of the size
  // being removed.
  const double norm =
      std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  return {float(q.x / norm), float(q.y / norm), float(q.z / norm), float(q.w / norm)};
}

TEST(ScaledTransformInvert, TimesItsInverseIsTheIdentity) {
  const ScaledTransform transforms[] = {
      {{10, -20, 30}, SomeRotation(0.4f, -1.3f, 2.2f), 2.5f},
      {{-3, 8, 1}, SomeRotation(-2.0f, 0.6f, 0.0f), 4.0f},
      {{0.5f, 0, -7}, SomeRotation(3.0f, 0.1f, -0.2f), 0.25f},
      {{0, 0, 0}, Quaternion(), 1.0f},
  };
  for (const ScaledTransform& t : transforms) {
    ScaledTransform inverse = t;
    // Invert works in place, hence the copy; t is needed again for both products. A scale of 2.5
    // becomes 0.4.
    inverse.Invert();
    for (const ScaledTransform& product :
         {ScaledTransform::Multiply(t, inverse), ScaledTransform::Multiply(inverse, t)}) {
      ExpectNearVec(product.position, {0, 0, 0}, 1e-5f);
      EXPECT_NEAR(product.rotation.x, 0.0f, 1e-5f);
      EXPECT_NEAR(product.rotation.y, 0.0f, 1e-5f);
      EXPECT_NEAR(product.rotation.z, 0.0f, 1e-5f);
      // w may be 1 or -1, since both stand for no rotation.
      EXPECT_NEAR(std::fabs(product.rotation.w), 1.0f, 1e-5f);
      EXPECT_NEAR(product.scale, 1.0f, 1e-5f);
    }
    const Vec3 p{3, -4, 5};
    ExpectNearVec(Apply(inverse, Apply(t, p)), p, 1e-4f);
  }
}

TEST(ScaledTransformInvert, ZeroScaleGivesZeroInverseScaleNotInfinity) {
  const Quaternion rotation = SomeRotation(0.3f, 0.2f, 0.1f);
  ScaledTransform t{{1, 2, 3}, rotation, 0.0f};
  t.Invert();
  // Dividing by a zero scale would give infinity, and NaN once multiplied by zero. The inverse
  // scale is 0 instead, which also collapses the position to the origin; the rotation is still
  // inverted.
  EXPECT_EQ(t.scale, 0.0f);
  EXPECT_EQ(t.position, (Vec3{0, 0, 0}));
  // Inverting a unit rotation only flips the signs of x, y and z, so exact comparison holds.
  EXPECT_EQ(t.rotation.x, -rotation.x);
  EXPECT_EQ(t.rotation.y, -rotation.y);
  EXPECT_EQ(t.rotation.z, -rotation.z);
  EXPECT_EQ(t.rotation.w, rotation.w);
}

TEST(ScaledTransformCompose, MatchesMultiplyWithUnitScaleAndMapsPointsThroughBoth) {
  const ScaledTransform a{{5, 1, -2}, SomeRotation(0.9f, -0.4f, 1.7f), 3.0f};
  const RigidTransform b{{-1, 2, 0.5f}, SomeRotation(-0.6f, 2.1f, 0.3f)};
  const ScaledTransform composed = ScaledTransform::Compose(a, b);
  // The rigid part counts as scale 1: its position is still multiplied by a's scale of 3, but the
  // resulting scale stays 3.
  ExpectSameBits(composed, ScaledTransform::Multiply(a, {b.position, b.rotation, 1.0f}));
  EXPECT_EQ(composed.scale, a.scale);
  const Vec3 p{2, -3, 4};
  ExpectNearVec(Apply(composed, p), Apply(a, b.TransformPoint(p)), 1e-4f);
}

TEST(ScaledTransformMultiply, ScalesMultiplyAndRigidOuterKeepsTheInnerScale) {
  const ScaledTransform a{{1, 2, 3}, SomeRotation(0.2f, 0.5f, -0.8f), 2.0f};
  const ScaledTransform b{{-4, 0, 6}, SomeRotation(1.0f, 0.0f, 0.4f), 0.5f};
  const ScaledTransform ab = ScaledTransform::Multiply(a, b);
  // 2 × 0.5 is exact in binary, so no tolerance is needed.
  EXPECT_EQ(ab.scale, 1.0f);
  const Vec3 p{1, 1, -1};
  ExpectNearVec(Apply(ab, p), Apply(a, Apply(b, p)), 1e-5f);

  const RigidTransform rigid{a.position, a.rotation};
  // With a rigid outer transform the result keeps b's scale of 0.5.
  ExpectSameBits(ScaledTransform::MultiplyRigid(rigid, b),
                 ScaledTransform::Multiply({a.position, a.rotation, 1.0f}, b));
}

TEST(TransformIdentity, DefaultsSetAndSetIdentity) {
  // Position, rotation and scale all start away from the identity, so a member that SetIdentity
  // skipped would be noticed.
  ScaledTransform t{{1, 2, 3}, {0, 1, 0, 0}, 4.0f};
  t.SetIdentity();
  ExpectSameBits(t, ScaledTransform());
  EXPECT_EQ(t.rotation.w, 1.0f);
  EXPECT_EQ(t.scale, 1.0f);

  RigidTransform r;
  EXPECT_EQ(r.TransformPoint({7, 8, 9}), (Vec3{7, 8, 9}));
  r.Set({1, 0, 0}, {0, 0, 1, 0});  // half turn about z, then move along x
  // The half turn takes (1, 2, 3) to (-1, -2, 3), and the move then gives (0, -2, 3). Moving first
  // would give (-2, -2, 3).
  ExpectNearVec(r.TransformPoint({1, 2, 3}), {0, -2, 3}, 1e-6f);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A rigid placement composed with its inverse maps points back; composition applies the inner
// placement first.
TEST(RigidTransformTest, InvertAndComposeMapPointsLikeTheirParts) {
  // The unnamed namespace reopened here is the same one as above within this source file, so
  // SomeRotation and ExpectNearVec are visible.
  const RigidTransform outer({1, -2, 3}, SomeRotation(0.3f, -1.1f, 0.7f));
  const RigidTransform inner({-4, 0.5f, 2}, SomeRotation(-0.8f, 0.2f, 1.9f));
  RigidTransform inverse = outer;
  inverse.Invert();
  const RigidTransform composed = RigidTransform::Compose(outer, inner);
  for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-5, 0.25f, 7}}) {
    ExpectNearVec(inverse.TransformPoint(outer.TransformPoint(p)), p, 1e-5f);
    // The two rotations differ in axis, so composing in the wrong order would send these points
    // elsewhere.
    ExpectNearVec(composed.TransformPoint(p), outer.TransformPoint(inner.TransformPoint(p)), 1e-5f);
  }
}

}  // namespace
}  // namespace qv
