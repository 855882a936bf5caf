// The car the physics benchmarks drive (tools/physics/SampleCar.h, the one the vehicle tests drive)
// and the small helpers the benchmark scenes share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/Shapes.h"
#include "tools/physics/SampleCar.h"
#include "tools/physics/ShapeStreamWriter.h"

namespace qv::bench {

inline constexpr float kCarMass = tools::kSampleCarMass;
// The wheel layout (Bullet units).
inline constexpr float kWheelX = tools::kSampleCarHardX, kWheelY = tools::kSampleCarHardY,
                       kWheelZ = tools::kSampleCarHardZ;
inline constexpr float kWheelRest = tools::kSampleCarRestLength, kWheelRadius = tools::kSampleCarWheelRadius;
inline constexpr float kSuspensionStrength = tools::kSampleCarSpringStrength,
                       kSuspensionDamping = tools::kSampleCarDamping;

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

using BenchCar = tools::SampleCar;

}  // namespace qv::bench
