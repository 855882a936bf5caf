// Shapes made of a convex point cloud: the stored convex shape and the generated cylinder.
#pragma once

#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

// Stream: mass, material, mass properties (48 bytes), volume, radius (engine units), vertex
// count V, plane count P, V vertices and P plane equations (kit units). The hull is rebuilt from
// the vertices; the planes are read, checked and dropped. The radius lies outside the hull, as
// Bullet's hull margin does.
class CPhysicsConvexShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  uint32_t GetType() const override { return kShapeConvex; }
  const btCollisionShape* GetExtentsShape() const override { return hull_.get(); }
  btCollisionShape* GetKitShape() const override { return hull_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  float Material() const { return material_; }

 private:
  void Clear();

  std::unique_ptr<btConvexHullShape> hull_;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

// Stream: mass, material, cone length a, shaft length b, radius r, side count n, placement. A
// cone from the placement's origin to a ring of n sides a along its y axis, then a prism of
// length b: 2n + 1 points whose hull is the shape.
class CPhysicsCylinderShape : public CPhysicsShape {
 public:
  // More sides than this are refused: the side count costs no stream bytes, so it bounds the
  // allocation on its own.
  static constexpr uint32_t kMaxSides = 1024;

  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeCylinder; }
  const btCollisionShape* GetExtentsShape() const override { return hull_.get(); }
  btCollisionShape* GetKitShape() const override { return hull_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  // Engine units.
  const std::vector<Vec3>& Vertices() const { return vertices_; }

 private:
  void Clear();

  std::unique_ptr<btConvexHullShape> hull_;
  std::vector<Vec3> vertices_;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

}  // namespace qv
