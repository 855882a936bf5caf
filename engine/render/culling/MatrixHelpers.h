// Matrix helpers of the scene code: 4 x 4 identity, scale and product, a point through a 4 x 4 with
// the division by w, rotations and placements as matrices, the 3 x 4 product and a rotation from an
// axis and an angle.
//
// Matrix4 and Matrix3x4 act on column vectors (row-major storage, the translation in the fourth
// column); a 3 x 4 stands for the 4 x 4 with the row 0, 0, 0, 1 below it. A product a × b applies b
// first. A quaternion's rotation as a 3 x 4 is Quaternion::ToMatrix3x4.
#pragma once

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

Matrix4 Matrix4Identity();
// diag(x, y, z, 1).
Matrix4 Matrix4Scale(float x, float y, float z);
// a × b.
Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b);

// m × (p, 1), its x, y and z divided by its w. A w of 0 (a point on the eye plane of a projection)
// gives infinities or NaNs, as the division does.
Vec3 TransformPointProjective(const Matrix4& m, const Vec3& p);

// Quaternion::ToMatrix3x4 widened by the row 0, 0, 0, 1 (a non-unit quaternion is normalised).
Matrix4 QuaternionToMatrix4(const Quaternion& q);

// The rotation's matrix with the position in the fourth column.
Matrix3x4 RigidTransformToMatrix3x4(const RigidTransform& t);
// The same with each rotation column multiplied by the scale: p maps to position + scale × R p.
Matrix3x4 ScaledTransformToMatrix3x4(const ScaledTransform& t);

// a × b (b applied first).
Matrix3x4 Matrix3x4Multiply(const Matrix3x4& a, const Matrix3x4& b);

// The rotation by `angle` radians about the unit vector `axis` (right-handed): (axis × sin(angle/2),
// cos(angle/2)). The axis is used as given: a non-unit axis gives a non-unit quaternion.
Quaternion QuaternionFromAxisAngle(const Vec3& axis, float angle);

}  // namespace qv
