#include "engine/physics/world/MeshEdgeContacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

namespace qv {
namespace {

// Bullet's convex-against-mesh and compound-against-mesh pairs put the mesh's triangle second, so
// the point's normal points out of the triangle towards the other object, as the adjustment
// expects. A triangle first (a mesh meeting a mesh) is left alone.
bool AdjustMeshEdgeContact(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                           const btCollisionObjectWrapper* second, int secondPart, int secondIndex) {
  if (second->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(point, second, first, secondPart, secondIndex);
  return true;  // Bullet ignores the answer
}

}  // namespace

void InstallMeshEdgeContacts() {
  // Thread-safe once: worlds may be made on different threads.
  [[maybe_unused]] static const bool installed = [] {
    gContactAddedCallback = &AdjustMeshEdgeContact;
    return true;
  }();
}

bool NeedsMeshEdgeContacts(const btCollisionShape& shape) {
  return shape.getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
         static_cast<const btBvhTriangleMeshShape&>(shape).getTriangleInfoMap() != nullptr;
}

}  // namespace qv
