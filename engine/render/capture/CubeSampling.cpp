/*
 * Turns a direction into a cube face and a position on it, then blends the four texels there.
 * FindCubeFacePoint divides by the largest component, which leaves the other two within -1 to 1,
 * and SampleCube scales the resulting u and v to texels of level 0.
 */
#include "engine/render/capture/CubeSampling.h"

#include <algorithm>
#include <cmath>

#include "engine/render/image/TextureImage.h"

namespace qv {

namespace {

// 0..1; NaN becomes 0.
float Clamp01(float a) {
  // The negated comparison is what catches NaN, for which a > 0 is false.
  if (!(a > 0.0f)) return 0.0f;
  return a > 1.0f ? 1.0f : a;
}

bool IsA8R8G8B8(const TexturePixelFormat& format) { return format == GetDefaultPixelFormat(); }

}  // namespace

CubeFacePoint FindCubeFacePoint(const Vec3& d) {
  const float candidates[6] = {d.x, -d.x, d.y, -d.y, d.z, -d.z};
  uint32_t face = 0;
  for (uint32_t i = 1; i < 6; ++i) {
    // The strict comparison keeps the earlier face on a tie, so (1, 1, 0) reads +X.
    if (candidates[i] > candidates[face]) face = i;
  }
  float a = 0.0f;
  float b = 0.0f;
  const float major = candidates[face];
  // When the largest component is zero, NaN or infinite, the division is skipped, and a = b = 0
  // gives u = v = 0.5.
  if (major > 0.0f && std::isfinite(major)) {
    switch (face) {
      // For (2, 1, -1) the face is +X with a = 0.5 and b = -0.5, so u = 0.75 and v = 0.25.
      case 0:
        a = -d.z / d.x, b = -d.y / d.x;
        break;
      case 1:
        a = d.z / -d.x, b = -d.y / -d.x;
        break;
      case 2:
        a = d.x / d.y, b = d.z / d.y;
        break;
      case 3:
        a = d.x / -d.y, b = -d.z / -d.y;
        break;
      case 4:
        a = d.x / d.z, b = -d.y / d.z;
        break;
      default:
        a = -d.x / -d.z, b = -d.y / -d.z;
        break;
    }
  }
  CubeFacePoint point;
  point.face = face;
  point.u = Clamp01(a * 0.5f + 0.5f);
  point.v = Clamp01(b * 0.5f + 0.5f);
  return point;
}

bool SampleCube(const CTextureImage& cube, const Vec3& direction, float channels[4]) {
  if (cube.GetKind() != TextureImageKind::kCube || !IsA8R8G8B8(cube.GetFormat())) return false;
  const CubeFacePoint point = FindCubeFacePoint(direction);
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  void* data = nullptr;
  if (!cube.GetLevel(point.face, 0, &width, &height, &rowBytes, &data) || width < 2 || height != width)
    return false;
  const float s = static_cast<float>(width);
  const float x = point.u * s;
  const float y = point.v * s;
  // Both positions lie in 0..s, so the floors fit and the cut keeps the 2 x 2 block inside.
  const uint32_t column = std::min(static_cast<uint32_t>(x), width - 2);
  const uint32_t row = std::min(static_cast<uint32_t>(y), width - 2);
  // At the far edge the cut moves the block back and the fraction takes over. With s = 4 and u =
  // 1, x is 4 and column is 2, so fx is clamped from 2 to 1 and texel 3 counts alone.
  const float fx = Clamp01(x - static_cast<float>(column));
  const float fy = Clamp01(y - static_cast<float>(row));
  const auto* texels = static_cast<const uint8_t*>(data);
  const uint8_t* top = texels + size_t{row} * rowBytes + size_t{column} * 4;
  const uint8_t* bottom = top + rowBytes;
  for (int c = 0; c < 4; ++c) {
    // The bytes are promoted to int before subtracting, so a falling step between neighbours stays
    // negative instead of wrapping.
    const float upper = top[c] + (top[4 + c] - top[c]) * fx;
    const float lower = bottom[c] + (bottom[4 + c] - bottom[c]) * fx;
    channels[c] = (upper + (lower - upper) * fy) / 255.0f;
  }
  return true;
}

}  // namespace qv
