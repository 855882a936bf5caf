// The engine's vector, rotation and transform types and the small numeric helpers every subsystem
// shares: Vec3, Vec4, Quaternion, RigidTransform, ScaledTransform, Matrix3x4, Plane, Aabb, Sphere,
// the FloatSelect family, SinCosApprox and the physics-unit conversions.
//
// Contract
// - Plain structures of 32-bit floats, copied by value. Their sizes and field orders are those of
//   the files and network messages that carry them (written field by field, never as raw structs);
//   the static_asserts below pin them.
// - Every result is evaluated in single precision in the order written: the build never contracts
//   into FMA or uses fast-math, so the same inputs give the same bits on every machine. Do not
//   reorder expressions here.
// - No state: every function may be called from any thread.
// - Default construction gives zero vectors, the identity rotation (0, 0, 0, 1), identity
//   transforms with scale 1 and the identity matrix.
#pragma once

#include <cstddef>
#include <type_traits>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Scalar.h"
#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Units.h"
#include "engine/core/math/Vec.h"

namespace qv {

static_assert(sizeof(Vec3) == 12 && std::is_standard_layout_v<Vec3>);
static_assert(sizeof(Vec4) == 16 && std::is_standard_layout_v<Vec4>);
static_assert(sizeof(Quaternion) == 16 && std::is_standard_layout_v<Quaternion>);
static_assert(sizeof(RigidTransform) == 28 && std::is_standard_layout_v<RigidTransform>);
static_assert(offsetof(RigidTransform, rotation) == 12);
static_assert(sizeof(ScaledTransform) == 32 && std::is_standard_layout_v<ScaledTransform>);
static_assert(offsetof(ScaledTransform, rotation) == 12 && offsetof(ScaledTransform, scale) == 28);
static_assert(sizeof(Matrix3x4) == 48 && std::is_standard_layout_v<Matrix3x4>);
static_assert(sizeof(Plane) == 16 && std::is_standard_layout_v<Plane>);
static_assert(offsetof(Plane, d) == 12);
static_assert(sizeof(Aabb) == 24 && std::is_standard_layout_v<Aabb>);
static_assert(offsetof(Aabb, max) == 12);
static_assert(sizeof(Sphere) == 16 && std::is_standard_layout_v<Sphere>);
static_assert(offsetof(Sphere, radius) == 12);
static_assert(std::is_trivially_copyable_v<ScaledTransform> && std::is_trivially_copyable_v<Matrix3x4>);

}  // namespace qv
