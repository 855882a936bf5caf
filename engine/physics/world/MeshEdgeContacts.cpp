#include "engine/physics/world/MeshEdgeContacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

namespace qv {
namespace {

// Bullet's convex-against-mesh and compound-against-mesh pairs put the mesh's triangle second, so
// the point's normal points out of the triangle towards the other object, as the adjustment
// expects. A triangle first (a mesh meeting a mesh) is left alone.
//
// Bullet's adjustment finds the mesh's edge information through the collision object's own
// shape, so it passes over a mesh held in a compound (a mesh placed by a transform shape, listed
// with other shapes, or moved off its centre of mass): the triangle is handed to it as a triangle
// of an object whose shape is that mesh, placed where the compound places the mesh. The point's
// local position on the mesh side is the object's, while the adjustment reads and writes it in
// the triangle's frame: it is given in the mesh's frame and taken back into the object's.
bool AdjustMeshEdgeContact(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                           const btCollisionObjectWrapper* second, int secondPart, int secondIndex) {
  if (second->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return true;
  const btCollisionObjectWrapper* mesh = second->m_parent;
  if (mesh == nullptr || mesh->getCollisionShape() == second->getCollisionObject()->getCollisionShape() ||
      mesh->getCollisionShape()->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    btAdjustInternalEdgeContacts(point, second, first, secondPart, secondIndex);
    return true;
  }
  // Worlds step on their sides' threads, each with its own stand-in.
  thread_local btCollisionObject standIn;
  standIn.setCollisionShape(const_cast<btCollisionShape*>(mesh->getCollisionShape()));
  const btCollisionObjectWrapper triangle(mesh, second->getCollisionShape(), &standIn, second->getWorldTransform(),
                                          secondPart, secondIndex);
  point.m_localPointB = second->getWorldTransform().invXform(point.m_positionWorldOnB);
  btAdjustInternalEdgeContacts(point, &triangle, first, secondPart, secondIndex);
  point.m_localPointB = second->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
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
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      if (NeedsMeshEdgeContacts(*compound.getChildShape(i))) return true;
    return false;
  }
  return shape.getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
         static_cast<const btBvhTriangleMeshShape&>(shape).getTriangleInfoMap() != nullptr;
}

}  // namespace qv
