/*
 * Appends shape fields to one growing byte buffer. Every multi-byte value passes through U32 or
 * takes the same low-byte-first order, so the output does not depend on the machine's byte order.
 * Each shape method writes its type id and then its fields in a fixed order, which is the format
 * itself: moving a line changes every stream. Nothing is validated, and composite headers rely on
 * the caller to write the children next.
 */
#include "tools/physics/ShapeStreamWriter.h"

#include <cstring>

namespace qv::tools {

// Low byte first: 0x1234 becomes 34 12 00 00.
void ShapeStreamWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies the bit pattern unchanged, so a NaN or a negative zero reaches the stream as given.
void ShapeStreamWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  U32(bits);
}

void ShapeStreamWriter::Vec(const Vec3& value) {
  F32(value.x);
  F32(value.y);
  F32(value.z);
}

void ShapeStreamWriter::Transform(const RigidTransform& value) {
  Vec(value.position);
  F32(value.rotation.x);
  F32(value.rotation.y);
  F32(value.rotation.z);
  F32(value.rotation.w);
}

void ShapeStreamWriter::Bytes(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

void ShapeStreamWriter::MassProps(const MassPropsBytes& value) {
  Vec(value.centerOfMass);
  for (float f : value.inertia) F32(f);
}

// Both counts come before the arrays they size. A mesh with 5 vertices, 18 indices and 4 tree-code
// bytes takes 76 bytes up to the counts, then 60, 36, 16, 4, 4 and 1: 197 in all.
void ShapeStreamWriter::Mesh(const MeshShapeDesc& desc) {
  U32(1);
  F32(desc.mass);
  F32(desc.material);
  MassProps(desc.massProperties);
  F32(desc.volume);
  F32(desc.radius);
  U32(static_cast<uint32_t>(desc.vertices.size()));
  U32(static_cast<uint32_t>(desc.indices.size()));
  for (const Vec3& v : desc.vertices) Vec(v);
  // The index width is not stored; it follows from the vertex count, so this limit must agree with
  // the reader's. 65535 vertices give two-byte indices, 65536 give four.
  const bool wide = desc.vertices.size() >= 65536;
  for (uint32_t index : desc.indices) {
    if (wide) {
      U32(index);
    } else {
      bytes_.push_back(static_cast<uint8_t>(index));
      bytes_.push_back(static_cast<uint8_t>(index >> 8));
    }
  }
  for (float f : desc.treeOffset) F32(f);
  U32(static_cast<uint32_t>(desc.treeCode.size()));
  Bytes(desc.treeCode);
  if (desc.writeBuildType) bytes_.push_back(desc.buildType);
}

void ShapeStreamWriter::Box(float mass, float material, float radius, const Vec3& halfExtents) {
  U32(2);
  F32(mass);
  F32(material);
  F32(radius);
  Vec(halfExtents);
}

void ShapeStreamWriter::Sphere(float radius, float mass, float material) {
  U32(3);
  F32(radius);
  F32(mass);
  F32(material);
}

void ShapeStreamWriter::Convex(const ConvexShapeDesc& desc) {
  U32(4);
  F32(desc.mass);
  F32(desc.material);
  MassProps(desc.massProperties);
  F32(desc.volume);
  F32(desc.radius);
  U32(static_cast<uint32_t>(desc.vertices.size()));
  U32(static_cast<uint32_t>(desc.planes.size()));
  for (const Vec3& v : desc.vertices) Vec(v);
  for (const auto& plane : desc.planes) {
    for (float f : plane) F32(f);
  }
}

void ShapeStreamWriter::TransformHeader(const RigidTransform& placement) {
  U32(5);
  Transform(placement);
}

// The count is written as given and is not compared with the children that follow.
void ShapeStreamWriter::ListHeader(uint32_t count) {
  U32(6);
  U32(count);
}

void ShapeStreamWriter::Capsule(float mass, float material, float radius, const Vec3& first, const Vec3& second) {
  U32(7);
  F32(mass);
  F32(material);
  F32(radius);
  Vec(first);
  Vec(second);
}

void ShapeStreamWriter::BoundingVolumeHeader() { U32(8); }

void ShapeStreamWriter::Cylinder(const CylinderShapeDesc& desc) {
  U32(10);
  F32(desc.mass);
  F32(desc.material);
  F32(desc.coneLength);
  F32(desc.shaftLength);
  F32(desc.radius);
  U32(desc.sides);
  Transform(desc.placement);
}

}  // namespace qv::tools
