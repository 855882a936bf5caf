// The assists that keep the chassis pointed the right way, less their Bullet calls: the yaw
// assist against walls, roll, pitch and air control, air levelling and the landing probe's
// strength. Each updates the handling state and answers the value the vehicle step turns into an
// angular impulse or a velocity change on the chassis.
#pragma once

#include <cstddef>

#include "engine/core/math/Vec.h"
#include "engine/physics/vehicle/HandlingAssists.h"

namespace qv {

// A recorded contact of the chassis with another body; mass 0 for a fixed body.
struct ChassisContactSample {
  Vec3 normal;
  float otherMass = 0.0f;
};

// Turns the car along a wall it is pressed against: answers the chassis yaw rate (ω.y) to set.
float UpdateWallYawAssist(HandlingState& state, const VehicleInputs& in, float forwardSpeed,
                          const ChassisContactSample* contacts, size_t contactCount, float chassisMass, float yawRate,
                          float speedRatioClamped, float dt);

// The landing factor P: full while no wheel is down, fading over half a second once every wheel
// is. Answers the probe's strength K.
float UpdateLandingProbe(HandlingState& state, int wheelsTouching, int wheelCount, float probeStrength, float dt);

// Air levelling: answers the factor of the levelling impulse, 0 when nothing is applied.
float UpdateAirLevelling(HandlingState& state, bool anyWheelTouching, bool wallContact, float dt);

// Roll control: smooths the ground roll and answers the roll error; sinSideY = sin(X.y).
float UpdateRollError(HandlingState& state, float groundRoll, bool anyWheelTouching, float speed, float leanAngle,
                      float sinSideY);

// Pitch restore toward the ground's pitch; sinForwardY = sin(F.y).
float PitchRestore(float sinForwardY, float groundPitch);

}  // namespace qv
