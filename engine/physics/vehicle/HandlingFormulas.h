// The shared formulas of the handling assists. All pure; speeds in Bullet units per second.
#pragma once

#include <array>

#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv {

inline constexpr float kMphToKit = 0.44704f;
inline constexpr float kKitToMph = 2.23694f;

// Chassis speed over the top speed; 1 when no top speed is set. Not clamped.
float SpeedRatio(float speed, float topSpeedMph);
float SpeedRatioClamped(float speed, float topSpeedMph);

// Exponential approach toward `target` in whole 1/60 s steps with retention `retention` per step,
// the remainder of a step blended linearly; snaps to the target once within 0.01.
float Smooth60(float dt, float value, float target, float retention);

// Shapes a in 0..1 with bias b: Bias(a, 0.5) = a, Bias(0.5, b) = b.
float Bias(float a, float b);

// The steering response of the description turned into a per-1/60 s retention.
float SteerRate(float response);

// One-dimensional gradient noise, zero at every integer, period 256.
float Noise(float x);
const std::array<float, 256>& NoiseGradients();

// The boost push for the charge left: the start force for the first part of the charge spent,
// then a linear blend to the end force over the blend phase, then the end force.
float BoostTotalCharge(const VehicleBoostDesc& boost);
float BoostForce(const VehicleBoostDesc& boost, float charge);

}  // namespace qv
