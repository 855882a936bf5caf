// Shapes made of other shapes: a placed child, a list of children, and a child with a bounding
// shape. Children come through the shape factory and stay referenced until the composite goes.
#pragma once

#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include "engine/physics/shapes/PhysicsShape.h"

namespace qv {

// Stream: placement (position in engine units, rotation), then the child shape.
class CPhysicsTransformShape : public CPhysicsShape {
 public:
  float GetMass() const override { return child_ ? child_->GetMass() : 0.0f; }
  float GetVolume() const override { return child_ ? child_->GetVolume() : 0.0f; }
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeTransform; }
  const btCollisionShape* GetExtentsShape() const override { return compound_.get(); }
  btCollisionShape* GetKitShape() const override { return compound_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;
  // The same shape from its parts (the game module builds shapes this way). False with the shape
  // cleared for a placement out of range or a null child.
  bool Build(const RigidTransform& placement, ShapeRef child);

  const RigidTransform& Placement() const { return placement_; }
  CPhysicsShape* Child() const { return child_.get(); }

 private:
  void Clear();

  RigidTransform placement_;
  ShapeRef child_;
  std::unique_ptr<btCompoundShape> compound_;
};

// Stream: child count, then the children. The Bullet shape is one flat compound: children that
// are compounds themselves give their own children, placed.
class CPhysicsListShape : public CPhysicsShape {
 public:
  float GetMass() const override { return mass_; }
  float GetVolume() const override { return volume_; }
  void GetExtents(Vec3& out) const override { out = extents_; }
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeList; }
  btCollisionShape* GetKitShape() const override { return compound_.get(); }
  bool LoadNested(IStreamIn& stream, int depth) override;
  // The same shape from its children; false with the shape cleared when one is null.
  bool Build(std::vector<ShapeRef> children);

  const std::vector<ShapeRef>& Children() const { return children_; }

 private:
  void Clear();

  std::vector<ShapeRef> children_;
  std::unique_ptr<btCompoundShape> compound_;
  Vec3 extents_;
  float mass_ = 0.0f;
  float volume_ = 0.0f;
};

// Stream: the bounding shape, then the child. Bullet has no bounding-volume shape: bodies collide
// with the child's Bullet shape, and the bounding shape is kept only as data.
class CPhysicsBvShape : public CPhysicsShape {
 public:
  float GetMass() const override;
  float GetVolume() const override;
  void GetExtents(Vec3& out) const override;
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override { return kShapeBoundingVolume; }
  btCollisionShape* GetKitShape() const override { return child_ ? child_->GetKitShape() : nullptr; }
  bool LoadNested(IStreamIn& stream, int depth) override;
  // The same shape from its parts; false with the shape cleared unless both have physics shapes.
  bool Build(ShapeRef bounding, ShapeRef child);

  CPhysicsShape* Bounding() const { return bounding_.get(); }
  CPhysicsShape* Child() const { return child_.get(); }

 private:
  void Clear();

  ShapeRef bounding_;
  ShapeRef child_;
};

}  // namespace qv
