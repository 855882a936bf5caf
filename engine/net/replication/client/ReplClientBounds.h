// The limits the client puts on the placement values a server sends, in replication batches and
// in the movement stream. Finite values can still be extreme: a scale of 3e38 times an offset of
// 10 is infinite, and a four-float rotation of (1e20, 1e20, 0, 0) turns positions into NaN. What
// reaches an object is therefore bounded first:
// - positions, world placements and attachment offsets are clamped into the world box, a component
//   at a time (a legitimate object may drift past the box's faces; it stays at the face);
// - a scale is clamped into [0, kReplMaxScale];
// - half extents are clamped to at most the world box's size in each component, either sign;
// - a rotation is renormalised (in double precision, so no square overflows) unless its squared
//   length is within 0.001 of 1 already (as every compressed form decodes; it then stays exactly
//   as sent); a zero rotation has no direction and is refused.
// Values that are not finite never get here: the records that carry them fail first.
//
// Plain functions without state; main thread in the engine, any thread otherwise.
#pragma once

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr float kReplMaxScale = 10000.0f;
// The world box's widest extent.
inline constexpr float kReplMaxHalfExtent = 1000000.0f;

Vec3 BoundReplPosition(const Vec3& position);
float BoundReplScale(float scale);
Vec3 BoundReplHalfExtents(const Vec3& halfExtents);
// The rotation scaled to unit length; false for a zero or non-finite one (`out` unchanged).
bool NormaliseReplRotation(const Quaternion& rotation, Quaternion& out);

}  // namespace qv
