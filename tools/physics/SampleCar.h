// A four-wheel car description for tests and benchmarks: a 1000 kg box chassis (200 x 80 x 400
// engine units, the caller makes it and sets desc.chassis), hard points at (±80, −20, ±150), rest
// length 50, radius 35, rear-wheel drive, front-wheel steering, four gears, a launch and a boost.
// The wheel and gear arrays live in the SampleCar, so it cannot be copied.
#pragma once

#include <array>

#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv::tools {

inline constexpr float kSampleCarMass = 1000.0f;
inline constexpr float kSampleCarSpringStrength = 50.0f;  // per kilogram of chassis
inline constexpr float kSampleCarRestLength = 0.5f;       // Bullet units
inline constexpr float kSampleCarWheelRadius = 0.35f;     // Bullet units
inline constexpr float kSampleCarDamping = 5.0f;
// The front right hard point (Bullet units); the others mirror it in x and z.
inline constexpr float kSampleCarHardX = 0.8f, kSampleCarHardY = -0.2f, kSampleCarHardZ = 1.5f;

struct SampleCar {
  SampleCar() {
    const float x = kSampleCarHardX * 100.0f, y = kSampleCarHardY * 100.0f, z = kSampleCarHardZ * 100.0f;
    const Vec3 corners[4] = {{x, y, z}, {-x, y, z}, {x, y, -z}, {-x, y, -z}};
    for (int i = 0; i < 4; ++i) {
      VehicleWheelDesc& w = wheels[static_cast<size_t>(i)];
      w.lateralGrip = 5.0f;
      w.longitudinalGrip = 0.02f;
      w.lateralGripOnInput = 5.0f;
      w.longitudinalGripOnInput = 3.0f;
      w.lateralGripOnHandbrake = 1.0f;
      w.longitudinalGripOnHandbrake = 5.0f;
      w.axle = i < 2 ? 0 : 1;
      w.radius = kSampleCarWheelRadius * 100.0f;
      w.torqueShare = i < 2 ? 0.0f : 0.5f;
      w.hardPoint = corners[i];
      w.steers = i < 2 ? 1 : 0;
      w.dampingRelaxing = kSampleCarDamping;
      w.dampingCompressing = kSampleCarDamping;
      w.suspensionStrength = kSampleCarSpringStrength;
      w.suspensionLength = kSampleCarRestLength * 100.0f;
      w.suspensionDirection = {0, -1, 0};
    }
    desc.wheelCount = 4;
    desc.wheels = wheels.data();
    desc.gearCount = static_cast<int>(gears.size());
    desc.gearRatios = gears.data();
    desc.maxSteerAngleAtRest = 30.0f;
    desc.maxSteerAngleAtTopSpeed = 10.0f;
    desc.steerResponseAtRest = 0.5f;
    desc.steerResponseAtTopSpeed = 0.5f;
    desc.steerResponseReturning = 0.5f;
    desc.engineMaxTorque = 300.0f;
    desc.engineMinRpm = 1000.0f;
    desc.engineOptimalRpm = 4000.0f;
    desc.engineMaxRpm = 6000.0f;
    desc.torqueFactorAtMinRpm = 0.8f;
    desc.torqueFactorAtMaxRpm = 0.8f;
    desc.resistanceFactorAtMinRpm = 0.05f;
    desc.resistanceFactorAtOptimalRpm = 0.1f;
    desc.resistanceFactorAtMaxRpm = 0.3f;
    desc.topSpeedMph = 100.0f;
    desc.downShiftRpm = 2500.0f;
    desc.upShiftRpm = 5000.0f;
    desc.clutchDelayTime = 0.1f;
    desc.reverseGearRatio = 2.0f;
    desc.launch.strength = 20.0f;
    desc.launch.chargeTime = 1.0f;
    desc.launch.dischargeTime = 0.5f;
    desc.spinSpeedLimitMph = 5.0f;
    desc.spinGripSteering = 1.0f;
    desc.spinGripNonSteering = 1.0f;
    VehicleBoostDesc& b = desc.boost;
    b.rechargeTime = 2.0f;
    b.coolDownTime = 0.5f;
    b.minimumStartFraction = 0.5f;
    b.startForce = 10.0f;
    b.startPhase = 0.5f;
    b.endForce = 5.0f;
    b.endPhase = 0.5f;
    b.blendPhase = 0.5f;
    b.speedLimitMph = 200.0f;
  }
  SampleCar(const SampleCar&) = delete;
  SampleCar& operator=(const SampleCar&) = delete;

  std::array<VehicleWheelDesc, 4> wheels{};
  std::array<float, 4> gears{2.0f, 1.5f, 1.1f, 0.8f};
  VehicleDesc desc;
};

}  // namespace qv::tools
