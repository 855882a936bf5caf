/*
 * Turns driver input into steering angles, wheel spin, launch pushes, boost and drift impulses,
 * with HandlingState as the memory between steps. The handbrake value feeds both steering and
 * spin, the smoothed steering feeds spin, and a spin in progress blocks launch charging, so the
 * order of the calls decides whether each sees this step's values or the last one's. Impulses are
 * only returned, never applied here.
 */
#include "engine/physics/vehicle/HandlingAssists.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/vehicle/HandlingFormulas.h"

namespace qv {

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kCos15Degrees = 0.9659258f;

float Decay(float spin) { return std::max(0.0f, spin - 2.0f); }

}  // namespace

HandlingState MakeHandlingState(const VehicleDesc& desc) {
  HandlingState state;
  state.boostCharge = BoostTotalCharge(desc.boost);
  return state;
}

void UpdateHandbrake(HandlingState& state, bool held, float dt) {
  // Falls by one per second after release, so the steering and spin assists still feel the
  // handbrake for a while.
  state.handbrake = held ? 1.0f : std::max(state.handbrake - dt, 0.0f);
}

SteeringSetup MakeSteeringSetup(const VehicleDesc& desc) {
  return {desc.maxSteerAngleAtRest * kDegreesToRadians, desc.maxSteerAngleAtTopSpeed * kDegreesToRadians,
          SteerRate(desc.steerResponseAtRest), SteerRate(desc.steerResponseAtTopSpeed),
          SteerRate(desc.steerResponseReturning)};
}

SteeringResult UpdateSteering(HandlingState& state, const SteeringSetup& setup, float x, float ratio, float dt) {
  SteeringResult result;
  result.maxAngle = Lerp(setup.maxAngleAtRest, setup.maxAngleAtTopSpeed, ratio);
  float retention = setup.retentionReturning;
  if (x * x >= 0.01f) {
    const float base = Lerp(setup.retentionAtRest, setup.retentionAtTopSpeed, ratio);
    // Counter-steering recovers at the return response the further the wheels are turned.
    const bool opposite = (x > 0.0f && state.steering < 0.0f) || (x < 0.0f && state.steering > 0.0f);
    // With base 0.9, returning 0.7 and the wheels half turned the other way, the retention is 0.8.
    retention = opposite ? Lerp(base, setup.retentionReturning, std::fabs(state.steering)) : base;
  }
  // On the handbrake the steering follows the driver faster.
  retention *= state.handbrake * 0.975f + (1.0f - state.handbrake);
  state.steering = Smooth60(dt, state.steering, x, retention);
  result.mainAngle = state.steering * result.maxAngle;
  return result;
}

float UpdateSpinAssist(HandlingState& state, const VehicleInputs& in, const SpinInputs& chassis,
                       float spinSpeedLimitMph, float dt) {
  const bool forward = chassis.forwardSpeed > 0.0f;
  const float drive = forward ? in.throttle : in.brake;
  const float other = forward ? in.brake : in.throttle;
  const float steer = std::fabs(state.steering);
  state.throttleHoldTime = drive > 0.1f ? state.throttleHoldTime + dt : 0.0f;
  const bool upright = chassis.upY >= kCos15Degrees;

  float& timer = state.spinTimer;
  float& spin = state.spinAmount;
  // Only this branch can start a spin, and only within 0.1 s of the pedal going down, so a
  // long-held throttle cannot. The timer starts at FLT_MAX, which keeps spin at zero until a start
  // resets it.
  if (state.throttleHoldTime < 0.1f && !(other > 0.0f) && state.handbrake < 0.1f && upright) {
    // Flooring it from a near stop while steering starts a spin.
    if (drive > 0.9f && steer > 0.2f && chassis.speed < spinSpeedLimitMph * kMphToKit) timer = 0.0f;
    spin = timer > 0.25f ? Decay(spin) : drive * steer;
  } else if (steer < 0.2f || other > 0.0f || !upright) {
    // The timer runs only here, so a spin lasts as long as the driver keeps steering.
    // Straightening up briefly clears the spin, but steering again before 0.25 s has built up
    // brings it back.
    timer += dt;
    spin = Decay(spin);
  } else {
    spin = timer > 0.25f ? Decay(spin) : drive * steer;
  }
  return spin > 0.0f ? dt * 10.0f * spin : 0.0f;
}

float LaunchWobble(const VehicleLaunchDesc& launch, float steer, float time) {
  // Noise is zero at integers, so at time 0 both terms vanish and the wobble grows from nothing.
  // Full steering replaces it with a steady offset.
  const float n = 2.0f * Noise(2.0f * launch.wobbleFrequency * time) + Noise(launch.wobbleFrequency * time + 5.0f);
  return (1.0f - std::fabs(steer)) * launch.wobbleAmplitude * n + steer * launch.wobbleSteeringFactor;
}

