/*
 * Turns a compound tree into one flat list by walking it depth first, multiplying placements on
 * the way down to each leaf.
 */
#include "engine/physics/body/RigidBody.h"

namespace qv {
namespace {

void GatherLeaves(btCompoundShape& from, const btTransform& placement, btCompoundShape& into) {
  for (int i = 0; i < from.getNumChildShapes(); ++i) {
    btCollisionShape* child = from.getChildShape(i);
    // The parent goes on the left: a child at x=1 in an unrotated list at x=10 lands at 11.
    const btTransform childPlacement = placement * from.getChildTransform(i);
    if (child->isCompound()) {
      GatherLeaves(*static_cast<btCompoundShape*>(child), childPlacement, into);
    } else {
      // Only the pointer is stored, so the source's leaves must outlive the flat shape.
      into.addChildShape(childPlacement, child);
    }
  }
}

}  // namespace

std::unique_ptr<btCompoundShape> FlattenShape(btCollisionShape& shape) {
  if (!shape.isCompound()) return nullptr;
  auto& compound = static_cast<btCompoundShape&>(shape);
  bool nested = false;
  for (int i = 0; i < compound.getNumChildShapes() && !nested; ++i) nested = compound.getChildShape(i)->isCompound();
  if (!nested) return nullptr;
  auto flat = std::make_unique<btCompoundShape>();
  GatherLeaves(compound, btTransform::getIdentity(), *flat);
  return flat;
}

}  // namespace qv
