// The face of a collision shape that other modules (the game module) call: the shape's first
// virtual operations, in their slot order, free of any physics-kit type, so that a module which
// does not link the physics layer can hold, measure and release the shapes it is handed.
// CPhysicsShape (PhysicsShape.h) implements it as its first base.
//
// Threads: as CPhysicsShape (the count is not atomic).
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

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

class IPhysicsShape {
 public:
  virtual ~IPhysicsShape() = default;                                                  // 0
  virtual void AddRef() = 0;                                                           // 1
  virtual void Release() = 0;                                                          // 2
  virtual float GetMass() const = 0;                                                   // 3
  virtual float GetVolume() const = 0;                                                 // 4
  // Half extents in engine units.
  virtual void GetExtents(Vec3& out) const = 0;                                        // 5
  virtual void Describe(IShapeVisitor& visitor, const RigidTransform& transform) const = 0;  // 6
  // The shape stream's type id.
  virtual uint32_t GetType() const = 0;                                                // 7
};

}  // namespace qv
