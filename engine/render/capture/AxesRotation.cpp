#include "engine/render/capture/AxesRotation.h"

#include <cmath>

#include "engine/core/math/Matrix3x4.h"

namespace qv {

namespace {

constexpr float kMostAlignment = 0.99f;

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The vector divided by its largest component's size, so its squared length neither overflows nor
// underflows the float range; zero for a zero vector. The vector must be finite.
Vec3 ScaledToUnitRange(const Vec3& v) {
  const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
  if (!(largest > 0.0f)) return Vec3{};
  return Vec3{v.x / largest, v.y / largest, v.z / largest};
}

// Whether `up` (any length) leaves room for a frame around the unit direction.
bool IsUsableUp(const Vec3& direction, const Vec3& up) {
  const float length = std::sqrt(up.LengthSquared());
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  return std::fabs(Dot(direction, up)) / length <= kMostAlignment;
}

Vec3 SmallestComponentAxis(const Vec3& d) {
  const float ax = std::fabs(d.x);
  const float ay = std::fabs(d.y);
  const float az = std::fabs(d.z);
  if (ax <= ay && ax <= az) return Vec3{1.0f, 0.0f, 0.0f};
  if (ay <= az) return Vec3{0.0f, 1.0f, 0.0f};
  return Vec3{0.0f, 0.0f, 1.0f};
}

}  // namespace

Quaternion MakeRotationFromAxes(const Vec3& direction, const Vec3& up) {
  if (!IsFinite(direction)) return Quaternion{};
  Vec3 forward = ScaledToUnitRange(direction);
  if (!(forward.LengthSquared() > 0.0f)) return Quaternion{};
  forward.Normalize();

  Vec3 upUsed = IsFinite(up) ? ScaledToUnitRange(up) : Vec3{};
  if (!IsUsableUp(forward, upUsed)) {
    upUsed = Vec3{forward.y, forward.z, forward.x};
    if (!IsUsableUp(forward, upUsed)) upUsed = SmallestComponentAxis(forward);
  }
  // CrossTo writes other x this: right = up x forward and up'' = forward x right, so the frame
  // (right, up'', forward) turns as the views' x right, y up, z forward do (determinant +1).
  Vec3 right;
  forward.CrossTo(right, upUsed);
  right.Normalize();
  Vec3 frameUp;
  right.CrossTo(frameUp, forward);
  frameUp.Normalize();

  Matrix3x4 frame;
  frame.SetColumns(right, frameUp, forward);
  Quaternion rotation;
  rotation.FromMatrix3x4(frame);
  return rotation;
}

}  // namespace qv
