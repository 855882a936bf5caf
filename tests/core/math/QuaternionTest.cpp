/*
 * Checks quaternion conversion, rotation and multiplication against values built another way:
 * matrices written out by hand and axis-angle quaternions from the standard sine and cosine.
 * AxisAngle and Rows supply the inputs, and the two Expect helpers compare component by component
 * within a tolerance. RotateVector is the yardstick for the matrix, axis and product tests, so an
 * error in it can make several of them fail together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/math/Math.h"

namespace qv {
namespace {

// Builds (axis · sin(angle/2), cos(angle/2)). The axis is taken by value because it is normalised
// in place. A half turn about y has a half angle of 90 degrees and gives {0, 1, 0, 0}, up to
// rounding.
Quaternion AxisAngle(Vec3 axis, float angle) {
  axis.Normalize();
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, float tolerance) {
  // A negative dot product means the two lie on opposite sides, so the expected value is negated
  // first. For {0, 0, 0, -1} against {0, 0, 0, 1} the dot is -1 and w compares -1 with -1.
  const float dot =
      actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(actual.x, sign * expected.x, tolerance);
  EXPECT_NEAR(actual.y, sign * expected.y, tolerance);
  EXPECT_NEAR(actual.z, sign * expected.z, tolerance);
  EXPECT_NEAR(actual.w, sign * expected.w, tolerance);
}

void ExpectNearVec(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Takes rows, as a matrix is written on paper, while the rotated axes are its columns. The fourth
// column keeps its default.
Matrix3x4 Rows(Vec3 r0, Vec3 r1, Vec3 r2) {
  Matrix3x4 m;
  m.m[0][0] = r0.x, m.m[0][1] = r0.y, m.m[0][2] = r0.z;
  m.m[1][0] = r1.x, m.m[1][1] = r1.y, m.m[1][2] = r1.z;
  m.m[2][0] = r2.x, m.m[2][1] = r2.y, m.m[2][2] = r2.z;
  return m;
}

struct MatrixCase {
  std::string name;
  Matrix3x4 matrix;
  Quaternion expected;
  // FromMatrix3x4 returns a code for the branch it took: 0 for the trace, and 2, 4 or 9 when the
  // x, y or z diagonal element is the largest.
  int expectedCode;
  float tolerance = 2e-6f;
};

TEST(QuaternionFromMatrix, TakesTheBranchTheTraceAndLargestDiagonalSelect) {
  const float pi = 3.14159265f;
  // Close to a half turn each diagonal element is about 2a² - 1 for the unit axis component a.
  // Here that is roughly -0.92, -0.82 and 0.74, so z's is the largest.
  const Vec3 tiltedAxis{0.2f, 0.3f, 0.93f};
  const std::vector<MatrixCase> cases = {
      {"identity", Matrix3x4(), {0, 0, 0, 1}, 0},
      {"half turn about y", Rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 1, 0, 0}, 4},
      {"half turn about x", Rows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {1, 0, 0, 0}, 2},
      {"half turn about z", Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 1, 0}, 9},
      {"quarter turn about x", Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), AxisAngle({1, 0, 0}, pi / 2), 0},
      // Trace 1 + 2 cos(3.1) ≈ -0.9983 is not below -0.999: still the trace branch, whose small w
      // costs a few digits.
      {"3.1 about a tilted axis", AxisAngle(tiltedAxis, 3.1f).ToMatrix3x4(), AxisAngle(tiltedAxis, 3.1f), 0,
       2e-5f},
      // Trace ≈ -0.9997: the largest diagonal element is z's.
      {"3.13 about a tilted axis", AxisAngle(tiltedAxis, 3.13f).ToMatrix3x4(), AxisAngle(tiltedAxis, 3.13f),
       9},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the expected components is 9, so one that the conversion failed to write would show
    // up.
    Quaternion q{9, 9, 9, 9};
    EXPECT_EQ(q.FromMatrix3x4(c.matrix), c.expectedCode);
    ExpectSameRotation(q, c.expected, c.tolerance);
  }
}

TEST(QuaternionFromMatrix, IdentityGivesTheExactIdentity) {
  // Stricter than the table above: no tolerance, and w must be +1, not the equivalent -1.
  Quaternion q{1, 2, 3, 4};
  ASSERT_EQ(q.FromMatrix3x4(Matrix3x4()), 0);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);
}

TEST(QuaternionToMatrix, NormalisesAndAgreesWithRotateVector) {
  const Quaternion q = AxisAngle({1, -2, 0.5f}, 1.2f);
  // Matrix terms are products of two components, so doubling q would make them four times as large
  // if the conversion did not divide by the squared length.
  const Quaternion doubled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
  const Matrix3x4 m = q.ToMatrix3x4();
  const Matrix3x4 m2 = doubled.ToMatrix3x4();
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m.m[r][3], 0.0f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], m2.m[r][c], 1e-6f);
  }
  const Vec3 v{3, -1, 7};
  ExpectNearVec(m.TransformVector(v), q.RotateVector(v), 1e-5f);
  // The matrix columns are the rotated axes; the third is the forward direction.
  ExpectNearVec({m.m[0][2], m.m[1][2], m.m[2][2]}, q.GetForward(), 1e-6f);
  ExpectNearVec(q.RotateVector({0, 0, 1}), q.GetForward(), 1e-6f);
}

TEST(QuaternionAxes, AreTheRotatedUnitXAndY) {
  // Unit quaternions spread over the sphere: normalised four-dimensional Gaussian samples (a fixed
  // seed), and the quarter and half turns about each axis.
  std::mt19937 random(20240611u);
  // The standard fixes the generator's output but not this distribution's algorithm, so the
  // samples may differ between standard libraries. The trace below prints the failing quaternion
  // for that reason.
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  std::vector<Quaternion> rotations = {AxisAngle({1, 0, 0}, 1.5707964f), AxisAngle({0, 1, 0}, 3.1415927f),
                                       AxisAngle({0, 0, 1}, -1.5707964f), Quaternion{}};
  for (int i = 0; i < 200; ++i) {
    Quaternion q{gauss(random), gauss(random), gauss(random), gauss(random)};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    rotations.push_back({q.x / length, q.y / length, q.z / length, q.w / length});
  }
  for (const Quaternion& q : rotations) {
    SCOPED_TRACE(testing::Message() << q.x << ", " << q.y << ", " << q.z << ", " << q.w);
    ExpectNearVec(q.GetAxisX(), q.RotateVector({1, 0, 0}), 1e-5f);
    ExpectNearVec(q.GetAxisY(), q.RotateVector({0, 1, 0}), 1e-5f);
  }
}

TEST(QuaternionMultiply, IsTheHamiltonProductAppliedRightFirst) {
  // Turns about different axes do not commute, so a product with its operands swapped would put v
  // elsewhere.
  const Quaternion a = AxisAngle({0, 1, 0}, 0.7f);
  const Quaternion b = AxisAngle({1, 0, 0}, -1.1f);
  const Vec3 v{1, 2, 3};
  ExpectNearVec(Quaternion::Multiply(a, b).RotateVector(v), a.RotateVector(b.RotateVector(v)), 1e-5f);
  // i × j = k.
  const Quaternion k = Quaternion::Multiply({1, 0, 0, 0}, {0, 1, 0, 0});
  // Exact comparison works because the factors are only zeros and ones.
  EXPECT_EQ(k.x, 0.0f);
  EXPECT_EQ(k.y, 0.0f);
  EXPECT_EQ(k.z, 1.0f);
  EXPECT_EQ(k.w, 0.0f);
}

TEST(QuaternionFromEuler, IsRotationAboutYTimesXTimesZ) {
  // Radians about x, y and z, in argument order. 6.0 and -4.0 lie beyond a half turn.
  const float angles[][3] = {{0, 0, 0},           {0.5f, 0, 0},        {0, -1.2f, 0},      {0, 0, 2.0f},
                             {0.3f, 0.7f, -1.1f}, {-2.5f, 3.0f, 1.4f}, {6.0f, -4.0f, 0.1f}};
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    Quaternion q;
    q.FromEuler(a[0], a[1], a[2]);
    // The rightmost factor acts first: the z turn, then x, then y.
    const Quaternion expected =
        Quaternion::Multiply(Quaternion::Multiply(AxisAngle({0, 1, 0}, a[1]), AxisAngle({1, 0, 0}, a[0])),
                             AxisAngle({0, 0, 1}, a[2]));
    ExpectSameRotation(q, expected, 5e-6f);
  }
}

}  // namespace
}  // namespace qv
