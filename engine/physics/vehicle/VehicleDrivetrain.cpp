#include "engine/physics/vehicle/VehicleDrivetrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/vehicle/HandlingFormulas.h"

namespace qv {

namespace {

constexpr float kRadiansPerSecondToRpm = 9.549297f;  // 60 / 2π

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Piecewise linear through (min, atMin), (optimal, atOptimal), (max, atMax); flat outside.
float ThroughThree(const EngineSetup& e, float rpm, float atMin, float atOptimal, float atMax) {
  if (rpm <= e.minRpm) return atMin;
  if (rpm < e.optimalRpm) return Lerp(atMin, atOptimal, (rpm - e.minRpm) / (e.optimalRpm - e.minRpm));
  if (rpm < e.maxRpm) return Lerp(atOptimal, atMax, (rpm - e.optimalRpm) / (e.maxRpm - e.optimalRpm));
  return atMax;
}

}  // namespace

DriverPedals UpdateDriverInput(bool& reversing, const AnalogStatus& status, float forwardSpeed) {
  if (status.y > 0.0f && !reversing && forwardSpeed < kAutoReverseSpeed) reversing = true;
  if (status.y < 0.0f && reversing && forwardSpeed > -kAutoReverseSpeed) reversing = false;
  const float push = std::max(-status.y, 0.0f);
  const float hold = std::max(status.y, 0.0f);
  DriverPedals pedals;
  pedals.reversing = reversing;
  pedals.accelerator = reversing ? hold : push;
  pedals.brake = reversing ? push : hold;
  return pedals;
}

EngineSetup MakeEngineSetup(const VehicleDesc& d) {
  return {d.engineMaxTorque,          d.engineMinRpm,         d.engineOptimalRpm,
          d.engineMaxRpm,             d.torqueFactorAtMinRpm, d.torqueFactorAtMaxRpm,
          d.resistanceFactorAtMinRpm, d.resistanceFactorAtOptimalRpm, d.resistanceFactorAtMaxRpm};
}

float EngineTorqueFactor(const EngineSetup& e, float rpm) {
  if (rpm > e.maxRpm) return 0.0f;
  return ThroughThree(e, rpm, e.torqueFactorAtMin, 1.0f, e.torqueFactorAtMax);
}

float EngineResistanceFactor(const EngineSetup& e, float rpm) {
  return ThroughThree(e, rpm, e.resistanceAtMin, e.resistanceAtOptimal, e.resistanceAtMax);
}

float EngineTorque(const EngineSetup& e, float accelerator, float rpm) {
  const float drive = e.maxTorque * accelerator * EngineTorqueFactor(e, rpm);
  // Nothing at the idle speed, so a standing car is not pushed by its own engine.
  const float load = e.maxRpm > e.minRpm ? std::clamp((rpm - e.minRpm) / (e.maxRpm - e.minRpm), 0.0f, 1.0f) : 0.0f;
  // The resistance brakes the engine when the driver lets go, not against a held throttle.
  const float resistance = e.maxTorque * EngineResistanceFactor(e, rpm) * load * (1.0f - accelerator);
  return drive - resistance;
}

float PrimaryTransmissionRatio(float topSpeed, float wheelRadius, float maxRpm, float topGearRatio) {
  if (!(topSpeed > 0.0f) || !(wheelRadius > 0.0f) || !(maxRpm > 0.0f) || !(topGearRatio > 0.0f)) return 1.0f;
  // At the top speed in the top gear the engine turns at its maximum speed.
  const float wheelSpin = topSpeed / wheelRadius;
  const float ratio = maxRpm / kRadiansPerSecondToRpm / (wheelSpin * topGearRatio);
  // A top speed next to nothing against a huge engine speed overflows: no usable ratio either.
  return std::isfinite(ratio) ? ratio : 1.0f;
}

TransmissionSetup MakeTransmissionSetup(const VehicleDesc& d) {
  TransmissionSetup t;
  t.gearCount = std::clamp(d.gearCount, 0, kMaxVehicleGears);
  for (int i = 0; i < t.gearCount; ++i) t.gearRatios[static_cast<size_t>(i)] = d.gearRatios[i];
  t.downShiftRpm = d.downShiftRpm;
  t.upShiftRpm = d.upShiftRpm;
  t.clutchDelay = d.clutchDelayTime;
  t.reverseRatio = d.reverseGearRatio;
  // The torque-weighted mean wheel radius.
  float share = 0.0f;
  float radius = 0.0f;
  for (int i = 0; i < d.wheelCount; ++i) {
    share += d.wheels[i].torqueShare;
    radius += d.wheels[i].torqueShare * d.wheels[i].radius * 0.01f;
  }
  const float meanRadius = share > 0.0f ? radius / share : 0.0f;
  const float topGear = t.gearCount > 0 ? t.gearRatios[static_cast<size_t>(t.gearCount - 1)] : 0.0f;
  t.primaryRatio = PrimaryTransmissionRatio(d.topSpeedMph * kMphToKit, meanRadius, d.engineMaxRpm, topGear);
  return t;
}

float TotalRatio(const TransmissionSetup& setup, const TransmissionState& state, bool reversing) {
  if (reversing) return -setup.reverseRatio * setup.primaryRatio;
  if (setup.gearCount == 0) return 0.0f;
  return setup.gearRatios[static_cast<size_t>(std::clamp(state.gear, 0, setup.gearCount - 1))] * setup.primaryRatio;
}

void UpdateGear(const TransmissionSetup& setup, TransmissionState& state, float rpm, bool reversing, float dt) {
  state.clutchTimer = std::max(state.clutchTimer - dt, 0.0f);
  if (reversing) {
    state.gear = 0;
    return;
  }
  if (state.clutchTimer > 0.0f) return;
  if (rpm > setup.upShiftRpm && state.gear < setup.gearCount - 1) {
    ++state.gear;
    state.clutchTimer = setup.clutchDelay;
  } else if (rpm < setup.downShiftRpm && state.gear > 0) {
    --state.gear;
    state.clutchTimer = setup.clutchDelay;
  }
}

float EngineRpm(const EngineSetup& engine, const TransmissionSetup& setup, const TransmissionState& state,
                bool reversing, float wheelSpin) {
  const float rpm = std::fabs(wheelSpin * TotalRatio(setup, state, reversing)) * kRadiansPerSecondToRpm;
  // Gear and primary ratios that are finite alone can overflow together; a standing wheel times an
  // infinite ratio has no speed at all. The engine speed stays a number either way.
  if (std::isnan(rpm)) return engine.minRpm;
  return std::clamp(rpm, engine.minRpm, std::numeric_limits<float>::max());
}

float SuspensionForce(const VehicleWheelDesc& wheel, float compression, float compressionSpeed, float mass) {
  const float damping = compressionSpeed > 0.0f ? wheel.dampingCompressing : wheel.dampingRelaxing;
  // A spring only pushes the chassis up: it never pulls it down onto the ground.
  return std::max(mass * (wheel.suspensionStrength * compression + damping * compressionSpeed), 0.0f);
}

}  // namespace qv
