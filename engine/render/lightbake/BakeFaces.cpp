/*
 * Turns a cube face's texels into weights for the six axis directions. BuildFaceTexels walks the
 * face row by row, gets each texel's world ray from FaceTexelDirection, splits it with
 * MakeFaceTexel and adds the parts to the per-direction sums. Texels and sums therefore come from
 * the same values and match each other.
 */
#include "engine/render/lightbake/BakeFaces.h"

#include <cmath>
#include <exception>

namespace qv {

// The Y faces take a Z axis as up, since a Y up vector would be parallel to their view direction.
const std::array<BakeFace, 6>& GetBakeFaceTable() {
  static const std::array<BakeFace, 6> table = {{
      {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
      {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
      {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
  }};
  return table;
}

FaceTexel MakeFaceTexel(const Vec3& direction) {
  const float c[3] = {direction.x, direction.y, direction.z};
  FaceTexel texel;
  for (uint8_t axis = 0; axis < 3; ++axis) {
    texel.weights[axis] = std::fabs(c[axis]);
    // The direction (0.6, 0, -0.8) gives weights 0.6, 0, 0.8 and directions 3, 1, 2. A zero
    // component counts as negative but carries no weight.
    texel.directions[axis] = c[axis] > 0.0f ? static_cast<uint8_t>(3 + axis) : axis;
  }
  return texel;
}

Vec3 FaceTexelDirection(uint32_t faceSize, uint32_t column, uint32_t row, const Quaternion& rotation) {
  // A size of 5 gives a step of 0.5, so column 1, row 3 lies at (-0.5, -0.5, 1) before
  // normalising.
  const float step = 2.0f / static_cast<float>(faceSize - 1);
  Vec3 local{-1.0f + step * static_cast<float>(column), 1.0f - step * static_cast<float>(row), 1.0f};
  local.Normalize();
  Vec3 world = rotation.RotateVector(local);
  world.Normalize();
  return world;
}

bool BuildFaceTexels(uint32_t faceSize, const Quaternion& rotation, FaceTexels& out) {
  // Clearing first starts the sums at 0 and leaves no old texels behind when the call fails.
  out = FaceTexels{};
  if (faceSize < 2) return false;
  try {
    out.texels.resize(static_cast<size_t>(faceSize) * faceSize);
  } catch (const std::exception&) {
    return false;
  }
  for (uint32_t row = 0; row < faceSize; ++row) {
    for (uint32_t column = 0; column < faceSize; ++column) {
      const FaceTexel texel = MakeFaceTexel(FaceTexelDirection(faceSize, column, row, rotation));
      out.texels[static_cast<size_t>(row) * faceSize + column] = texel;
      for (int axis = 0; axis < 3; ++axis) out.sums[texel.directions[axis]] += texel.weights[axis];
    }
  }
  return true;
}

}  // namespace qv
