/*
 * Fills the rotation part of a row-major matrix from its axes and applies the matrix to column
 * vectors, with or without the translation.
 */
#include "engine/core/math/Matrix3x4.h"

namespace qv {

void Matrix3x4::SetColumns(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis) {
  const Vec3* const columns[3] = {&xAxis, &yAxis, &zAxis};
  for (int column = 0; column < 3; ++column) {
    m[0][column] = columns[column]->x;
    m[1][column] = columns[column]->y;
    m[2][column] = columns[column]->z;
  }
}

// With identity axes and translation (5, 0, 0), point (1, 2, 3) becomes (6, 2, 3), while
// TransformVector leaves it unchanged.
Vec3 Matrix3x4::TransformPoint(const Vec3& p) const {
  return {
      m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
      m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
      m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3],
  };
}

Vec3 Matrix3x4::TransformVector(const Vec3& v) const {
  return {
      m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
      m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
      m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z,
  };
}

}  // namespace qv
