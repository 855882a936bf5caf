// The vehicle description reaches the engine as a struct the game module filled, so the bytes
// here fill one field by field (counts and null arrays included) and the validation runs over it.
// Beyond never crashing or reading past the arrays the counts claim (the arrays are exactly as
// long as their counts, up to the cap): an accepted description has a chassis, 1..16 wheels and
// gears with their arrays, and the values the handling and the gearbox derive from it at setup
// are finite.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/physics/vehicle/Vehicle.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

// Hands out the input in order as typed values. Reads past the end give zeros instead of failing,
// so an input of any length fills a whole description.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  T Next() {
    T value{};
    // at_ never passes size_, so the subtraction cannot wrap. The copy goes through memcpy because
    // at_ need not be aligned for T.
    if (size_ - at_ >= sizeof(T)) {
      std::memcpy(&value, data_ + at_, sizeof(T));
      at_ += sizeof(T);
    } else {
      // A value that doesn't fit drops the leftover bytes: with 3 left, a float reads as 0 and so
      // does a uint8_t asked for after it.
      at_ = size_;
    }
    return value;
  }
  // The order of the list is the order of the bytes, so moving a field changes what existing
  // inputs mean. Any bit pattern gets through, NaN and infinities included.
  void Fill(std::initializer_list<float*> fields) {
    for (float* f : fields) *f = Next<float>();
  }
  void Fill(qv::Vec3& v) { Fill({&v.x, &v.y, &v.z}); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// No body is ever constructed here. Only the address matters, as a non-null chassis, so nothing
// called below may use the object behind it.
alignas(16) unsigned char gChassisStandIn[16];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  qv::VehicleDesc d;
  const uint8_t nulls = in.Next<uint8_t>();
  // Bit 0 nulls the chassis, bit 1 the wheels and bit 2 the gears: a value of 5 leaves only the
  // wheel array.
  d.chassis = (nulls & 1) ? nullptr : reinterpret_cast<qv::IPhysicsRigidBody*>(gChassisStandIn);
  d.wheelCount = in.Next<int32_t>();
  d.gearCount = in.Next<int32_t>();
  // Limits the allocation while the description keeps the raw count: -3 gives 0 elements, 5 gives
  // 5, 1000000 gives 16. The 16 must not be below kMaxVehicleWheels or kMaxVehicleGears, or an
  // accepted count could exceed its array.
  const auto arrayLength = [](int32_t count) {
    return static_cast<size_t>(count < 0 ? 0 : (count > 16 ? 16 : count));
  };
  std::vector<qv::VehicleWheelDesc> wheels(arrayLength(d.wheelCount));
  std::vector<float> gears(arrayLength(d.gearCount));
  // The pointers are taken before the elements are filled, so the vectors must not be resized from
  // here on.
  d.wheels = (nulls & 2) ? nullptr : wheels.data();
  d.gearRatios = (nulls & 4) ? nullptr : gears.data();

  qv::VehicleBoostDesc& b = d.boost;
  qv::VehicleLaunchDesc& l = d.launch;
  qv::VehicleRollPitchDesc& r = d.rollPitch;
  in.Fill(d.centreOfMass);
  in.Fill({&b.rechargeTime, &b.frontImpulseFactor, &b.rearImpulseFactor, &b.coolDownTime, &b.minimumStartFraction,
           &b.startForce, &b.startPhase, &b.endForce, &b.endPhase, &b.blendPhase, &b.driftBoostStrength,
           &b.driftMaximum, &b.driftGain, &b.speedLimitMph, &b.overSpeedDrag, &b.unused});
  in.Fill({&d.maxSteerAngleAtRest, &d.maxSteerAngleAtTopSpeed, &d.steerResponseAtRest, &d.steerResponseAtTopSpeed,
           &d.steerResponseReturning, &d.steeringCopied[0], &d.steeringCopied[1], &d.steeringCopied[2],
           &d.steeringCopied[3]});
  in.Fill({&l.wobbleSteeringFactor, &l.wobbleHeight, &l.strength, &l.chargeTime, &l.dischargeTime, &l.height,
           &l.wobbleFrequency, &l.wobbleAmplitude});
  in.Fill({&d.spinSpeedLimitMph, &d.spinGripSteering, &d.spinGripNonSteering, &d.landingProbeStrength,
           &d.landingProbeLength});
  // Not a float, so it is read between two lists to keep its place in the byte order.
  r.enabled = in.Next<uint32_t>();
  in.Fill({&r.leanAngle, &r.rollGain, &r.pitchGain, &r.airSteeringGain});
  in.Fill({&d.engineMaxTorque, &d.engineMinRpm, &d.engineOptimalRpm, &d.engineMaxRpm, &d.torqueFactorAtMinRpm,
           &d.torqueFactorAtMaxRpm, &d.resistanceFactorAtMinRpm, &d.resistanceFactorAtOptimalRpm,
           &d.resistanceFactorAtMaxRpm, &d.engineCopied[0], &d.engineCopied[1], &d.topSpeedMph, &d.topSpeedCopied,
           &d.downShiftRpm, &d.upShiftRpm, &d.clutchDelayTime, &d.reverseGearRatio});
  in.Fill({&d.antiRollStrength, &d.antiRollAngleLimit, &d.collisionInverseMassFactor, &d.lastCopied});
  // Runs over the vector even when d.wheels is null, so the null bits don't shift where the gear
  // bytes start.
  for (qv::VehicleWheelDesc& w : wheels) {
    in.Fill({&w.lateralGrip, &w.longitudinalGrip, &w.lateralGripOnInput, &w.longitudinalGripOnInput,
             &w.lateralGripOnHandbrake, &w.longitudinalGripOnHandbrake});
    w.axle = in.Next<uint8_t>();
    in.Fill({&w.radius, &w.torqueShare});
    in.Fill(w.hardPoint);
    w.steers = in.Next<uint8_t>();
    in.Fill({&w.dampingRelaxing, &w.dampingCompressing, &w.suspensionStrength, &w.suspensionLength});
    in.Fill(w.suspensionDirection);
  }
  for (float& g : gears) g = in.Next<float>();

  // A non-empty result is a refusal, which is a normal outcome. The setup functions below run only
  // on accepted descriptions.
  if (!qv::ValidateVehicleDesc(d).empty()) return 0;
  Check(d.chassis != nullptr && d.wheels != nullptr && d.gearRatios != nullptr);
  Check(d.wheelCount >= 1 && d.wheelCount <= qv::kMaxVehicleWheels);
  Check(d.gearCount >= 1 && d.gearCount <= qv::kMaxVehicleGears);
  const qv::SteeringSetup steering = qv::MakeSteeringSetup(d);
  Check(std::isfinite(steering.retentionAtRest) && std::isfinite(steering.retentionAtTopSpeed) &&
        std::isfinite(steering.retentionReturning) && std::isfinite(steering.maxAngleAtRest) &&
        std::isfinite(steering.maxAngleAtTopSpeed));
  const qv::HandlingState state = qv::MakeHandlingState(d);
  Check(std::isfinite(state.boostCharge));
  // Uses the charge a new handling state starts with, so only that point of the boost is checked.
  Check(std::isfinite(qv::BoostForce(d.boost, state.boostCharge)));
  Check(std::isfinite(qv::MakeTransmissionSetup(d).primaryRatio));
  return 0;
}
