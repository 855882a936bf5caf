// The view record: its checks and its matrices.
#include <cmath>
#include <cstdint>

#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/view/ViewAngles.h"

namespace qv {

namespace {

int64_t RectWidth(const PixelRect& rect) { return int64_t{rect.right} - rect.left; }
int64_t RectHeight(const PixelRect& rect) { return int64_t{rect.bottom} - rect.top; }

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Everything that would put an infinity or a NaN into the matrices.
bool CanBuild(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset,
              const PixelRect& rect, ViewMode mode, float nearZ, float farZ) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  // Widths and heights are taken in 64 bits; one past the 32-bit range has no device viewport.
  if (RectWidth(rect) > INT32_MAX || RectHeight(rect) > INT32_MAX) return false;
  if (!(std::isfinite(size.x) && size.x > 0.0f && std::isfinite(size.y) && size.y > 0.0f)) return false;
  if (!(std::isfinite(offset.x) && std::isfinite(offset.y))) return false;
  if (!std::isfinite(nearZ) || !IsFinite(camera.position)) return false;
  const float lengthSquared = QuaternionLengthSquared(camera.rotation);
  if (!(std::isfinite(lengthSquared) && lengthSquared > 0.0f)) return false;
  if (mode == ViewMode::kOrthographic) {
    const float depth = ClampedFar(nearZ, farZ) - ClampedNear(nearZ);
    if (!(std::isfinite(depth) && depth > 0.0f)) return false;
  }
  return true;
}

// The camera (view to world) as a matrix: rotation columns, then the position.
Matrix3x4 CameraMatrix(const RigidTransform& camera) {
  Matrix3x4 m = camera.rotation.ToMatrix3x4();
  m.m[0][3] = camera.position.x;
  m.m[1][3] = camera.position.y;
  m.m[2][3] = camera.position.z;
  return m;
}

// The inverse of a rigid matrix: the transposed rotation, and the position taken back through it.
Matrix3x4 InverseRigid(const Matrix3x4& m) {
  Matrix3x4 out;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out.m[row][column] = m.m[column][row];
  }
  for (int row = 0; row < 3; ++row) {
    out.m[row][3] = -(out.m[row][0] * m.m[0][3] + out.m[row][1] * m.m[1][3] + out.m[row][2] * m.m[2][3]);
  }
  return out;
}

Matrix4 Projection(ViewMode mode, const ViewPair& size, float nearZ, float farZ,
                   const Matrix3x4& pixelToClip) {
  Matrix4 p;
  switch (mode) {
    case ViewMode::kPerspective:
      // Infinite far plane: depth over w is 1 - near/z.
      p.m[0][0] = 1.0f / size.x;
      p.m[1][1] = 1.0f / size.y;
      p.m[2][2] = 1.0f;
      p.m[2][3] = -nearZ;
      p.m[3][2] = 1.0f;
      p.m[3][3] = 0.0f;
      break;
    case ViewMode::kOrthographic: {
      const float depth = farZ - nearZ;
      p.m[0][0] = 1.0f / size.x;
      p.m[1][1] = 1.0f / size.y;
      p.m[2][2] = 1.0f / depth;
      p.m[2][3] = -nearZ / depth;
      break;
    }
    case ViewMode::kScreen:
      p = WidenToMatrix4(pixelToClip);
      break;
  }
  return p;
}

}  // namespace

bool CViewState::Build(const RigidTransform& cameraIn, const ViewPair& sizeIn, const ViewPair& offsetIn,
                       const PixelRect& rectIn, ViewMode modeIn, float nearIn, float farIn) {
  if (!CanBuild(cameraIn, sizeIn, offsetIn, rectIn, modeIn, nearIn, farIn)) return false;
  mode = modeIn;
  rect = rectIn;
  camera.position = cameraIn.position;
  camera.rotation = NormalizeQuaternion(cameraIn.rotation);
  size = sizeIn;
  offset = offsetIn;
  nearZ = ClampedNear(nearIn);
  farZ = ClampedFar(nearIn, farIn);

  const float hw = static_cast<float>(RectWidth(rect)) * 0.5f;
  const float hh = static_cast<float>(RectHeight(rect)) * 0.5f;
  pixelToClip = Matrix3x4();
  pixelToClip.m[0][0] = 1.0f / hw;
  pixelToClip.m[0][3] = -1.0f;
  pixelToClip.m[1][1] = -1.0f / hh;
  pixelToClip.m[1][3] = 1.0f;
  Matrix3x4 clipToPixel;
  clipToPixel.m[0][0] = hw;
  clipToPixel.m[0][3] = static_cast<float>(rect.left) + hw;
  clipToPixel.m[1][1] = -hh;
  clipToPixel.m[1][3] = static_cast<float>(rect.top) + hh;

  Matrix3x4 shear;
  shear.m[0][2] = -offset.x;
  shear.m[1][2] = -offset.y;
  projection = MultiplyAffine(Projection(mode, size, nearZ, farZ, pixelToClip), shear);

  viewToWorld = CameraMatrix(camera);
  worldToView = InverseRigid(viewToWorld);
  worldToClip = MultiplyAffine(projection, worldToView);
  worldToPixel = MultiplyByAffineLeft(clipToPixel, worldToClip);
  return true;
}

bool CViewState::BuildFromFieldOfView(const RigidTransform& cameraIn, float fovX, float fovY,
                                      const ViewPair& offsetIn, const PixelRect& rectIn, ViewMode modeIn,
                                      float nearIn, float farIn) {
  return Build(cameraIn, SizeFromFieldOfView(fovX, fovY), offsetIn, rectIn, modeIn, nearIn, farIn);
}

}  // namespace qv
