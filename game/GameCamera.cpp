#include "game/GameCamera.h"

#include <cmath>

namespace game {

qv::Quaternion AimAlong(const qv::Vec3& direction) {
  // Forward (0, 0, 1) pitched down about x by p, then turned about y by b:
  // (cos p sin b, -sin p, cos p cos b). Both angles are ratios, so the length does not matter.
  const float yaw = std::atan2(direction.x, direction.z);
  const float pitch =
      std::atan2(-direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z));
  const float sy = std::sin(yaw * 0.5f);
  const float cy = std::cos(yaw * 0.5f);
  const float sp = std::sin(pitch * 0.5f);
  const float cp = std::cos(pitch * 0.5f);
  // (0, sy, 0, cy) x (sp, 0, 0, cp): the pitch applied first, then the yaw.
  qv::Quaternion q;
  q.x = cy * sp;
  q.y = sy * cp;
  q.z = -sy * sp;
  q.w = cy * cp;
  return q;
}

qv::RigidTransform FollowCamera(const qv::Vec3& target, const qv::Vec3& heading) {
  float hx = heading.x;
  float hz = heading.z;
  const float length = std::sqrt(hx * hx + hz * hz);
  if (length > 0.0f) {
    hx /= length;
    hz /= length;
  } else {
    hx = 0.0f;
    hz = 1.0f;
  }
  const qv::Vec3 eye{target.x - hx * kCameraDistance, target.y + kCameraHeight,
                     target.z - hz * kCameraDistance};
  const qv::Vec3 look{target.x - eye.x, target.y + kCameraLookHeight - eye.y, target.z - eye.z};
  const qv::Quaternion rotation = AimAlong(look);
  return qv::RigidTransform(eye, rotation);
}

float VerticalFieldOfView(float fovX, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return fovX;
  const float aspect = static_cast<float>(height) / static_cast<float>(width);
  return 2.0f * std::atan(std::tan(fovX * 0.5f) * aspect);
}

}  // namespace game
