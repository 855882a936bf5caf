// The vehicle description the game module fills once per vehicle: chassis, wheels, drivetrain,
// steering and the handling blocks. It is a C++ struct shared with the game module (rebuilt with
// the engine), not a word layout: it carries pointers to the wheel and gear arrays. Lengths are in
// engine units and angles in degrees unless a field says otherwise; speeds named "mph" are compared
// with the chassis speed through 1 mph = 0.44704 Bullet units per second.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math/Vec.h"

namespace qv {

class IPhysicsRigidBody;

inline constexpr int kMaxVehicleWheels = 16;
inline constexpr int kMaxVehicleGears = 16;

struct VehicleWheelDesc {
  // Tyre grip: base, while the driver gives input, and on the handbrake; lateral then longitudinal.
  float lateralGrip = 0.0f;
  float longitudinalGrip = 0.0f;
  float lateralGripOnInput = 0.0f;
  float longitudinalGripOnInput = 0.0f;
  float lateralGripOnHandbrake = 0.0f;
  float longitudinalGripOnHandbrake = 0.0f;
  uint8_t axle = 0;
  float radius = 0.0f;
  float torqueShare = 0.0f;
  Vec3 hardPoint;  // chassis space
  uint8_t steers = 0;
  float dampingRelaxing = 0.0f;
  float dampingCompressing = 0.0f;
  float suspensionStrength = 0.0f;
  float suspensionLength = 0.0f;
  Vec3 suspensionDirection;  // chassis space; must not be zero
};

struct VehicleBoostDesc {
  float rechargeTime = 0.0f;
  float frontImpulseFactor = 0.0f;
  float rearImpulseFactor = 0.0f;
  float coolDownTime = 0.0f;
  float minimumStartFraction = 0.0f;
  float startForce = 0.0f;
  float startPhase = 0.0f;
  float endForce = 0.0f;
  float endPhase = 0.0f;
  float blendPhase = 0.0f;
  float driftBoostStrength = 0.0f;
  float driftMaximum = 0.0f;
  float driftGain = 0.0f;
  float speedLimitMph = 0.0f;
  float overSpeedDrag = 0.0f;
  float unused = 0.0f;
};

struct VehicleLaunchDesc {
  float wobbleSteeringFactor = 0.0f;
  float wobbleHeight = 0.0f;
  float strength = 0.0f;
  float chargeTime = 0.0f;
  float dischargeTime = 0.0f;
  float height = 0.0f;
  float wobbleFrequency = 0.0f;
  float wobbleAmplitude = 0.0f;
};

struct VehicleRollPitchDesc {
  uint32_t enabled = 0;
  float leanAngle = 0.0f;  // degrees
  float rollGain = 0.0f;
  float pitchGain = 0.0f;
  float airSteeringGain = 0.0f;
};

struct VehicleDesc {
  IPhysicsRigidBody* chassis = nullptr;  // a body the engine physics handed out
  Vec3 centreOfMass;  // chassis space
  int wheelCount = 0;
  const VehicleWheelDesc* wheels = nullptr;
  VehicleBoostDesc boost;
  float maxSteerAngleAtRest = 0.0f;
  float maxSteerAngleAtTopSpeed = 0.0f;
  // Steering responses, each turned into a retention by SteerRate.
  float steerResponseAtRest = 0.0f;
  float steerResponseAtTopSpeed = 0.0f;
  float steerResponseReturning = 0.0f;
  float steeringCopied[4] = {};
  VehicleLaunchDesc launch;
  float spinSpeedLimitMph = 0.0f;
  float spinGripSteering = 0.0f;
  float spinGripNonSteering = 0.0f;
  float landingProbeStrength = 0.0f;
  float landingProbeLength = 0.0f;
  VehicleRollPitchDesc rollPitch;
  float engineMaxTorque = 0.0f;
  float engineMinRpm = 0.0f;
  float engineOptimalRpm = 0.0f;
  float engineMaxRpm = 0.0f;
  float torqueFactorAtMinRpm = 0.0f;
  float torqueFactorAtMaxRpm = 0.0f;
  float resistanceFactorAtMinRpm = 0.0f;
  float resistanceFactorAtOptimalRpm = 0.0f;
  float resistanceFactorAtMaxRpm = 0.0f;
  float engineCopied[2] = {};
  float topSpeedMph = 0.0f;
  float topSpeedCopied = 0.0f;
  float downShiftRpm = 0.0f;
  float upShiftRpm = 0.0f;
  float clutchDelayTime = 0.0f;
  float reverseGearRatio = 0.0f;
  int gearCount = 0;
  const float* gearRatios = nullptr;
  uint32_t copiedA[6] = {};
  uint32_t copiedB[4] = {};
  float antiRollStrength = 0.0f;
  float antiRollAngleLimit = 0.0f;  // degrees
  float collisionInverseMassFactor = 1.0f;  // 1.0 switches the collision mass changers off
  float lastCopied = 0.0f;
};

// Checks a description before a vehicle is made from it: a chassis, 1..16 wheels and 1..16 gears
// with their arrays, finite values everywhere and non-zero suspension directions. Reads the arrays
// only after their counts passed. Answers an empty string when the description is usable,
// otherwise what is wrong with it.
std::string ValidateVehicleDesc(const VehicleDesc& desc);

}  // namespace qv
