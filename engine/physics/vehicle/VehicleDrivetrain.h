// The vehicle's own drive components, pure: the analog driver input with automatic reverse, the
// engine's torque curve and speed, the gearbox with its clutch delay, and the suspension spring.
// The vehicle step feeds them the chassis values of each substep. Speeds in Bullet units per
// second, angular speeds in radians per second, torques in Bullet units (N·m for a 1 kg/m world).
#pragma once

#include <array>

#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv {

// What the driver's analog stick and buttons say after SetInput: x = −steer, y = brake − throttle
// (−1 full throttle, 1 full brake) and the handbrake.
struct AnalogStatus {
  float x = 0.0f;
  float y = 0.0f;
  bool handbrake = false;
  bool reversePressed = false;
};

// The pedals the drivetrain acts on. Automatic reverse: braking while (nearly) stopped or already
// rolling backwards engages reverse, and the brake input becomes the reverse throttle; throttle
// while reversing acts as the brake until the car has stopped.
struct DriverPedals {
  float accelerator = 0.0f;  // 0..1
  float brake = 0.0f;        // 0..1
  bool reversing = false;
};
inline constexpr float kAutoReverseSpeed = 1.0f;  // forward speed below which braking engages reverse
DriverPedals UpdateDriverInput(bool& reversing, const AnalogStatus& status, float forwardSpeed);

// The engine: torque falls off from its maximum at the optimal speed toward the factors at the
// minimum and maximum speed, and nothing beyond the maximum; the resistance grows with speed as
// the three resistance factors say and brakes the engine when the driver lets go.
struct EngineSetup {
  float maxTorque = 0.0f;
  float minRpm = 0.0f;
  float optimalRpm = 0.0f;
  float maxRpm = 0.0f;
  float torqueFactorAtMin = 0.0f;
  float torqueFactorAtMax = 0.0f;
  float resistanceAtMin = 0.0f;
  float resistanceAtOptimal = 0.0f;
  float resistanceAtMax = 0.0f;
};
EngineSetup MakeEngineSetup(const VehicleDesc& desc);
float EngineTorqueFactor(const EngineSetup& engine, float rpm);
float EngineResistanceFactor(const EngineSetup& engine, float rpm);
// The engine torque for an accelerator position at an engine speed; negative when the resistance
// outweighs the drive (it grows from nothing at the minimum speed to full at the maximum).
float EngineTorque(const EngineSetup& engine, float accelerator, float rpm);

// The gearbox: gears, shift points, clutch delay, reverse, and the primary ratio that makes the
// engine reach its maximum speed at the top speed in the top gear.
struct TransmissionSetup {
  std::array<float, kMaxVehicleGears> gearRatios{};
  int gearCount = 0;
  float downShiftRpm = 0.0f;
  float upShiftRpm = 0.0f;
  float clutchDelay = 0.0f;
  float reverseRatio = 0.0f;
  float primaryRatio = 1.0f;
};
// Top speed in Bullet units per second, mean wheel radius in Bullet units. 1 when either is not
// positive or the top gear has no ratio (there is then no speed to aim the gearing at).
float PrimaryTransmissionRatio(float topSpeed, float wheelRadius, float maxRpm, float topGearRatio);
TransmissionSetup MakeTransmissionSetup(const VehicleDesc& desc);

struct TransmissionState {
  int gear = 0;
  float clutchTimer = 0.0f;  // the clutch is out (no torque reaches the wheels) while positive
};
// The total ratio from the engine to the wheels in the current gear (negative in reverse).
float TotalRatio(const TransmissionSetup& setup, const TransmissionState& state, bool reversing);
// Shifts up past the up-shift speed and down below the down-shift speed, one gear at a time, never
// while the clutch is out; a shift takes the clutch out for the clutch delay.
void UpdateGear(const TransmissionSetup& setup, TransmissionState& state, float rpm, bool reversing, float dt);
// The engine speed for the driven wheels' mean spin speed (rad/s), never below the minimum.
float EngineRpm(const EngineSetup& engine, const TransmissionSetup& setup, const TransmissionState& state,
                bool reversing, float wheelSpin);

// The suspension spring of one wheel: strength and dampings are per kilogram of chassis, so the
// answer (a force along the wheel's up direction) is multiplied by the chassis mass.
// compression = rest length − current length; compressionSpeed > 0 while compressing.
float SuspensionForce(const VehicleWheelDesc& wheel, float compression, float compressionSpeed, float mass);

}  // namespace qv
