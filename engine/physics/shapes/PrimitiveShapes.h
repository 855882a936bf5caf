// The primitive shapes: box, sphere and capsule. Their mass properties are computed from the
// geometry for the stored mass.
#pragma once

#include <memory>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

// Stream: mass, material, convex radius, half extents (engine units). The radius lies outside the
// half extents. Bullet's box keeps its margin inside the half extents it is given, so the Bullet
// box gets half extents + radius and the radius as its margin.
class CPhysicsBoxShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  void GetExtents(Vec3& out) const override;
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeBox; }
  btCollisionShape* GetKitShape() const override { return box_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  // Kit units.
  const btVector3& KitHalfExtents() const { return halfExtents_; }
  float KitRadius() const { return radius_; }

 private:
  void Clear();

  std::unique_ptr<btBoxShape> box_;
  btVector3 halfExtents_{0, 0, 0};
  float radius_ = 0.0f;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

// Stream: radius (engine units), mass, material.
class CPhysicsSphereShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  void GetExtents(Vec3& out) const override;
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeSphere; }
  btCollisionShape* GetKitShape() const override { return sphere_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  float KitRadius() const { return sphere_ ? sphere_->getRadius() : 0.0f; }

 private:
  void Clear();

  std::unique_ptr<btSphereShape> sphere_;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

// Stream: mass, material, radius, first point, second point (engine units). Bullet's capsule
// runs along an axis through its origin; two spheres swept into one convex hull fit any pair of
// points and stay castable.
class CPhysicsCapsuleShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeCapsule; }
  const btCollisionShape* GetExtentsShape() const override { return capsule_.get(); }
  btCollisionShape* GetKitShape() const override { return capsule_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;

  // Kit units, after the nudge that keeps coincident points apart.
  const btVector3& KitPoint(int i) const { return points_[i]; }
  float KitRadius() const { return radius_; }

 private:
  void Clear();

  std::unique_ptr<btMultiSphereShape> capsule_;
  btVector3 points_[2];
  float radius_ = 0.0f;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
  float material_ = 0.0f;
};

}  // namespace qv
