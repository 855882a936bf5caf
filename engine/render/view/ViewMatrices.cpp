/*
 * Matrix products and quaternion helpers from which the view record builds its projection,
 * world-to-clip and world-to-pixel matrices. The 3x4 operands stand for 4x4 matrices with an
 * implied last row, so the products skip or pass through the terms that row makes trivial.
 */
#include <cmath>

#include "engine/render/view/RenderStateMachine.h"

namespace qv {

Matrix4 MultiplyAffine(const Matrix4& a, const Matrix3x4& b) {
  Matrix4 out;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.m[row][k] * b.m[k][column];
      // b's fourth row is (0, 0, 0, 1).
      if (column == 3) sum += a.m[row][3];
      out.m[row][column] = sum;
    }
  }
  return out;
}

Matrix4 MultiplyByAffineLeft(const Matrix3x4& a, const Matrix4& b) {
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      // All four terms count: a's translation is multiplied by b's fourth row, which is clip w for
      // world-to-pixel. With left 0 and half width 960, a point at clip x = w gives 1920w, pixel
      // 1920 after the divide.
      for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
      out.m[row][column] = sum;
    }
  }
  // a's fourth row is (0, 0, 0, 1): b's fourth row passes through.
  for (int column = 0; column < 4; ++column) out.m[3][column] = b.m[3][column];
  return out;
}

Matrix4 WidenToMatrix4(const Matrix3x4& a) {
  Matrix4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) out.m[row][column] = a.m[row][column];
  }
  // The fourth row is not written here; it stays as Matrix4's default construction leaves it.
  return out;
}

float QuaternionLengthSquared(const Quaternion& q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }

Quaternion NormalizeQuaternion(const Quaternion& q) {
  const float length = std::sqrt(QuaternionLengthSquared(q));
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace qv
