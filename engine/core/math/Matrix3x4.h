// Matrix3x4: three rows of four floats, row-major. The first three columns are the rotation (its
// columns are the x, y and z axes); the fourth column is the translation.
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

struct Matrix3x4 {
  float m[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

  // Writes the three rotation columns; the translation column keeps its values.
  void SetColumns(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis);

  // Each row's dot product with p plus its translation element.
  Vec3 TransformPoint(const Vec3& p) const;

  // Each row's dot product with v (no translation).
  Vec3 TransformVector(const Vec3& v) const;
};

}  // namespace qv
