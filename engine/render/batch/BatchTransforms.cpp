/*
 * Builds 3x4 placement matrices from a rotation, scale and position, undoes such a placement for a
 * point, and multiplies matrices whose right operand has an implied last row.
 */
#include "engine/render/batch/BatchTransforms.h"

namespace qv {

Matrix3x4 PlacementMatrix(const ScaledTransform& transform) {
  Matrix3x4 m = transform.rotation.ToMatrix3x4();
  for (auto& row : m.m) {
    for (int c = 0; c < 3; ++c) row[c] *= transform.scale;
  }
  m.m[0][3] = transform.position.x;
  m.m[1][3] = transform.position.y;
  m.m[2][3] = transform.position.z;
  return m;
}

Vec3 InversePlacePoint(const ScaledTransform& transform, const Vec3& point) {
  if (transform.scale == 0.0f) return Vec3{};
  // Undoes the placement in reverse order: with no rotation, position x 10 and scale 2, point x 14
  // becomes 4, then 2.
  const Vec3 local = transform.rotation.Conjugate().RotateVector(point - transform.position);
  const float inverse = 1.0f / transform.scale;
  return {local.x * inverse, local.y * inverse, local.z * inverse};
}

Matrix3x4 Multiply3x4(const Matrix3x4& a, const Matrix3x4& b) {
  Matrix3x4 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The implied last row of b adds a's translation once, in column 3.
      float sum = c == 3 ? a.m[r][3] : 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

Matrix4 Multiply4x3(const Matrix4& a, const Matrix3x4& b) {
  Matrix4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = c == 3 ? a.m[r][3] : 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

}  // namespace qv
