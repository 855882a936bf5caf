/*
 * Checks a vehicle description before a vehicle is built from it and answers with a message for
 * the first problem found, or an empty string when there is none. The order matters: the counts
 * and array pointers are checked first, then the description's own numbers, and only then are the
 * wheel and gear arrays read. Nothing is corrected or changed on the way.
 */
#include "engine/physics/vehicle/VehicleDesc.h"

#include <cmath>
#include <initializer_list>

namespace qv {

namespace {

// Refuses NaN and both infinities. One such value would spread through the step's sums and
// products into the chassis's motion.
bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool Finite(const Vec3& v) { return AllFinite({v.x, v.y, v.z}); }

// Answers an empty string for a usable wheel. The index in the message counts from 0, so the
// fourth wheel is reported as "wheel 3".
std::string CheckWheel(const VehicleWheelDesc& w, int index) {
  const std::string name = "wheel " + std::to_string(index);
  if (!AllFinite({w.lateralGrip, w.longitudinalGrip, w.lateralGripOnInput, w.longitudinalGripOnInput,
                  w.lateralGripOnHandbrake, w.longitudinalGripOnHandbrake, w.radius, w.torqueShare,
                  w.dampingRelaxing, w.dampingCompressing, w.suspensionStrength, w.suspensionLength}) ||
      !Finite(w.hardPoint) || !Finite(w.suspensionDirection))
    return name + " has a non-finite value";
  // The longitudinal tyre axis is built from the suspension direction and normalised.
  if (w.suspensionDirection.LengthSquared() == 0.0f) return name + " has a zero suspension direction";
  return {};
}

}  // namespace

std::string ValidateVehicleDesc(const VehicleDesc& d) {
  if (d.chassis == nullptr) return "the vehicle has no chassis body";
  // The lower bound matters as much as the upper one: the grip code divides by the wheel count, so
  // a vehicle without wheels would divide by zero.
  if (d.wheelCount < 1 || d.wheelCount > kMaxVehicleWheels)
    return "the wheel count " + std::to_string(d.wheelCount) + " is outside 1.." +
           std::to_string(kMaxVehicleWheels);
  if (d.wheels == nullptr) return "the wheel array is missing";
  if (d.gearCount < 1 || d.gearCount > kMaxVehicleGears)
    return "the gear count " + std::to_string(d.gearCount) + " is outside 1.." + std::to_string(kMaxVehicleGears);
  if (d.gearRatios == nullptr) return "the gear ratio array is missing";

  const VehicleBoostDesc& b = d.boost;
  const VehicleLaunchDesc& l = d.launch;
  const VehicleRollPitchDesc& r = d.rollPitch;
  // The fields are listed by hand, so a float added to the description goes unchecked until it is
  // added here as well. Fields that are merely copied are held to the same rule.
  if (!Finite(d.centreOfMass) ||
      !AllFinite({b.rechargeTime, b.frontImpulseFactor, b.rearImpulseFactor, b.coolDownTime,
                  b.minimumStartFraction, b.startForce, b.startPhase, b.endForce, b.endPhase, b.blendPhase,
                  b.driftBoostStrength, b.driftMaximum, b.driftGain, b.speedLimitMph, b.overSpeedDrag, b.unused}) ||
      !AllFinite({d.maxSteerAngleAtRest, d.maxSteerAngleAtTopSpeed, d.steerResponseAtRest,
                  d.steerResponseAtTopSpeed, d.steerResponseReturning, d.steeringCopied[0], d.steeringCopied[1],
                  d.steeringCopied[2], d.steeringCopied[3]}) ||
      !AllFinite({l.wobbleSteeringFactor, l.wobbleHeight, l.strength, l.chargeTime, l.dischargeTime, l.height,
                  l.wobbleFrequency, l.wobbleAmplitude}) ||
      !AllFinite({d.spinSpeedLimitMph, d.spinGripSteering, d.spinGripNonSteering, d.landingProbeStrength,
                  d.landingProbeLength, r.leanAngle, r.rollGain, r.pitchGain, r.airSteeringGain}) ||
      !AllFinite({d.engineMaxTorque, d.engineMinRpm, d.engineOptimalRpm, d.engineMaxRpm, d.torqueFactorAtMinRpm,
                  d.torqueFactorAtMaxRpm, d.resistanceFactorAtMinRpm, d.resistanceFactorAtOptimalRpm,
                  d.resistanceFactorAtMaxRpm, d.engineCopied[0], d.engineCopied[1], d.topSpeedMph,
                  d.topSpeedCopied, d.downShiftRpm, d.upShiftRpm, d.clutchDelayTime, d.reverseGearRatio}) ||
      !AllFinite({d.antiRollStrength, d.antiRollAngleLimit, d.collisionInverseMassFactor, d.lastCopied}))
    return "the vehicle description has a non-finite value";
  // The boost starts with its total phase time as charge; the sum must stay a number too.
  if (!std::isfinite(b.blendPhase + b.startPhase + b.endPhase)) return "the boost phases add up past a float";

  // Safe to index only because the counts and pointers passed above; moving this loop earlier
  // could read through a null array or past the permitted count.
  for (int i = 0; i < d.wheelCount; ++i)
    if (std::string error = CheckWheel(d.wheels[i], i); !error.empty()) return error;
  // Ratios are tested only for being finite; the message counts gears from 0, as it does wheels.
  for (int i = 0; i < d.gearCount; ++i)
    if (!std::isfinite(d.gearRatios[i])) return "gear ratio " + std::to_string(i) + " is not finite";
  return {};
}

}  // namespace qv