LaunchResult UpdateLaunch(HandlingState& state, const VehicleLaunchDesc& launch, const VehicleInputs& in, float speed,
                          bool allWheelsTouching, bool hasNonSteeringWheels, float mass, float dt) {
  LaunchResult result;
  float& charge = state.launchCharge;
  if (in.throttle > 0.9f && in.brake > 0.9f && state.spinAmount == 0.0f && allWheelsTouching) {
    result.charging = true;
    // Charge times charge time is the seconds charged at full hold, so the wheels reach full spin
    // after half a second.
    result.spinAdvance = std::min(2.0f * launch.chargeTime * charge, 1.0f) * dt * 15.0f;
    if (hasNonSteeringWheels) {
      state.launchWobbleTime += dt;
      result.wobble = LaunchWobble(launch, -in.steerX, state.launchWobbleTime);
    }
    // The car is held in place while it charges; a rolling car charges slower.
    const float hold = 1.0f - std::min(speed / 5.0f, 1.0f);
    if (hold > 0.0f) {
      result.holdFactor = hold;
      // At speed 2.5 the hold is 0.5 and charging takes twice as long; from speed 5 the charge
      // stays as it is.
      charge = launch.chargeTime > 0.0f ? std::min(charge + dt * hold / launch.chargeTime, 1.0f) : 1.0f;
    }
    return result;
  }
  if (charge > 0.0f) {
    // The push uses the charge before this step's drain. The charge drains even with the throttle
    // released, so a launch cannot be saved for later.
    result.pushImpulse = launch.strength * mass * in.throttle * charge * dt;
    charge = launch.dischargeTime > 0.0f ? std::max(charge - dt / launch.dischargeTime, 0.0f) : 0.0f;
  }
  state.launchWobbleTime = 0.0f;
  return result;
}

BoostResult UpdateBoost(HandlingState& state, const VehicleBoostDesc& boost, float k, const BoostInputs& in,
                        float mass, float dt) {
  BoostResult result;
  const float total = BoostTotalCharge(boost);
  const bool pressed = k > 0.0f;
  // Running empty ends the boost, and since the press is still remembered, it cannot restart until
  // the driver lets go and presses again.
  if (!pressed || !(state.boostCharge > 0.0f)) {
    state.boostActive = false;
  } else if (!state.boostPressedLastStep) {
    // A fresh press needs enough charge; holding on with too little does not retry.
    state.boostActive = state.boostCharge >= total * boost.minimumStartFraction;
  }
  state.boostPressedLastStep = pressed;

  if (state.boostActive) {
    // Above the speed limit only the push stops; the lifts and the drain of the charge go on.
    if (in.speed < boost.speedLimitMph * kMphToKit)
      result.forwardImpulse = BoostForce(boost, state.boostCharge) * mass * dt;
    if (in.allWheelsTouching) {
      result.rearLift = -boost.rearImpulseFactor * k * mass * dt;
      result.frontLift = -boost.frontImpulseFactor * k * mass * dt;
    }
    state.boostCharge = std::max(state.boostCharge - dt, 0.0f);
    // Set again on every active step, so the wait before recharging counts from the end of the
    // boost.
    state.boostCoolDown = boost.coolDownTime;
  } else {
    state.boostCoolDown = std::max(state.boostCoolDown - dt, 0.0f);
    // An empty boost refills in rechargeTime whatever its total: 4 over 8 s gains 0.5 per second.
    if (state.boostCoolDown == 0.0f)
      state.boostCharge =
          boost.rechargeTime > 0.0f ? std::min(state.boostCharge + dt * total / boost.rechargeTime, total) : total;
  }

  // Drains one per second, so the store grows only while side speed times gain exceeds 1.
  const float drift = state.driftAccumulator + in.sideSpeed * boost.driftGain * dt - dt;
  state.driftAccumulator = std::max(0.0f, std::min(drift, boost.driftMaximum));
  if (state.driftAccumulator > 0.0f && in.topSpeedSet) {
    // Squaring fades the push out towards top speed: a quarter is left at half speed, nothing at
    // the top.
    const float below = 1.0f - std::clamp(in.speedRatio, 0.0f, 1.0f);
    result.driftImpulse = below * below * mass * in.throttle * boost.driftBoostStrength * dt;
  }
  if (in.speedRatio > 1.0f && !state.boostActive) result.dragFactor = boost.overSpeedDrag * dt * mass;
  return result;
}

}  // namespace qv
