// Engine units and Bullet's units. One engine unit is one hundredth of a Bullet unit: every
// position, length, velocity or impulse the physics layer hands to Bullet is scaled by 0.01 and
// every such value read back by 100. Angles, angular velocities, masses, friction and restitution
// pass unchanged; inertia tensors read back are scaled by 10000 and inverse tensors by 0.0001.
#pragma once

#include <LinearMath/btScalar.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

static_assert(sizeof(btScalar) == 4, "the physics layer is built for Bullet's single-precision build");

namespace qv {

inline constexpr float kEngineUnitsPerKitUnit = 100.0f;
inline constexpr float kKitUnitsPerEngineUnit = 0.01f;
inline constexpr float kInertiaFromKit = 10000.0f;
inline constexpr float kInverseInertiaFromKit = 0.0001f;

// The bound of every coordinate and length the layer reads from outside input (shape streams,
// constraint streams), kit units on each axis: Bullet's trees quantise positions and overflow on
// huge values. The world is a few thousand kit units across.
inline constexpr float kMaxKitCoordinate = 1.0e6f;

inline btVector3 ToKitUnits(const Vec3& v) {
  return btVector3(v.x * kKitUnitsPerEngineUnit, v.y * kKitUnitsPerEngineUnit, v.z * kKitUnitsPerEngineUnit);
}

inline Vec3 FromKitUnits(const btVector3& v) {
  return {v.x() * kEngineUnitsPerKitUnit, v.y() * kEngineUnitsPerKitUnit, v.z() * kEngineUnitsPerKitUnit};
}

// A placement: the position scaled, the rotation as it is.
inline btTransform ToKitTransform(const RigidTransform& t) {
  const Quaternion& q = t.rotation;
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), ToKitUnits(t.position));
}

// Direction-like values (normals, angular velocities) cross unchanged.
inline btVector3 ToKitVector(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromKitVector(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

}  // namespace qv
