/*
 * Builds and combines the 4 x 4 and 3 x 4 matrices that place and project things in the scene. The
 * 4 x 4 builders start from a default Matrix4, which is the identity, and overwrite what differs;
 * the placement builders start from the quaternion's own matrix and fill in the fourth column.
 * Each function returns a new value and keeps no state.
 */
#include "engine/render/culling/MatrixHelpers.h"

#include <cmath>

namespace qv {

Matrix4 Matrix4Identity() { return Matrix4{}; }

Matrix4 Matrix4Scale(float x, float y, float z) {
  Matrix4 m;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b) {
  // The product goes into a separate matrix, so a caller may assign the result back to either
  // operand.
  Matrix4 out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      out.m[row][column] = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] +
                           a.m[row][2] * b.m[2][column] + a.m[row][3] * b.m[3][column];
    }
  }
  return out;
}

Vec3 TransformPointProjective(const Matrix4& m, const Vec3& p) {
  const Vec4 h = Matrix4::TransformVector4(m, Vec4{p.x, p.y, p.z, 1.0f});
  return {h.x / h.w, h.y / h.w, h.z / h.w};
}

Matrix4 QuaternionToMatrix4(const Quaternion& q) {
  const Matrix3x4 r = q.ToMatrix3x4();
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    // Only the top three rows are copied; the bottom row 0, 0, 0, 1 is the default matrix's.
    for (int column = 0; column < 4; ++column) out.m[row][column] = r.m[row][column];
  }
  return out;
}

Matrix3x4 RigidTransformToMatrix3x4(const RigidTransform& t) {
  Matrix3x4 m = t.rotation.ToMatrix3x4();
  m.m[0][3] = t.position.x;
  m.m[1][3] = t.position.y;
  m.m[2][3] = t.position.z;
  return m;
}

Matrix3x4 ScaledTransformToMatrix3x4(const ScaledTransform& t) {
  Matrix3x4 m = t.rotation.ToMatrix3x4();
  for (int row = 0; row < 3; ++row) {
    // The scale touches the three rotation columns only. The position is written after this loop
    // and stays unscaled.
    for (int column = 0; column < 3; ++column) m.m[row][column] = m.m[row][column] * t.scale;
  }
  m.m[0][3] = t.position.x;
  m.m[1][3] = t.position.y;
  m.m[2][3] = t.position.z;
  return m;
}

Matrix3x4 Matrix3x4Multiply(const Matrix3x4& a, const Matrix3x4& b) {
  Matrix3x4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] + a.m[row][2] * b.m[2][column];
      if (column == 3) sum = sum + a.m[row][3];  // b's implied bottom row is 0, 0, 0, 1
      out.m[row][column] = sum;
    }
  }
  return out;
}

Quaternion QuaternionFromAxisAngle(const Vec3& axis, float angle) {
  // A quaternion holds half the angle: half a turn about z gives about (0, 0, 1, 0), and an angle
  // of 0 gives (0, 0, 0, 1).
  const float half = angle * 0.5f;
  const float s = std::sin(half);
  const float c = std::cos(half);
  return {axis.x * s, axis.y * s, axis.z * s, c};
}

}  // namespace qv
