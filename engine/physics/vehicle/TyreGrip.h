// The pieces of the tyre grip impulses that need no Bullet: how hard each wheel grips this step
// and the impulse along one tyre axis. The vehicle step applies the impulse × dt at the wheel's
// contact point, shaped by TiltShaping. Speeds in Bullet units per second.
#pragma once

#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv {

// A tipping chassis loses grip: the factors for the horizontal and vertical impulse parts.
struct TiltFactors {
  float horizontal = 1.0f;
  float vertical = 1.0f;
};
TiltFactors TiltShaping(float tiltDegrees);

// c blends the friction-limited impulse into the plain one with speed; d leans toward the
// stronger of the two while braking. Both settle at (1, 0) while spinning or launching.
struct GripBlends {
  float speed = 1.0f;  // c
  float brake = 0.0f;  // d
};
GripBlends MakeGripBlends(float speed, float brakeInput, float launchWobbleTime, float spinAmount);

// G: the share of wheels on the ground times the grip left while the wheels spin.
float GripScale(int wheelsTouching, int wheelCount, float speedRatioClamped, float spinAmount, float spinGrip);

// What the current grip of one axis moves toward, from its base, input and handbrake values.
float GripTarget(float base, float onInput, float onHandbrake, float brakeInput, float handbrake, float upY,
                 float gripScale);

// Grip falls fast and comes back slowly.
float SmoothGrip(float current, float target, float dt);

// How far the anti-roll shifts the impulse point at a chassis tilt, both in radians.
float AntiRollLimitFactor(float tilt, float angleLimit);

// The impulse along a tyre axis for the velocity u at the contact along that axis; gravityDown is
// −gravity · U. The caller applies it × dt.
float GripImpulse(float u, float grip, float mass, float gravityDown, float dt, int wheelCount,
                  const GripBlends& blends);

}  // namespace qv
