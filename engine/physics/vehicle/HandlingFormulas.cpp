#include "engine/physics/vehicle/HandlingFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv {

float SpeedRatio(float speed, float topSpeedMph) {
  if (!(topSpeedMph > 0.0f)) return 1.0f;
  return speed * kKitToMph / topSpeedMph;
}

float SpeedRatioClamped(float speed, float topSpeedMph) {
  return std::clamp(SpeedRatio(speed, topSpeedMph), 0.0f, 1.0f);
}

float Smooth60(float dt, float value, float target, float retention) {
  if (retention < 0.00001f) return target;
  const float steps = dt * 60.0f;
  // A step count past this is far beyond any substep; bounding it keeps a bad dt from hanging.
  const float wholeSteps = std::clamp(std::floor(steps), 0.0f, 65536.0f);
  const float keep = 1.0f - retention;
  for (int i = 0; i < static_cast<int>(wholeSteps); ++i) {
    const float next = target * keep + retention * value;
    if (next == value) break;
    value = next;
  }
  const float remainder = steps - std::floor(steps);
  if (remainder > 0.0001f) {
    const float next = target * keep + retention * value;
    value += (next - value) * remainder;
  }
  const float gap = target - value;
  if (gap * gap < 0.0001f) return target;
  return value;
}

float Bias(float a, float b) { return a / ((1.0f / b - 2.0f) * (1.0f - a) + 1.0f); }

float SteerRate(float response) {
  if (!(response > 0.001f)) return 0.0f;
  // In double: the square overflows a float for responses beyond 1e18.
  const double x = response;
  return static_cast<float>((std::sqrt(164.0 * x * x + 1.0) - 1.0) / (12.8 * x));
}

namespace {

// The gradients are multiples of 0.25 in -2..2. The table opens with the hand-picked values the
// handling was tuned with; a fixed linear congruential sequence fills the rest, so every build
// and platform gets the same noise.
std::array<float, 256> MakeNoiseGradients() {
  std::array<float, 256> table{};
  constexpr float kTuned[] = {2.0f, 0.25f, -0.5f, -1.0f, -0.75f, -2.0f, 1.0f, -1.5f};
  uint32_t state = 0x51EDu;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i < std::size(kTuned)) {
      table[i] = kTuned[i];
      continue;
    }
    state = state * 1664525u + 1013904223u;
    const int step = static_cast<int>((state >> 16) % 17u);  // 0..16 quarter steps
    table[i] = static_cast<float>(step - 8) * 0.25f;
  }
  return table;
}

}  // namespace

const std::array<float, 256>& NoiseGradients() {
  static const std::array<float, 256> table = MakeNoiseGradients();
  return table;
}

float Noise(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float cell = std::floor(x);
  const float d = x - cell;
  // The cell as a byte, also for cells far outside an int's range.
  double wrapped = std::fmod(static_cast<double>(cell), 256.0);
  if (wrapped < 0.0) wrapped += 256.0;
  const auto i = static_cast<uint8_t>(wrapped);
  const auto& g = NoiseGradients();
  const float g0 = g[i];
  const float g1 = g[static_cast<uint8_t>(i + 1)];
  const float fade = d * d * d * (d * (d * 6.0f - 15.0f) + 10.0f);
  return g0 * d + (g1 * (d - 1.0f) - g0 * d) * fade;
}

float BoostTotalCharge(const VehicleBoostDesc& b) { return b.blendPhase + b.startPhase + b.endPhase; }

float BoostForce(const VehicleBoostDesc& b, float charge) {
  const float total = BoostTotalCharge(b);
  if (total < 0.00001f) return 0.0f;
  const float startEnds = total - b.startPhase;
  if (charge > startEnds) return b.startForce;
  const float blendEnds = startEnds - b.blendPhase;
  if (charge > blendEnds && b.blendPhase > 0.0f) {
    const float t = (startEnds - charge) / b.blendPhase;
    return b.startForce + (b.endForce - b.startForce) * t;
  }
  return b.endForce;
}

}  // namespace qv
