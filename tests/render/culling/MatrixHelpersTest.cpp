// The matrix helpers against a plain double-precision oracle: rotations from an axis and an angle
// (Rodrigues' formula), placements as 3 x 4 matrices (the quaternion rotation written out), 4 x 4
// and 3 x 4 products, and the projective point transform.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/render/culling/MatrixHelpers.h"

namespace qv {
namespace {

// A double-precision matrix for column vectors, with the translation in column 3. It starts as the
// identity, and the helpers that fill only part of it rely on that.
struct M4d {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

M4d ToDouble(const Matrix4& a) {
  M4d out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c];
  }
  return out;
}

// Row 3 keeps the default (0, 0, 0, 1), so a 3 x 4 placement can go through the same 4 x 4 product
// as a full matrix.
M4d ToDouble(const Matrix3x4& a) {
  M4d out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) out.m[r][c] = a.m[r][c];
  }
  return out;
}

// With column vectors the result applies b first and then a.
M4d Product(const M4d& a, const M4d& b) {
  M4d out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The default identity has to be cleared before summing, or each diagonal element would come
      // out 1 too large.
      out.m[r][c] = 0.0;
      for (int k = 0; k < 4; ++k) out.m[r][c] += a.m[r][k] * b.m[k][c];
    }
  }
  return out;
}

// Rodrigues: I cos t + (1 - cos t) a aT + sin t [a]x, for a unit axis a.
M4d Rodrigues(const double a[3], double t) {
  const double c = std::cos(t);
  const double s = std::sin(t);
  // The cross-product matrix: k times v equals a × v.
  const double k[3][3] = {{0, -a[2], a[1]}, {a[2], 0, -a[0]}, {-a[1], a[0], 0}};
  M4d out;
  for (int r = 0; r < 3; ++r) {
    // For the z axis and a quarter turn, c = 0 and s = 1, so element (1, 0) is 1 and element (0,
    // 1) is -1: +x turns to +y. Column 3 and row 3 stay those of the identity.
    for (int col = 0; col < 3; ++col) out.m[r][col] = (r == col ? c : 0.0) + (1 - c) * a[r] * a[col] + s * k[r][col];
  }
  return out;
}

// q v q* for the quaternion q / |q|: v + 2w (u × v) + 2 u × (u × v), u the vector part.
void Rotate(const Quaternion& q, const double v[3], double out[3]) {
  // The quaternion need not be unit length but must not be zero, as its length is the divisor
  // below.
  const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  const double u[3] = {q.x / length, q.y / length, q.z / length};
  const double w = q.w / length;
  const double c1[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double c2[3] = {u[1] * c1[2] - u[2] * c1[1], u[2] * c1[0] - u[0] * c1[2], u[0] * c1[1] - u[1] * c1[0]};
  // For a half turn about z (u = (0, 0, 1), w = 0) and v = (1, 0, 0), c1 is (0, 1, 0) and c2 is
  // (-1, 0, 0), so out is (-1, 0, 0).
  for (int i = 0; i < 3; ++i) out[i] = v[i] + 2 * w * c1[i] + 2 * c2[i];
}

void ExpectNear(const M4d& actual, const M4d& expected, int rows, double tolerance) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "element " << r << ", " << c;
    }
  }
}

// GoogleTest builds a new fixture for each test, so every test starts from the same seed whatever
// runs before it. Within a test, an added draw shifts all the random values after it.
class MatrixHelpers : public testing::Test {
 protected:
  std::mt19937 rng{31};
  std::uniform_real_distribution<float> value{-10.0f, 10.0f};
  std::normal_distribution<double> gauss{0.0, 1.0};

  Matrix4 RandomMatrix4() {
    Matrix4 m;
    for (auto& row : m.m) {
      for (float& v : row) v = value(rng);
    }
    return m;
  }
  Matrix3x4 RandomMatrix3x4() {
    Matrix3x4 m;
    for (auto& row : m.m) {
      for (float& v : row) v = value(rng);
    }
    return m;
  }
  Quaternion RandomQuaternion() {
    // Braces evaluate their elements left to right, so the four draws have a fixed order.
    return {float(gauss(rng)), float(gauss(rng)), float(gauss(rng)), float(gauss(rng))};
  }
};

