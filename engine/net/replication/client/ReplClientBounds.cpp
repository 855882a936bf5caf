#include "engine/net/replication/client/ReplClientBounds.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math/Shapes.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv {

namespace {

// How far from 1 the squared length of a rotation may be and still count as unit: the compressed
// forms decode to within 3e-4 of it, and a rotation that far off stretches nothing noticeably.
constexpr double kUnitTolerance = 1e-3;

}  // namespace

Vec3 BoundReplPosition(const Vec3& position) {
  const Aabb& box = GetWorldBox();
  return Vec3{std::clamp(position.x, box.min.x, box.max.x), std::clamp(position.y, box.min.y, box.max.y),
              std::clamp(position.z, box.min.z, box.max.z)};
}

float BoundReplScale(float scale) { return std::clamp(scale, 0.0f, kReplMaxScale); }

Vec3 BoundReplHalfExtents(const Vec3& halfExtents) {
  return Vec3{std::clamp(halfExtents.x, -kReplMaxHalfExtent, kReplMaxHalfExtent),
              std::clamp(halfExtents.y, -kReplMaxHalfExtent, kReplMaxHalfExtent),
              std::clamp(halfExtents.z, -kReplMaxHalfExtent, kReplMaxHalfExtent)};
}

bool NormaliseReplRotation(const Quaternion& rotation, Quaternion& out) {
  const double x = rotation.x;
  const double y = rotation.y;
  const double z = rotation.z;
  const double w = rotation.w;
  const double squared = x * x + y * y + z * z + w * w;
  if (!std::isfinite(squared) || !(squared > 0.0)) return false;
  // A rotation close enough to unit length stays bit for bit what the server sent.
  if (std::fabs(squared - 1.0) <= kUnitTolerance) {
    out = rotation;
    return true;
  }
  const double length = std::sqrt(squared);
  out = Quaternion{static_cast<float>(x / length), static_cast<float>(y / length),
                   static_cast<float>(z / length), static_cast<float>(w / length)};
  return true;
}

}  // namespace qv
