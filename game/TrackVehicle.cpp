#include "game/TrackVehicle.h"

#include <algorithm>

#include "engine/physics/vehicle/VehicleDesc.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kColour = 0xffffffffu;
constexpr uint32_t kLayer = 0;

// A chassis 2 m wide, 0.8 m tall and 4 m long, its forward axis (+z) turned to run down the lane
// (+x), on the far lane of the track, its wheels just touching the ground.
const qv::Vec3 kChassisHalf{100.0f, 40.0f, 200.0f};
constexpr float kChassisMass = 1000.0f;
const qv::Vec3 kStart{-1000.0f, 100.0f, 1580.0f};
const qv::Quaternion kDownTheLane{0.0f, 0.70710678f, 0.0f, 0.70710678f};

constexpr float kGearRatios[CTrackVehicle::kGears] = {2.0f, 1.5f, 1.1f, 0.8f};

// Telemetry channels.
constexpr uint32_t kSpeedChannel = 1;
constexpr uint32_t kGearChannel = 4;

// The script, by how far down the lane the chassis is (so a slow frame does not carry it
// further): full throttle past the bump (x 3 to 5 m), a gentle weave, then the brake, well short
// of the track's end at 34 m. Each leg names the line across the lane (z) the driver steers for,
// so a long frame that holds the wheel over too far is corrected on the next ones instead of
// carrying the car off the lane.
struct Input {
  float untilX;
  float lineZ;
  float throttle;
  float brake;
};
constexpr Input kScript[] = {
    {800.0f, 1580.0f, 1.0f, 0.0f},
    {950.0f, 1620.0f, 1.0f, 0.0f},
    {1100.0f, 1540.0f, 1.0f, 0.0f},
};
constexpr Input kStop{0.0f, 1580.0f, 0.0f, 1.0f};

// The brake pedal turns into reverse once the car has (nearly) stopped, so the driver lets go of
// it below this forward speed (engine units a second) and holds the car with the handbrake.
// Without that the car backed up into the script's throttle legs and rocked to and fro across
// the brake line, hopping at each turn of the pedals, wherever long frames let it overshoot.
constexpr float kHoldBelowSpeed = 50.0f;

// Steering towards the leg's line (positive steers the car, which faces +x, towards +z), damped by
// the chassis's sideways speed, and never more than a gentle turn.
constexpr float kSteerPerUnitOff = 0.004f;
constexpr float kSteerPerSidewaysSpeed = 0.002f;
constexpr float kMostSteering = 0.2f;

qv::TInterfaceHolder<qv::IEnginePhysics> g_physics(qv::kEnginePhysicsServerName);

void Say(const char* text) { qv::GetConsoleRepository().Print(kColour, 0, "Game: %s\n", text); }

// Rear-wheel drive, front steering, grip that holds the car on the lane.
void FillWheels(qv::VehicleWheelDesc (&wheels)[CTrackVehicle::kWheels]) {
  const float x = 80.0f, y = -20.0f, z = 150.0f;  // hard points
  const qv::Vec3 corners[CTrackVehicle::kWheels] = {{x, y, z}, {-x, y, z}, {x, y, -z}, {-x, y, -z}};
  for (uint32_t i = 0; i < CTrackVehicle::kWheels; ++i) {
    qv::VehicleWheelDesc& w = wheels[i];
    const bool front = i < 2;
    w.lateralGrip = 5.0f;
    w.longitudinalGrip = 0.02f;
    w.lateralGripOnInput = 5.0f;
    w.longitudinalGripOnInput = 3.0f;
    w.lateralGripOnHandbrake = 1.0f;
    w.longitudinalGripOnHandbrake = 5.0f;
    w.axle = front ? 0 : 1;
    w.radius = 35.0f;
    w.torqueShare = front ? 0.0f : 0.5f;
    w.hardPoint = corners[i];
    w.steers = front ? 1 : 0;
    w.dampingRelaxing = 5.0f;
    w.dampingCompressing = 5.0f;
    w.suspensionStrength = 50.0f;
    w.suspensionLength = 50.0f;
    w.suspensionDirection = qv::Vec3{0.0f, -1.0f, 0.0f};
  }
}

