/*
 * Supplies the defaults for shapes that do not override them: extents measured on the Bullet
 * shape, and a description that tells the visitor nothing.
 */
#include "engine/physics/shapes/PhysicsShape.h"

#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include "engine/physics/system/PhysicsUnits.h"

namespace qv {

void CPhysicsShape::GetExtents(Vec3& out) const { out = GenericExtents(GetExtentsShape()); }

void CPhysicsShape::Describe(IShapeVisitor&, const RigidTransform&) const {}

Vec3 GenericExtents(const btCollisionShape* shape) {
  if (shape == nullptr) return {1.0f, 1.0f, 1.0f};
  btVector3 reach;
  if (shape->isConvex()) {
    const auto* convex = static_cast<const btConvexShape*>(shape);
    // Asking for the farthest point along each axis gives the reach directly, margin included;
    // shapes that are not convex use the top corner of their bounding box.
    for (int axis = 0; axis < 3; ++axis) {
      btVector3 direction(0, 0, 0);
      direction[axis] = 1.0f;
      reach[axis] = convex->localGetSupportingVertex(direction)[axis];
    }
  } else {
    btVector3 low;
    shape->getAabb(btTransform::getIdentity(), low, reach);
  }
  return FromKitUnits(reach);
}

}  // namespace qv
