// The response curve of one binding: a dead zone and gain shaping the control's value, and the
// press state that a threshold on the accumulated rise or fall flips.
#pragma once

namespace qv {

struct InputResponseCurve {
  float gain = 1.0f;
  float deadZone = 0.0f;
  float threshold = 0.0f;
  float fall = 0.0f;  // accumulated since the last flip, while down
  float rise = 0.0f;  // accumulated since the last flip, while up
  bool down = false;
};

// The value through the dead zone and gain, symmetric for negative values, not clamped above. A
// dead zone of 1 or more leaves nothing outside it: 0.
float CurveResponse(float value, float gain, float deadZone);

// A threshold of exactly 1 could never be exceeded by a control that stops at 1.
float CurveThreshold(float requested);

// Sets the press state from a response r: down above the threshold, otherwise up.
void SetCurveState(InputResponseCurve& curve, float r);

// One changed frame from the previous response p to the current c; true when the binding was
// pressed or released (the state flips and both accumulators clear).
bool StepCurve(InputResponseCurve& curve, float c, float p);

}  // namespace qv
