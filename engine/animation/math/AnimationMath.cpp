/*
 * Decodes packed 16-bit key components to floats, interpolates rotations, and fixes the weight
 * thresholds and multiplication orders that blending relies on. The functions keep no state and do
 * not call one another.
 */
#include "engine/animation/math/AnimationMath.h"

#include <cmath>

namespace qv {

Vec3 DecodeKeyPosition6(int16_t x, int16_t y, int16_t z) {
  return {x * kKeyPositionStep, y * kKeyPositionStep, z * kKeyPositionStep};
}

Quaternion DecodeKeyRotation6(int16_t x, int16_t y, int16_t z) {
  const float fx = x * kKeyRotationStep;
  const float fy = y * kKeyRotationStep;
  const float fz = z * kKeyRotationStep;
  // Three components near ±1 can sum past 1; the clamp keeps w real.
  const float rest = 1.0f - fx * fx - fy * fy - fz * fz;
  return {fx, fy, fz, rest > 0.0f ? std::sqrt(rest) : 0.0f};
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  Quaternion to = b;
  // A quaternion and its negation are the same rotation, so flipping b changes the path taken, not
  // the end pose.
  if (cosine < 0.0f) {
    cosine = -cosine;
    to = {-b.x, -b.y, -b.z, -b.w};
  }
  float weightA = 1.0f - t;
  float weightB = t;
  // Close to cosine 1 the sine nears 0 and the divisions would lose meaning, so the plain weights
  // stand. At cosine 0 and t = 0.5 both weights become about 0.707.
  if (cosine < kSlerpLinearCosine) {
    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    weightA = std::sin((1.0f - t) * angle) / sine;
    weightB = std::sin(t * angle) / sine;
  }
  return {weightA * a.x + weightB * to.x, weightA * a.y + weightB * to.y, weightA * a.z + weightB * to.z,
          weightA * a.w + weightB * to.w};
}

bool IsZeroLayerWeight(float weight) { return std::fabs(weight) <= kLayerWeightTolerance; }
bool IsFullLayerWeight(float weight) { return std::fabs(weight - 1.0f) <= kLayerWeightTolerance; }
// The sign counts here, unlike in the two tests above: a negative weight does not blend.
bool LayerBlendsAtWeight(float weight) { return weight > kLayerBlendMinWeight; }

Quaternion AddRotationLayerFirst(const Quaternion& pose, const Quaternion& layer) {
  return Quaternion::Multiply(layer, pose);
}

Quaternion AddRotationPoseFirst(const Quaternion& pose, const Quaternion& sample) {
  return Quaternion::Multiply(pose, sample);
}

}  // namespace qv
