/*
 * Holds the light bakes' arithmetic as stateless functions. The divisor from GetLuminanceDivisor
 * feeds BakeLuminance, whose result feeds LuminanceScale; IsBakeGridValid must hold for the counts
 * given to BakeGridPosition.
 */
#include "engine/render/lightbake/BakeMath.h"

#include <algorithm>
#include <cmath>

namespace qv {

void MakeGammaTable(float table[256], float power) {
  for (int i = 0; i < 256; ++i) table[i] = std::pow(static_cast<float>(i) / 255.0f, power);
}

bool GetLuminanceDivisor(float exposure, float luminanceWeight, float* divisor) {
  if (!std::isfinite(exposure) || !std::isfinite(luminanceWeight)) return false;
  if (exposure <= 0.0f || luminanceWeight <= 0.0f) return false;
  const float q = exposure / luminanceWeight;
  // Two valid inputs can still overflow or underflow as floats: 1e30 / 1e-30 is infinite and 1e-30
  // / 1e30 is 0.
  if (!std::isfinite(q) || q <= 0.0f) return false;
  *divisor = q;
  return true;
}

float BakeLuminance(float r, float g, float b, float divisor) {
  return (0.3f * r + 0.59f * g + 0.11f * b) / divisor;
}

float LuminanceScale(float alpha, float luminance) {
  // Alpha 2 over luminance 0.5 gives 4; alpha 0.2 gives 0.4, raised to 1. The inner floor keeps
  // black pixels from dividing by zero.
  return std::max(alpha / std::max(luminance, 0.00001f), 1.0f);
}

bool IsBakeGridValid(uint32_t x, uint32_t y, uint32_t z) { return x >= 2 && y >= 2 && z >= 2; }

Vec3 BakeGridPosition(const Vec3& halfExtents, const uint32_t count[3], const uint32_t index[3]) {
  const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  float p[3];
  for (int axis = 0; axis < 3; ++axis) {
    // A half extent of 2 with 5 points gives a step of 1, so index 4 lands on +2.
    const float step = 2.0f * h[axis] / static_cast<float>(count[axis] - 1);
    p[axis] = -h[axis] + step * static_cast<float>(index[axis]);
  }
  return {p[0], p[1], p[2]};
}

}  // namespace qv
