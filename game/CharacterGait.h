// How a character's speed picks its clip and the walk's rate: it walks from kWalkSpeed units a
// second on and idles again only below kIdleSpeed (so a speed between the two keeps what the
// character does, and a speed that wavers about one threshold does not flip the clip every
// frame). The walk plays at the speed over kWalkClipSpeed (what its steps cover at rate 1), in
// quarter steps (small changes of speed send clients nothing) from 0.5 to 3; the idle at rate 1.
//
// Threads: a plain function of its arguments.
#pragma once

#include <algorithm>
#include <cmath>

namespace game {

struct Gait {
  bool walking = false;
  float rate = 1.0f;
};

inline constexpr float kWalkSpeed = 40.0f;
inline constexpr float kIdleSpeed = 20.0f;
inline constexpr float kWalkClipSpeed = 150.0f;
inline constexpr float kRateStep = 0.25f;
inline constexpr float kLowestRate = 0.5f;
inline constexpr float kHighestRate = 3.0f;

inline Gait NextGait(bool walking, float speed) {
  Gait gait;
  gait.walking = walking ? !(speed < kIdleSpeed) : speed >= kWalkSpeed;
  if (gait.walking) {
    const float rate = std::round(speed / kWalkClipSpeed / kRateStep) * kRateStep;
    // A speed that is not a number walks at the lowest rate.
    gait.rate = std::isfinite(rate) ? std::clamp(rate, kLowestRate, kHighestRate) : kLowestRate;
  }
  return gait;
}

}  // namespace game
