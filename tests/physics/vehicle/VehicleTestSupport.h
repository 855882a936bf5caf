// Helpers of the vehicle scene tests: a simulation with a flat fixed mesh at height 0 and a
// four-wheel car on it (a 1000 kg box chassis, rear-wheel drive, front steering) whose description
// a test may change before the car is made.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {

inline constexpr float kCarMass = 1000.0f;
inline constexpr float kSpringStrength = 50.0f;  // per kilogram of chassis
inline constexpr float kRestLength = 0.5f;       // Bullet units
inline constexpr float kFrame = 1.0f / 60.0f;

inline ShapeRef FlatMesh(float halfKit) {
  tools::MeshShapeDesc mesh;
  mesh.vertices = {{-halfKit, 0, -halfKit}, {halfKit, 0, -halfKit}, {-halfKit, 0, halfKit}, {halfKit, 0, halfKit}};
  mesh.indices = {0, 2, 1, 1, 2, 3};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return ShapeOf(writer);
}

struct HandleDeleter {
  void operator()(CPhysicsVehicleHandle* handle) const {
    if (handle != nullptr) handle->Release();
  }
};
using HandlePtr = std::unique_ptr<CPhysicsVehicleHandle, HandleDeleter>;

struct CarSetup {
  CarSetup() {
    const float x = 80.0f, y = -20.0f, z = 150.0f;  // hard points, engine units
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
      w.radius = 35.0f;
      w.torqueShare = i < 2 ? 0.0f : 0.5f;
      w.hardPoint = corners[i];
      w.steers = i < 2 ? 1 : 0;
      w.dampingRelaxing = 5.0f;
      w.dampingCompressing = 5.0f;
      w.suspensionStrength = kSpringStrength;
      w.suspensionLength = kRestLength * 100.0f;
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
  std::array<VehicleWheelDesc, 4> wheels{};
  std::array<float, 4> gears{2.0f, 1.5f, 1.1f, 0.8f};
  VehicleDesc desc;
};

// The simulation, the ground and one chassis 100 engine units up (the wheels just touching).
struct CarScene {
  CarScene() : groundShape(FlatMesh(100.0f)), chassisShape(BoxShape({100, 40, 200}, kCarMass)) {
    RigidBodyDesc groundDesc = DescOf(simulation, groundShape.get());
    groundDesc.fixed = 1;
    groundDesc.collides = 1;
    groundDesc.layer = 2;
    ground = MakeBody(groundDesc);
  }

  BodyPtr Chassis(const Vec3& position = {0, 100, 0}) {
    RigidBodyDesc d = DescOf(simulation, chassisShape.get(), position);
    d.collides = 1;
    d.layer = 2;
    return MakeBody(d);
  }

  // A car made from the setup on a fresh chassis.
  HandlePtr Car(CarSetup& setup, BodyPtr& chassis, const Vec3& position = {0, 100, 0}) {
    chassis = Chassis(position);
    setup.desc.chassis = chassis.get();
    EXPECT_EQ(ValidateVehicleDesc(setup.desc), "");
    return HandlePtr(CPhysicsVehicleHandle::Create(simulation, setup.desc));
  }

  void StepFor(float seconds) {
    for (float t = 0; t < seconds; t += kFrame) simulation.Step(kFrame, kFrame, 4);
  }

  CPhysicsSimulation simulation;
  ShapeRef groundShape;
  ShapeRef chassisShape;
  BodyPtr ground;
};

}  // namespace qv::test