TEST_F(MatrixHelpers, AxisAngleRotationsMatchRodrigues) {
  // The range goes past a full turn (about 6.28) both ways, so the half angle can pass pi, where w
  // is negative again beyond a half turn.
  std::uniform_real_distribution<double> angle(-7.0, 7.0);
  for (int trial = 0; trial < 300; ++trial) {
    double axis[3] = {gauss(rng), gauss(rng), gauss(rng)};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& c : axis) c = float(c / length);  // the float axis the helper gets, in double
    // Rounded to float first, so that the oracle and the helper work from the same angle.
    const double t = float(angle(rng));
    const Quaternion q = QuaternionFromAxisAngle({float(axis[0]), float(axis[1]), float(axis[2])}, float(t));
    // The matrices below cannot tell q from -q, which give the same rotation, so the sign is
    // checked on the components themselves.
    EXPECT_NEAR(q.w, std::cos(t / 2), 1e-6);
    EXPECT_NEAR(q.x, axis[0] * std::sin(t / 2), 1e-6);
    const M4d expected = Rodrigues(axis, t);
    ExpectNear(ToDouble(q.ToMatrix3x4()), expected, 3, 1e-5);
    ExpectNear(ToDouble(QuaternionToMatrix4(q)), expected, 4, 1e-5);
  }
}

TEST_F(MatrixHelpers, FourByFourIdentityScaleAndProduct) {
  for (int trial = 0; trial < 200; ++trial) {
    const Matrix4 a = RandomMatrix4();
    const Matrix4 b = RandomMatrix4();
    // Elements reach 10 in size, so a sum of four products can reach 400, where neighbouring
    // floats are about 3e-5 apart; the tolerance leaves room for several roundings.
    ExpectNear(ToDouble(Matrix4Multiply(a, b)), Product(ToDouble(a), ToDouble(b)), 4, 1e-3);
    const Matrix4 same = Matrix4Multiply(Matrix4Identity(), a);
    for (int r = 0; r < 4; ++r) {
      // Exact equality holds because multiplying by 1 and adding zeros does not round.
      for (int c = 0; c < 4; ++c) EXPECT_EQ(same.m[r][c], a.m[r][c]);
    }
    // The scale multiplies rows 0-2 of what it is applied to, and leaves row 3.
    const float sx = value(rng), sy = value(rng), sz = value(rng);
    const Matrix4 scaled = Matrix4Multiply(Matrix4Scale(sx, sy, sz), a);
    const float factor[4] = {sx, sy, sz, 1.0f};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(scaled.m[r][c], factor[r] * a.m[r][c]);
    }
  }
}

TEST_F(MatrixHelpers, ProjectivePointDividesByW) {
  for (int trial = 0; trial < 200; ++trial) {
    const Matrix4 m = RandomMatrix4();
    const Vec3 p{value(rng), value(rng), value(rng)};
    const double h[4] = {
        m.m[0][0] * double(p.x) + m.m[0][1] * double(p.y) + m.m[0][2] * double(p.z) + m.m[0][3],
        m.m[1][0] * double(p.x) + m.m[1][1] * double(p.y) + m.m[1][2] * double(p.z) + m.m[1][3],
        m.m[2][0] * double(p.x) + m.m[2][1] * double(p.y) + m.m[2][2] * double(p.z) + m.m[2][3],
        m.m[3][0] * double(p.x) + m.m[3][1] * double(p.y) + m.m[3][2] * double(p.z) + m.m[3][3],
    };
    if (std::fabs(h[3]) < 1.0) continue;  // near the eye plane the float result is ill-conditioned
    const Vec3 out = TransformPointProjective(m, p);
    // The tolerance grows with the result: with w as small as 1 a coordinate can reach about 310,
    // and the float error grows with it.
    EXPECT_NEAR(out.x, h[0] / h[3], 1e-3 * (1 + std::fabs(h[0] / h[3])));
    EXPECT_NEAR(out.y, h[1] / h[3], 1e-3 * (1 + std::fabs(h[1] / h[3])));
    EXPECT_NEAR(out.z, h[2] / h[3], 1e-3 * (1 + std::fabs(h[2] / h[3])));
  }
  // A perspective-style matrix (w = z): the point (2, 4, 2) lands on (1, 2, 1).
  Matrix4 perspective;
  perspective.m[3][2] = 1.0f;
  // Without this w would be z + 1, so the point below would be divided by 3 instead of 2.
  perspective.m[3][3] = 0.0f;
  const Vec3 out = TransformPointProjective(perspective, {2, 4, 2});
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  EXPECT_FLOAT_EQ(out.y, 2.0f);
  EXPECT_FLOAT_EQ(out.z, 1.0f);
}

