// Engine units and physics-kit units: one engine unit is one hundredth of a kit unit.
#pragma once

#include "engine/core/math/Vec.h"

namespace qv {

// Each axis times 0.01, as a four-component kit vector with w = 0.
inline Vec4 ToPhysicsUnits(const Vec3& v) { return {v.x * 0.01f, v.y * 0.01f, v.z * 0.01f, 0.0f}; }

// Each axis times 100 (w is ignored).
inline Vec3 FromPhysicsUnits(const Vec4& v) { return {v.x * 100.0f, v.y * 100.0f, v.z * 100.0f}; }

}  // namespace qv
