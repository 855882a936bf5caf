// The base of every collision shape (ShapeFace.h holds the face other modules call and the visitor
// that shapes describe their geometry to).
#pragma once

#include <cstdint>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include "engine/core/math/Transform.h"
#include "engine/core/stream/Stream.h"
#include "engine/physics/shapes/ShapeFace.h"
#include "engine/physics/shapes/ShapeMassProperties.h"

namespace qv {

// Type ids of the shape stream. 9 and 11 exist in data but have no shape here.
enum ShapeType : uint32_t {
  kShapeMesh = 1,
  kShapeBox = 2,
  kShapeSphere = 3,
  kShapeConvex = 4,
  kShapeTransform = 5,
  kShapeList = 6,
  kShapeCapsule = 7,
  kShapeBoundingVolume = 8,
  kShapeCylinder = 10,
};

// Reference counted, created with one reference. The count is a plain integer: shapes are loaded
// on the resource thread and handed to the physics thread through resource finalisation, after
// which only that thread adds or releases references. A shape is shared between threads only
// while no thread changes its count.
class CPhysicsShape : public IPhysicsShape {
 public:
  CPhysicsShape() = default;
  CPhysicsShape(const CPhysicsShape&) = delete;
  CPhysicsShape& operator=(const CPhysicsShape&) = delete;

  // The face's operations (ShapeFace.h) first, then the engine's own.
  ~CPhysicsShape() override = default;
  void AddRef() override { ++refCount_; }
  void Release() override {
    if (--refCount_ == 0) delete this;
  }
  float GetMass() const override { return 0.0f; }
  float GetVolume() const override { return 0.0f; }
  void GetExtents(Vec3& out) const override;
  void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const override;
  uint32_t GetType() const override = 0;
  virtual bool HasKitShape() const { return GetKitShape() != nullptr; }
  // The Bullet shape the generic extents are measured on (null for box, sphere, list and
  // bounding-volume shapes, which compute their own).
  virtual const btCollisionShape* GetExtentsShape() const { return nullptr; }
  // The Bullet shape bodies collide with; owned by this shape (or by a child it holds).
  virtual btCollisionShape* GetKitShape() const = 0;
  // Replaces whatever the shape held with the stream's fields. False with the shape cleared when
  // the fields cannot be read or are refused.
  virtual bool Load(IStreamIn& stream) { return LoadNested(stream, 0); }

  // As Load for a shape met at the given nesting depth of a composite (0 at the top).
  virtual bool LoadNested(IStreamIn& stream, int depth) = 0;

  const ShapeMassProperties& MassProperties() const { return massProperties_; }
  uint32_t RefCount() const { return refCount_; }

 protected:
  ShapeMassProperties massProperties_;

 private:
  uint32_t refCount_ = 1;
};

// Holds one reference.
class ShapeRef {
 public:
  ShapeRef() = default;
  explicit ShapeRef(CPhysicsShape* adopted) : shape_(adopted) {}
  ShapeRef(const ShapeRef& other) : shape_(other.shape_) {
    if (shape_ != nullptr) shape_->AddRef();
  }
  ShapeRef(ShapeRef&& other) noexcept : shape_(other.shape_) { other.shape_ = nullptr; }
  ShapeRef& operator=(ShapeRef other) noexcept {
    std::swap(shape_, other.shape_);
    return *this;
  }
  ~ShapeRef() {
    if (shape_ != nullptr) shape_->Release();
  }
  CPhysicsShape* get() const { return shape_; }
  CPhysicsShape* operator->() const { return shape_; }
  CPhysicsShape& operator*() const { return *shape_; }
  explicit operator bool() const { return shape_ != nullptr; }

 private:
  CPhysicsShape* shape_ = nullptr;
};

// Half extents in engine units from a Bullet shape: its greatest reach along +x, +y and +z times
// 100; (1, 1, 1) without a shape.
Vec3 GenericExtents(const btCollisionShape* shape);

}  // namespace qv
