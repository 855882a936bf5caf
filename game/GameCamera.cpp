#include "game/GameCamera.h"

#include <cmath>

namespace game {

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
  const float dx = target.x - eye.x;
  const float dy = target.y + kCameraLookHeight - eye.y;
  const float dz = target.z - eye.z;
  // Forward (0, 0, 1) pitched down about x, then turned about y: (cos p sin b, -sin p, cos p cos b).
  const float yaw = std::atan2(dx, dz);
  const float pitch = std::atan2(-dy, std::sqrt(dx * dx + dz * dz));
  const float sy = std::sin(yaw * 0.5f);
  const float cy = std::cos(yaw * 0.5f);
  const float sp = std::sin(pitch * 0.5f);
  const float cp = std::cos(pitch * 0.5f);
  // (0, sy, 0, cy) x (sp, 0, 0, cp): the pitch applied first, then the yaw.
  qv::Quaternion rotation;
  rotation.x = cy * sp;
  rotation.y = sy * cp;
  rotation.z = -sy * sp;
  rotation.w = cy * cp;
  return qv::RigidTransform(eye, rotation);
}

float VerticalFieldOfView(float fovX, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return fovX;
  const float aspect = static_cast<float>(height) / static_cast<float>(width);
  return 2.0f * std::atan(std::tan(fovX * 0.5f) * aspect);
}

}  // namespace game
