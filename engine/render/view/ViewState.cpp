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

// Every matrix of the record, its depth range (published with the view even where the projection
// ignores the far value) and the view plane published from its size and offset (offset - size,
// offset + size, twice the size) hold finite numbers only.
bool IsFiniteView(const CViewState& view) {
  const auto finite = [](const float* values, int count) {
    for (int i = 0; i < count; ++i) {
      if (!std::isfinite(values[i])) return false;
    }
    return true;
  };
  const float plane[6] = {view.offset.x - view.size.x, view.offset.y + view.size.y,
                          view.offset.x + view.size.x, view.offset.y - view.size.y,
                          2.0f * view.size.x,          2.0f * view.size.y};
  const float range[2] = {view.nearZ, view.farZ};
  return finite(plane, 6) && finite(range, 2) && finite(&view.worldToView.m[0][0], 12) &&
         finite(&view.viewToWorld.m[0][0], 12) && finite(&view.projection.m[0][0], 16) &&
         finite(&view.worldToClip.m[0][0], 16) && finite(&view.worldToPixel.m[0][0], 16) &&
         finite(&view.pixelToClip.m[0][0], 12);
}

}  // namespace

bool CViewState::Build(const RigidTransform& cameraIn, const ViewPair& sizeIn, const ViewPair& offsetIn,
                       const PixelRect& rectIn, ViewMode modeIn, float nearIn, float farIn) {
  if (!CanBuild(cameraIn, sizeIn, offsetIn, rectIn, modeIn, nearIn, farIn)) return false;
  // Built aside first: finite inputs can still overflow on their way into the matrices (a size
  // too small to invert, a far position through a narrow projection), and a refused view must
  // leave the record as it was.
  CViewState next = *this;
  next.mode = modeIn;
  next.rect = rectIn;
  next.camera.position = cameraIn.position;
  next.camera.rotation = NormalizeQuaternion(cameraIn.rotation);
  next.size = sizeIn;
  next.offset = offsetIn;
  next.nearZ = ClampedNear(nearIn);
  next.farZ = ClampedFar(nearIn, farIn);

  const float hw = static_cast<float>(RectWidth(next.rect)) * 0.5f;
  const float hh = static_cast<float>(RectHeight(next.rect)) * 0.5f;
  next.pixelToClip = Matrix3x4();
  next.pixelToClip.m[0][0] = 1.0f / hw;
  next.pixelToClip.m[0][3] = -1.0f;
  next.pixelToClip.m[1][1] = -1.0f / hh;
  next.pixelToClip.m[1][3] = 1.0f;
  Matrix3x4 clipToPixel;
  clipToPixel.m[0][0] = hw;
  clipToPixel.m[0][3] = static_cast<float>(next.rect.left) + hw;
  clipToPixel.m[1][1] = -hh;
  clipToPixel.m[1][3] = static_cast<float>(next.rect.top) + hh;

  Matrix3x4 shear;
  shear.m[0][2] = -next.offset.x;
  shear.m[1][2] = -next.offset.y;
  next.projection =
      MultiplyAffine(Projection(next.mode, next.size, next.nearZ, next.farZ, next.pixelToClip), shear);

  next.viewToWorld = CameraMatrix(next.camera);
  next.worldToView = InverseRigid(next.viewToWorld);
  next.worldToClip = MultiplyAffine(next.projection, next.worldToView);
  next.worldToPixel = MultiplyByAffineLeft(clipToPixel, next.worldToClip);
  if (!IsFiniteView(next)) return false;
  *this = next;
  return true;
}

bool CViewState::BuildFromFieldOfView(const RigidTransform& cameraIn, float fovX, float fovY,
                                      const ViewPair& offsetIn, const PixelRect& rectIn, ViewMode modeIn,
                                      float nearIn, float farIn) {
  return Build(cameraIn, SizeFromFieldOfView(fovX, fovY), offsetIn, rectIn, modeIn, nearIn, farIn);
}

}  // namespace qv
