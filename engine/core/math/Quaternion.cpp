/*
 * Composes rotations, applies them to vectors and converts them to and from matrices and angles.
 * Multiply underlies RotateVector, and the axis getters are the columns of ToMatrix3x4 with its
 * factor fixed at 2. Only ToMatrix3x4 corrects for length, so the others need unit input.
 */
#include "engine/core/math/Quaternion.h"

#include <cmath>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Scalar.h"

namespace qv {

Quaternion Quaternion::Multiply(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
  };
}

Vec3 Quaternion::RotateVector(const Vec3& v) const {
  const Quaternion pure{v.x, v.y, v.z, 0.0f};
  // The conjugate equals the inverse only at unit length; a quaternion of length 2 would also
  // scale v by 4.
  const Quaternion rotated = Multiply(Multiply(*this, pure), Conjugate());
  return {rotated.x, rotated.y, rotated.z};
}

Matrix3x4 Quaternion::ToMatrix3x4() const {
  // Dividing by the squared length normalises without a square root: (0, 0, 2, 2) gives s = 0.25
  // and a clean quarter turn about z. An all-zero quaternion gives NaN.
  const float s = 2.0f / (x * x + y * y + z * z + w * w);
  Matrix3x4 m;
  m.m[0][0] = 1.0f - s * (y * y + z * z);
  m.m[0][1] = s * (x * y - w * z);
  m.m[0][2] = s * (x * z + w * y);
  m.m[0][3] = 0.0f;
  m.m[1][0] = s * (x * y + w * z);
  m.m[1][1] = 1.0f - s * (x * x + z * z);
  m.m[1][2] = s * (y * z - w * x);
  m.m[1][3] = 0.0f;
  m.m[2][0] = s * (x * z - w * y);
  m.m[2][1] = s * (y * z + w * x);
  m.m[2][2] = 1.0f - s * (x * x + y * y);
  m.m[2][3] = 0.0f;
  return m;
}

int Quaternion::FromMatrix3x4(const Matrix3x4& matrix) {
  const auto& m = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // Below this trace the rotation is close to a half turn and w is too small to divide by.
  if (!(trace < -0.999f)) {
    // For a pure rotation the trace is 4w² - 1, so r is 2w and each difference below is 4w times a
    // component.
    const float r = std::sqrt(trace + 1.0f);
    w = r * 0.5f;
    const float s = 0.5f / r;
    x = (m[2][1] - m[1][2]) * s;
    y = (m[0][2] - m[2][0]) * s;
    z = (m[1][0] - m[0][1]) * s;
    return 0;
  }
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = (i + 1) % 3;
  const int k = (i + 2) % 3;
  float* const components[3] = {&x, &y, &z};
  // The largest diagonal element keeps r well away from zero. A half turn about y has diagonal
  // (-1, 1, -1): i = 1, k = 0, r = 2, so y = 1 and the result is 4.
  const float r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
  *components[i] = r * 0.5f;
  const float s = 0.5f / r;
  w = (m[k][j] - m[j][k]) * s;
  *components[j] = (m[j][i] + m[i][j]) * s;
  *components[k] = (m[k][i] + m[i][k]) * s;
  return i * 4 + k;
}

Vec3 Quaternion::GetForward() const {
  return {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
}

Vec3 Quaternion::GetAxisX() const {
  return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
}

Vec3 Quaternion::GetAxisY() const {
  return {2.0f * (x * y - w * z), 1.0f - 2.0f * (z * z + x * x), 2.0f * (y * z + w * x)};
}

// Half angles are used because q v q* applies the rotation twice.
void Quaternion::FromEuler(float a, float b, float c) {
  float sa, ca, sb, cb, sc, cc;
  SinCosApprox(a * 0.5f, sa, ca);
  SinCosApprox(b * 0.5f, sb, cb);
  SinCosApprox(c * 0.5f, sc, cc);
  w = ca * cb * cc + sa * sb * sc;
  x = sa * cb * cc + ca * sb * sc;
  y = ca * sb * cc - sa * cb * sc;
  z = ca * cb * sc - sa * sb * cc;
}

}  // namespace qv
