// Helpers of the vehicle scene tests: a simulation with a flat fixed mesh at height 0 and a
// four-wheel car on it (a 1000 kg box chassis, rear-wheel drive, front steering) whose description
// a test may change before the car is made.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/vehicle/Vehicle.h"
#include "tools/physics/SampleCar.h"
#include "tests/physics/body/BodyTestSupport.h"

namespace qv::test {

inline constexpr float kCarMass = tools::kSampleCarMass;
inline constexpr float kSpringStrength = tools::kSampleCarSpringStrength;
inline constexpr float kRestLength = tools::kSampleCarRestLength;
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

using CarSetup = tools::SampleCar;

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
