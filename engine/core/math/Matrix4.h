// Matrix4: a 4 x 4 matrix of floats, row-major, acting on column vectors (clip = P x point), as
// the renderer's view, projection and clip matrices are written.
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

struct Matrix4 {
  float m[4][4] = {
      {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

  // Each row's dot product with v.
  static Vec4 TransformVector4(const Matrix4& matrix, const Vec4& v) {
    Vec4 out;
    out.x = matrix.m[0][0] * v.x + matrix.m[0][1] * v.y + matrix.m[0][2] * v.z + matrix.m[0][3] * v.w;
    out.y = matrix.m[1][0] * v.x + matrix.m[1][1] * v.y + matrix.m[1][2] * v.z + matrix.m[1][3] * v.w;
    out.z = matrix.m[2][0] * v.x + matrix.m[2][1] * v.y + matrix.m[2][2] * v.z + matrix.m[2][3] * v.w;
    out.w = matrix.m[3][0] * v.x + matrix.m[3][1] * v.y + matrix.m[3][2] * v.z + matrix.m[3][3] * v.w;
    return out;
  }

  Matrix4 Transposed() const {
    Matrix4 out;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) out.m[row][column] = m[column][row];
    }
    return out;
  }
};

}  // namespace qv
