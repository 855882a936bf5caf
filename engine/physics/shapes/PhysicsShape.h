// The base of every collision shape, and the visitor that shapes describe their geometry to.
#pragma once

#include <cstdint>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include "engine/core/math/Transform.h"
#include "engine/core/stream/Stream.h"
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

// Receives a shape's geometry in engine units, placed in the caller's frame. Shapes never call
// anything but the four geometry operations.
class IShapeVisitor {
 public:
  virtual ~IShapeVisitor() = default;
  virtual void Sphere(const RigidTransform& transform, float radius, float mass, float material) = 0;
  // The points are already placed by the transform.
  virtual void Capsule(const Vec3& first, const Vec3& second, float radius, float mass, float material) = 0;
  virtual void Box(const RigidTransform& transform, const Vec3& halfExtents, float mass, float material) = 0;
  virtual void Hull(const RigidTransform& transform, uint32_t vertexCount, const Vec3* vertices, float mass,
                    float material) = 0;
};

// Reference counted, created with one reference. The count is a plain integer: shapes are loaded
// on the resource thread and handed to the physics thread through resource finalisation, after
// which only that thread adds or releases references. A shape is shared between threads only
// while no thread changes its count.
class CPhysicsShape {
 public:
  CPhysicsShape() = default;
  CPhysicsShape(const CPhysicsShape&) = delete;
  CPhysicsShape& operator=(const CPhysicsShape&) = delete;

  virtual ~CPhysicsShape() = default;
  virtual void AddRef() { ++refCount_; }
  virtual void Release() {
    if (--refCount_ == 0) delete this;
  }
  virtual float GetMass() const { return 0.0f; }
  virtual float GetVolume() const { return 0.0f; }
  // Half extents in engine units.
  virtual void GetExtents(Vec3& out) const;
  virtual void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const;
  virtual uint32_t GetType() const = 0;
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
