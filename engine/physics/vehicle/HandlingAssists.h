// The handling assists that need no Bullet: each takes the vehicle's runtime handling state and
// what the step knows of the chassis, updates the state, and answers the impulse magnitudes the
// vehicle step turns into Bullet impulses on the chassis (directions are named beside each).
// Called from the vehicle's step on the simulation's thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/physics/vehicle/VehicleDesc.h"

namespace qv {

// The driver's inputs as the handle stores them; steerX is the analog x (the negated steering).
struct VehicleInputs {
  float throttle = 0.0f;
  float brake = 0.0f;
  bool handbrake = false;
  float boost = 0.0f;
  float pitch = 0.0f;
  float steerX = 0.0f;
};

struct HandlingState {
  float handbrake = 0.0f;  // H
  float throttleHoldTime = FLT_MAX;
  float spinTimer = FLT_MAX;  // T
  float spinAmount = 0.0f;    // S
  float yawAssist = 0.0f;
  float airborneTime = 0.0f;
  float launchWobbleTime = 0.0f;
  float launchCharge = 0.0f;  // C
  float landingFactor = 0.0f;
  float smoothedRoll = 0.0f;
  float boostCharge = 0.0f;
  float boostCoolDown = 0.0f;
  bool boostActive = false;
  bool boostPressedLastStep = false;
  float driftAccumulator = 0.0f;
  float steering = 0.0f;  // the current steering value
};

// A fresh state: timers at their "long ago" value and the boost fully charged.
HandlingState MakeHandlingState(const VehicleDesc& desc);

void UpdateHandbrake(HandlingState& state, bool held, float dt);

// The steering retentions, already turned by SteerRate, and the angle limits in radians.
struct SteeringSetup {
  float maxAngleAtRest = 0.0f;
  float maxAngleAtTopSpeed = 0.0f;
  float retentionAtRest = 0.0f;
  float retentionAtTopSpeed = 0.0f;
  float retentionReturning = 0.0f;
};
SteeringSetup MakeSteeringSetup(const VehicleDesc& desc);

struct SteeringResult {
  float maxAngle = 0.0f;   // radians
  float mainAngle = 0.0f;  // radians; the steering wheels' angle, the others get 0
};
SteeringResult UpdateSteering(HandlingState& state, const SteeringSetup& setup, float steerX, float speedRatioClamped,
                              float dt);

// What the spin assist sees of the chassis.
struct SpinInputs {
  float forwardSpeed = 0.0f;  // v · F
  float speed = 0.0f;         // |v|
  float upY = 1.0f;           // U.y
};
// Updates S; answers the spin-angle advance of every non-steering wheel (0 without spin).
float UpdateSpinAssist(HandlingState& state, const VehicleInputs& in, const SpinInputs& chassis,
                       float spinSpeedLimitMph, float dt);

struct LaunchResult {
  bool charging = false;
  float spinAdvance = 0.0f;      // non-steering wheels' spin angle, while charging
  float wobble = 0.0f;           // × X × mass × dt at the averaged rear hard points − wobble height × U
  float holdFactor = 0.0f;       // m: −15 × (velocity at the front hard points) × m × mass × dt
  float pushImpulse = 0.0f;      // × F, at the chassis position − launch height × U, after release
};
LaunchResult UpdateLaunch(HandlingState& state, const VehicleLaunchDesc& launch, const VehicleInputs& in, float speed,
                          bool allWheelsTouching, bool hasNonSteeringWheels, float mass, float dt);

// The wobble while charging a launch, for a steering input and the wobble time.
float LaunchWobble(const VehicleLaunchDesc& launch, float steer, float time);

struct BoostInputs {
  float speed = 0.0f;            // |v|
  float sideSpeed = 0.0f;        // |v · X|
  float speedRatio = 0.0f;       // unclamped
  float throttle = 0.0f;         // max(−analog y, 0)
  bool allWheelsTouching = false;
  bool topSpeedSet = false;
};
struct BoostResult {
  float forwardImpulse = 0.0f;  // × F, central
  float rearLift = 0.0f;        // × U at the chassis position − F
  float frontLift = 0.0f;       // × U at the chassis position + F
  float driftImpulse = 0.0f;    // × F, central
  float dragFactor = 0.0f;      // × −v, central
};
BoostResult UpdateBoost(HandlingState& state, const VehicleBoostDesc& boost, float boostInput, const BoostInputs& in,
                        float mass, float dt);

}  // namespace qv
