/*
 * Reduces boxes, eye positions and fade settings to single floats that callers compare or use as
 * scales. Box distances stay squared until a fade needs the real distance, while model instance
 * distances are plain, so the two kinds of metric must not be mixed. Both fade functions answer
 * none for "not fading" and otherwise a shrink factor that can reach 0.
 */
#include "engine/render/gather/GatherMetrics.h"

#include <algorithm>
#include <cmath>

namespace qv {

float ProjectedBoxArea(const Vec3& min, const Vec3& max, const Vec3& eye, float pixelsPerUnit) {
  const Vec3 centre = 0.5f * (min + max);
  const Vec3 d = centre - eye;
  const float r = std::sqrt(d.LengthSquared());
  const float scale = pixelsPerUnit / std::max(1.0f, r);
  const Vec3 s = scale * (max - min);
  // The eye at the centre: the box surrounds it and no face can be small.
  if (!(r > 0.0f)) return kGatherNoLimit;
  const float ux = std::fabs(d.x) / r;
  const float uy = std::fabs(d.y) / r;
  const float uz = std::fabs(d.z) / r;
  // A 2 x 2 x 2 box centred 10 units away along z, at 100 pixels per unit, has s = (20, 20, 20)
  // and uz = 1, which gives 20 x 20 = 400 square pixels.
  return s.y * s.z * ux + s.x * s.z * uy + s.x * s.y * uz;
}

float PrefabMetric(const Vec3& min, const Vec3& max, const Vec3& eye) {
  const auto axis = [](float lo, float hi, float p) {
    if (p < lo) return lo - p;
    if (p > hi) return p - hi;
    return 0.0f;
  };
  const float dx = axis(min.x, max.x, eye.x);
  const float dy = axis(min.y, max.y, eye.y);
  const float dz = axis(min.z, max.z, eye.z);
  return dx * dx + dy * dy + dz * dz;
}

float ModelInstanceMetric(const Vec3& eye, const Vec3& position, float scale, float bias, float lodScale) {
  float distance = eye.Distance(position);
  if (scale != 0.0f) distance /= scale;
  return std::max(0.0f, (distance + bias) * lodScale);
}

std::optional<float> ModelInstanceFadeScale(float fadeStart, float fadeInverse, float metric) {
  if (fadeStart >= metric) return std::nullopt;
  return std::sqrt(std::max(0.0f, 1.0f - (metric - fadeStart) * fadeInverse));
}

std::optional<float> LodFadeFactor(const PrefabLodGroup& node, float metric, float largestMetric,
                                   float fadeLength) {
  if (node.fadeStart == kGatherNoLimit || largestMetric == kGatherNoLimit) return std::nullopt;
  const float d = node.fadeStart * fadeLength;
  if (d * d >= metric) return std::nullopt;
  const float denominator = std::sqrt(largestMetric) - d;
  if (!(denominator > 0.0f)) return 0.0f;
  // With d = 5, largest metric 100 and metric 56.25 this is sqrt(1 - 2.5 / 5), about 0.71.
  return std::sqrt(std::max(0.0f, 1.0f - (std::sqrt(metric) - d) / denominator));
}

}  // namespace qv
