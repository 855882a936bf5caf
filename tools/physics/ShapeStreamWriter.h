// The shape-stream writer: builds the bytes the engine's shape factory reads (a u32 type id, then
// the type's fields, little-endian). Composite shapes are written as their header followed by
// their children, each written with the same writer.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv::tools {

// Centre, then three rows of three floats (kit units).
struct MassPropsBytes {
  Vec3 centerOfMass;
  std::array<float, 9> inertia{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct MeshShapeDesc {
  float mass = 0;
  float material = 0;
  MassPropsBytes massProperties;
  float volume = 0;
  float radius = 0;                // engine units
  std::vector<Vec3> vertices;      // kit units
  std::vector<uint32_t> indices;   // written as u16 when there are fewer than 65536 vertices
  std::array<float, 4> treeOffset{0, 0, 0, 0};
  std::vector<uint8_t> treeCode;
  bool writeBuildType = true;
  uint8_t buildType = 0;
};

struct ConvexShapeDesc {
  float mass = 0;
  float material = 0;
  MassPropsBytes massProperties;
  float volume = 0;
  float radius = 0;                        // engine units
  std::vector<Vec3> vertices;              // kit units
  std::vector<std::array<float, 4>> planes;  // kit units
};

struct CylinderShapeDesc {
  float mass = 0;
  float material = 0;
  float coneLength = 0;
  float shaftLength = 0;
  float radius = 0;
  uint32_t sides = 8;
  RigidTransform placement;
};

class ShapeStreamWriter {
 public:
  void U32(uint32_t value);
  void F32(float value);
  void Vec(const Vec3& value);
  void Transform(const RigidTransform& value);
  void Bytes(const std::vector<uint8_t>& bytes);

  void Mesh(const MeshShapeDesc& desc);
  void Box(float mass, float material, float radius, const Vec3& halfExtents);
  void Sphere(float radius, float mass, float material);
  void Convex(const ConvexShapeDesc& desc);
  // Follow with the child.
  void TransformHeader(const RigidTransform& placement);
  // Follow with that many children.
  void ListHeader(uint32_t count);
  void Capsule(float mass, float material, float radius, const Vec3& first, const Vec3& second);
  // Follow with the bounding shape, then the child.
  void BoundingVolumeHeader();
  void Cylinder(const CylinderShapeDesc& desc);
  // A shape-set entry's placement; follow with its shape. The set begins with U32(count).
  void ShapeSetEntry(const RigidTransform& transform) { Transform(transform); }

  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void MassProps(const MassPropsBytes& value);

  std::vector<uint8_t> bytes_;
};

}  // namespace qv::tools
