/*
 * Moves a world-space plane into clip space, hands it to the device and switches it on through a
 * bit in the device's clip plane mask. The matrix is inverted before the first state change, so a
 * failed inversion leaves the device as it was. Disabling clears only the bit and leaves the
 * plane's coefficients alone.
 */
#include "engine/render/states/ClipPlanes.h"

#include <cmath>
#include <utility>

#include "engine/render/device/RenderDevice.h"

namespace qv {

namespace {

// A pivot at or below this magnitude makes the inversion fail.
constexpr float kMinPivot = 0.001f;

// Gauss-Jordan elimination with partial pivoting on [matrix | identity]; false leaves `inverse`
// untouched.
bool InvertGaussJordan(const Matrix4& matrix, Matrix4* inverse) {
  float a[4][4];
  float b[4][4];
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      a[row][column] = matrix.m[row][column];
      b[row][column] = row == column ? 1.0f : 0.0f;
    }
  }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 4; ++row) {
      // Taking the largest remaining value as pivot limits rounding error and avoids dividing by a
      // small number when a better row exists.
      if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
    }
    // Written so that a NaN pivot fails too.
    if (!(std::fabs(a[pivot][column]) > kMinPivot)) return false;
    if (pivot != column) {
      std::swap(a[pivot], a[column]);
      std::swap(b[pivot], b[column]);
    }
    const float scale = 1.0f / a[column][column];
    for (int k = 0; k < 4; ++k) {
      a[column][k] *= scale;
      b[column][k] *= scale;
    }
    // Clears the column above the pivot as well as below it, so no back substitution is needed and
    // b ends as the inverse.
    for (int row = 0; row < 4; ++row) {
      if (row == column) continue;
      const float factor = a[row][column];
      if (factor == 0.0f) continue;
      for (int k = 0; k < 4; ++k) {
        a[row][k] -= factor * a[column][k];
        b[row][k] -= factor * b[column][k];
      }
    }
  }
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) inverse->m[row][column] = b[row][column];
  }
  return true;
}

}  // namespace

bool EnableClipPlane(const Matrix4& viewProjection, uint32_t n, const WorldPlane& plane) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || n > kMaxClipPlaneIndex) return false;
  Matrix4 inverse;
  if (!InvertGaussJordan(viewProjection, &inverse)) return false;
  // The inverse transpose keeps the plane's dot product with a point unchanged across the
  // transform. The distance is negated because the device form is dot(normal, p) + w: normal (0,
  // 1, 0) with distance 5 becomes (0, 1, 0, -5), and a point at y = 7 gives 2.
  const Vec4 clip = Matrix4::TransformVector4(
      inverse.Transposed(), Vec4{plane.normal.x, plane.normal.y, plane.normal.z, -plane.distance});
  const float coefficients[4] = {clip.x, clip.y, clip.z, clip.w};
  if (devicekit::Failed(device->SetClipPlane(n, coefficients))) return false;
  uint32_t enabled = 0;
  device->GetRenderState(devicekit::RenderState::ClipPlaneEnable, &enabled);
  // All planes share one mask, so the other bits are kept: enabling plane 2 with plane 0 already
  // on turns 1 into 5.
  device->SetRenderState(devicekit::RenderState::ClipPlaneEnable, enabled | (1u << n));
  return true;
}

bool DisableClipPlane(uint32_t n) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr || n > kMaxClipPlaneIndex) return false;
  uint32_t enabled = 0;
  device->GetRenderState(devicekit::RenderState::ClipPlaneEnable, &enabled);
  // Clears this plane's bit alone: disabling plane 2 turns 5 back into 1.
  device->SetRenderState(devicekit::RenderState::ClipPlaneEnable, enabled & ~(1u << n));
  return true;
}

}  // namespace qv
