// The matrices the batch draw loop pushes: an object's placement as a 3x4 matrix, its inverse
// applied to a point, products with the view's matrices, and the skinning matrices of a pose.
//
// Threads: any (pure functions).
#pragma once

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Transform.h"

namespace qv {

// Rotation columns scaled by the uniform scale, translation in the fourth column.
Matrix3x4 PlacementMatrix(const ScaledTransform& transform);
// The inverse placement applied to a point: transposed rotation, divided by the scale (a zero
// scale gives the origin).
Vec3 InversePlacePoint(const ScaledTransform& transform, const Vec3& point);
// a x b with both read as 4x4 matrices whose last row is (0, 0, 0, 1).
Matrix3x4 Multiply3x4(const Matrix3x4& a, const Matrix3x4& b);
// a x b with b read as a 4x4 matrix whose last row is (0, 0, 0, 1).
Matrix4 Multiply4x3(const Matrix4& a, const Matrix3x4& b);

}  // namespace qv
