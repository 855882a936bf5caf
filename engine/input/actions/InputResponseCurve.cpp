#include "engine/input/actions/InputResponseCurve.h"

#include <algorithm>
#include <cmath>

namespace qv {

float CurveResponse(float value, float gain, float deadZone) {
  // (v - d) / (1 - d) would divide by zero or flip sign.
  if (!(deadZone < 1.0f)) return 0.0f;
  const float magnitude = std::fabs(value);
  if (magnitude < deadZone) return 0.0f;
  const float shaped = std::max(0.0f, (magnitude - deadZone) / (1.0f - deadZone));
  // A value at the dead zone's edge reads 0 whatever the gain: 0 x inf would be NaN, and a NaN
  // response never releases a pressed binding.
  if (shaped == 0.0f) return 0.0f;
  return value >= 0.0f ? gain * shaped : -gain * shaped;
}

float CurveThreshold(float requested) { return requested == 1.0f ? 0.9f : requested; }

void SetCurveState(InputResponseCurve& curve, float r) {
  if (r > curve.threshold) {
    curve.down = true;
    curve.fall = r;
    curve.rise = 0.0f;
  } else {
    curve.down = false;
    curve.rise = r;
    curve.fall = 0.0f;
  }
}

bool StepCurve(InputResponseCurve& curve, float c, float p) {
  const float delta = c - p;
  bool flip;
  if (!curve.down) {
    if (delta > 0.0f) curve.rise += delta;
    flip = curve.rise > curve.threshold || c >= 1.0f;
  } else {
    if (delta < 0.0f) curve.fall += -delta;
    flip = curve.fall > curve.threshold || c <= 0.0f;
  }
  if (!flip) return false;
  curve.down = !curve.down;
  curve.rise = 0.0f;
  curve.fall = 0.0f;
  return true;
}

}  // namespace qv
