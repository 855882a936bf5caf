// The car the physics benchmarks drive: a 1000 kg box chassis (2 x 0.8 x 4 Bullet units) on four
// wheels at (±0.8, −0.2, ±1.5), suspension 0.5, radius 0.35, rear-wheel drive, front-wheel steering,
// four gears; and the small helpers the benchmark scenes share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/Shapes.h"
#include "engine/physics/vehicle/Vehicle.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::bench {

inline constexpr float kCarMass = 1000.0f;
// The wheel layout (Bullet units).
inline constexpr float kWheelX = 0.8f, kWheelY = -0.2f, kWheelZ = 1.5f;
inline constexpr float kWheelRest = 0.5f, kWheelRadius = 0.35f;
inline constexpr float kSuspensionStrength = 50.0f, kSuspensionDamping = 5.0f;

inline ShapeRef ShapeFrom(const tools::ShapeStreamWriter& writer) {
  const std::vector<uint8_t>& bytes = writer.Data();
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ShapeRef(CreateShapeFromStream(*stream));
}

inline ShapeRef CarChassisShape() {
  tools::ShapeStreamWriter writer;
  writer.Box(kCarMass, 0, 0, Vec3(100, 40, 200));
  return ShapeFrom(writer);
}

// A flat fixed square mesh `halfSize` Bullet units a side from the origin, at height 0.
inline ShapeRef FlatMeshShape(float halfSize) {
  tools::MeshShapeDesc mesh;
  const float h = halfSize;
  mesh.vertices = {{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}};
  mesh.indices = {0, 2, 1, 1, 2, 3};
  tools::ShapeStreamWriter writer;
  writer.Mesh(mesh);
  return ShapeFrom(writer);
}

// The car's description; the wheel and gear arrays live in the BenchCar, the chassis is the
// caller's to set.
struct BenchCar {
  BenchCar() {
    for (int i = 0; i < 4; ++i) {
      VehicleWheelDesc& w = wheels[static_cast<size_t>(i)];
      w.lateralGrip = w.lateralGripOnInput = 5.0f;
      w.longitudinalGrip = 0.02f;
      w.longitudinalGripOnInput = 3.0f;
      w.lateralGripOnHandbrake = 1.0f;
      w.longitudinalGripOnHandbrake = 5.0f;
      w.radius = kWheelRadius * 100.0f;
      w.torqueShare = i < 2 ? 0.0f : 0.5f;
      w.hardPoint = Vec3((i % 2 == 0 ? kWheelX : -kWheelX) * 100.0f, kWheelY * 100.0f,
                         (i < 2 ? kWheelZ : -kWheelZ) * 100.0f);
      w.steers = i < 2 ? 1 : 0;
      w.dampingRelaxing = w.dampingCompressing = kSuspensionDamping;
      w.suspensionStrength = kSuspensionStrength;
      w.suspensionLength = kWheelRest * 100.0f;
      w.suspensionDirection = Vec3(0, -1, 0);
    }
    desc.wheelCount = 4;
    desc.wheels = wheels.data();
    desc.gearCount = 4;
    desc.gearRatios = gears.data();
    desc.maxSteerAngleAtRest = 30.0f;
    desc.maxSteerAngleAtTopSpeed = 10.0f;
    desc.steerResponseAtRest = desc.steerResponseAtTopSpeed = desc.steerResponseReturning = 0.5f;
    desc.engineMaxTorque = 300.0f;
    desc.engineMinRpm = 1000.0f;
    desc.engineOptimalRpm = 4000.0f;
    desc.engineMaxRpm = 6000.0f;
    desc.torqueFactorAtMinRpm = desc.torqueFactorAtMaxRpm = 0.8f;
    desc.resistanceFactorAtMinRpm = 0.05f;
    desc.resistanceFactorAtOptimalRpm = 0.1f;
    desc.resistanceFactorAtMaxRpm = 0.3f;
    desc.topSpeedMph = 100.0f;
    desc.downShiftRpm = 2500.0f;
    desc.upShiftRpm = 5000.0f;
    desc.clutchDelayTime = 0.1f;
    desc.reverseGearRatio = 2.0f;
  }
  BenchCar(const BenchCar&) = delete;
  BenchCar& operator=(const BenchCar&) = delete;

  std::array<VehicleWheelDesc, 4> wheels{};
  std::array<float, 4> gears{2.0f, 1.5f, 1.1f, 0.8f};
  VehicleDesc desc;
};

}  // namespace qv::bench