void FillVehicle(qv::VehicleDesc& desc, qv::IPhysicsRigidBody* chassis, const qv::VehicleWheelDesc* wheels) {
  desc.chassis = chassis;
  desc.centreOfMass = qv::Vec3{0.0f, -10.0f, 0.0f};
  desc.wheelCount = CTrackVehicle::kWheels;
  desc.wheels = wheels;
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
  desc.topSpeedMph = 60.0f;
  desc.downShiftRpm = 2500.0f;
  desc.upShiftRpm = 5000.0f;
  desc.clutchDelayTime = 0.1f;
  desc.reverseGearRatio = 2.0f;
  desc.gearCount = CTrackVehicle::kGears;
  desc.gearRatios = kGearRatios;
  desc.spinSpeedLimitMph = 5.0f;
  desc.spinGripSteering = 1.0f;
  desc.spinGripNonSteering = 1.0f;
  // No launch and no boost: the script never charges either.
  desc.collisionInverseMassFactor = 1.0f;
}

}  // namespace

bool CTrackVehicle::Start() {
  Stop();
  started_ = true;
  qv::IEnginePhysics* physics = g_physics ? g_physics.GetInterface() : nullptr;
  if (physics == nullptr || physics->GetSimulation() == nullptr) {
    Say("the test-track vehicle has no physics simulation");
    return false;
  }
  physics->CreateBoxShape(&shape_, kChassisHalf, kChassisMass, 0.0f, 0.0f);
  if (shape_ != nullptr) {
    physics->CreateRigidBody(&chassis_, shape_, qv::RigidTransform(kStart, kDownTheLane), false, kLayer, 0, 0.5f,
                             0.1f, nullptr);
  }
  if (chassis_ == nullptr) {
    Say("the test-track vehicle's chassis could not be made");
    Stop();
    return false;
  }
  qv::VehicleWheelDesc wheels[kWheels];
  FillWheels(wheels);
  qv::VehicleDesc desc;
  FillVehicle(desc, chassis_, wheels);
  physics->CreateVehicle(&vehicle_, &desc);
  if (vehicle_ == nullptr) {
    Say("the engine made no vehicle; the run goes on without the test-track vehicle");
    Stop();
    started_ = true;
    return false;
  }
  return true;
}

void CTrackVehicle::Frame() {
  if (vehicle_ == nullptr) return;
  qv::Vec3 position;
  vehicle_->GetChassisPosition(&position);
  Input input = kStop;
  for (const Input& leg : kScript) {
    if (stopping_) break;
    if (position.x < leg.untilX) {
      input = leg;
      break;
    }
  }
  stopping_ = input.brake > 0.0f;
  qv::Vec3 velocity;
  vehicle_->GetChassisVelocity(&velocity);
  uint8_t handbrake = 0;
  if (stopping_ && velocity.x < kHoldBelowSpeed) {
    input.brake = 0.0f;
    handbrake = 1;
  }
  const float steering = std::clamp((input.lineZ - position.z) * kSteerPerUnitOff - velocity.z * kSteerPerSidewaysSpeed,
                                    -kMostSteering, kMostSteering);
  vehicle_->SetInput(steering, input.throttle, input.brake, handbrake, 0.0f, 0.0f);
  const float gear = vehicle_->GetValue(kGearChannel);
  if (gear > static_cast<float>(topGear_)) topGear_ = static_cast<uint32_t>(gear);
  topSpeed_ = std::max(topSpeed_, vehicle_->GetValue(kSpeedChannel));
}

void CTrackVehicle::Stop() {
  // The vehicle first: it holds on to its chassis.
  if (vehicle_ != nullptr) vehicle_->Release();
  vehicle_ = nullptr;
  if (chassis_ != nullptr) chassis_->Release();
  chassis_ = nullptr;
  if (shape_ != nullptr) shape_->Release();
  shape_ = nullptr;
  topGear_ = 0;
  topSpeed_ = 0.0f;
  started_ = false;
  stopping_ = false;
}

TrackVehicleStats CTrackVehicle::Stats() const {
  TrackVehicleStats stats;
  stats.started = started_;
  stats.start = kStart;
  if (vehicle_ == nullptr) return stats;
  stats.made = true;
  vehicle_->GetChassisPosition(&stats.end);
  stats.topGear = topGear_;
  stats.topSpeed = topSpeed_;
  return stats;
}

}  // namespace game