TEST_F(MatrixHelpers, PlacementsAsThreeByFourMapPointsAsThePlacementDoes) {
  for (int trial = 0; trial < 200; ++trial) {
    const Quaternion q = RandomQuaternion();  // not unit: the matrix takes the rotation of q / |q|
    const Vec3 position{value(rng), value(rng), value(rng)};
    // The scale may be negative, which mirrors the point through the placement's origin.
    const float scale = value(rng);
    const double p[3] = {value(rng), value(rng), value(rng)};
    double rotated[3];
    Rotate(q, p, rotated);

    const Matrix3x4 rigid = RigidTransformToMatrix3x4(RigidTransform(position, q));
    const Matrix3x4 scaled = ScaledTransformToMatrix3x4(ScaledTransform(position, q, scale));
    const double where[3] = {position.x, position.y, position.z};
    for (int r = 0; r < 3; ++r) {
      const double rigidOut = rigid.m[r][0] * p[0] + rigid.m[r][1] * p[1] + rigid.m[r][2] * p[2] + rigid.m[r][3];
      const double scaledOut =
          scaled.m[r][0] * p[0] + scaled.m[r][1] * p[1] + scaled.m[r][2] * p[2] + scaled.m[r][3];
      EXPECT_NEAR(rigidOut, where[r] + rotated[r], 1e-4) << "row " << r;
      // The scale acts on the rotated point only and leaves the position as it is. It can enlarge
      // the rounding error up to ten times, hence the wider tolerance than for the rigid case.
      EXPECT_NEAR(scaledOut, where[r] + scale * rotated[r], 1e-3) << "row " << r;
    }
  }
}

TEST_F(MatrixHelpers, ThreeByFourProductIsTheProductOfTheWidenedMatrices) {
  for (int trial = 0; trial < 200; ++trial) {
    const Matrix3x4 a = RandomMatrix3x4();
    const Matrix3x4 b = RandomMatrix3x4();
    // The implied last row matters here: column 3 of the product is a's rotation part applied to
    // b's translation, plus a's own translation.
    ExpectNear(ToDouble(Matrix3x4Multiply(a, b)), Product(ToDouble(a), ToDouble(b)), 3, 1e-3);
  }
  // Composing placements: the matrix of a placement inside another is the product of their matrices.
  for (int trial = 0; trial < 100; ++trial) {
    // The axis is already unit length (0.36 + 0.64 = 1). The scales 2 and 0.5 combine to 1, so
    // using only one of them would show, and the inner position must come out doubled before the
    // outer rotation and translation.
    const ScaledTransform outer({value(rng), value(rng), value(rng)}, QuaternionFromAxisAngle({0, 0.6f, 0.8f}, 1.1f),
                                2.0f);
    const ScaledTransform inner({value(rng), value(rng), value(rng)}, QuaternionFromAxisAngle({1, 0, 0}, -0.4f), 0.5f);
    ExpectNear(ToDouble(ScaledTransformToMatrix3x4(ScaledTransform::Multiply(outer, inner))),
               Product(ToDouble(ScaledTransformToMatrix3x4(outer)), ToDouble(ScaledTransformToMatrix3x4(inner))), 3,
               1e-4);
  }
}

}  // namespace
}  // namespace qv
