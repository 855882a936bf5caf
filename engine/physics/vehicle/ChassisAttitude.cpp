/*
 * Turns wall contacts, steering, wheel counts and ground angles into corrections that the vehicle
 * step applies to the chassis. All but PitchRestore carry memory in HandlingState from call to
 * call. Yaw and roll read the steering value that UpdateSteering writes, so running them before it
 * would use the previous step's steering.
 */
#include "engine/physics/vehicle/ChassisAttitude.h"

#include <algorithm>
#include <cmath>

namespace qv {

float UpdateWallYawAssist(HandlingState& state, const VehicleInputs& in, float forwardSpeed,
                          const ChassisContactSample* contacts, size_t contactCount, float chassisMass, float yawRate,
                          float ratio, float dt) {
  const float steer = state.steering;
  float& assist = state.yawAssist;
  if (forwardSpeed * forwardSpeed > 5.0f || in.throttle != 0.0f || in.brake != 0.0f) {
    for (size_t i = 0; i < contactCount; ++i) {
      const ChassisContactSample& c = contacts[i];
      // Fixed bodies and those of at least half the car's mass count as walls. At steering 0.5 an
      // upright wall (normal.y 0) raises the assist to 0.25; a floor (normal.y 1) adds nothing.
      if (c.otherMass == 0.0f || c.otherMass >= 0.5f * chassisMass)
        assist = std::max(assist, steer * steer * (1.0f - c.normal.y * c.normal.y));
    }
  }
  if (assist > 0.0f) {
    float target = -2.0f * assist * steer;
    // Backing off a wall: the turn goes the other way.
    if (in.brake > 0.0f && forwardSpeed < 5.0f) target = -target;
    // A car already turning the right way faster than the target is left alone, so the assist does
    // not slow it.
    if ((yawRate > 0.0f && target < 0.0f) || (yawRate < 0.0f && target > 0.0f) ||
        std::fabs(yawRate) < std::fabs(target)) {
      const float most = 100.0f * dt;
      yawRate += std::clamp(target - yawRate, -most, most);
    }
  }
  // Fades from 1 to 0 in one second at ratio 0, a quarter second at ratio 1. The ratio must arrive
  // clamped: 4/3 would divide by zero.
  assist = std::max(assist - dt / (1.0f - 0.75f * ratio), 0.0f);
  return yawRate;
}

float UpdateLandingProbe(HandlingState& state, int wheelsTouching, int wheelCount, float probeStrength, float dt) {
  if (wheelsTouching == 0)
    state.landingFactor = 1.0f;
  else if (wheelsTouching == wheelCount)
    state.landingFactor = std::max(state.landingFactor - 2.0f * dt, 0.0f);
  return probeStrength * state.landingFactor * 10.0f / static_cast<float>(wheelCount);
}

float UpdateAirLevelling(HandlingState& state, bool anyWheelTouching, bool wallContact, float dt) {
  state.airborneTime = anyWheelTouching ? 0.0f : state.airborneTime + dt;
  if (wallContact) return 1.0f;
  return std::clamp((state.airborneTime - 0.5f) * 0.5f, 0.0f, 1.0f);
}

float UpdateRollError(HandlingState& state, float groundRoll, bool touching, float speed, float leanAngle,
                      float sinSideY) {
  state.smoothedRoll += (groundRoll - state.smoothedRoll) * 0.1f;
  const float lean = touching ? std::min(speed / 5.0f, 1.0f) * leanAngle * state.steering : 0.0f;
  // Lean and ground roll do not pile up: 0.3 and 0.2 give 0.3, while 0.3 and -0.2 give 0.1.
  const float bound = std::max(std::fabs(lean), std::fabs(state.smoothedRoll));
  return std::clamp(state.smoothedRoll + lean, -bound, bound) - sinSideY;
}

float PitchRestore(float sinForwardY, float groundPitch) {
  // Squaring with the sign kept makes small errors gentle: e = 0.5 answers -5, e = 0.1 only -0.2.
  const float e = (sinForwardY - groundPitch) / 1.5707964f;
  return -20.0f * e * std::fabs(e);
}

}  // namespace qv
