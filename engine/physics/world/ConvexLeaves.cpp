/*
 * Flattens a shape tree depth first into its convex pieces, multiplying the transforms on the way
 * down so that compounds inside compounds come out placed correctly.
 */
#include "engine/physics/world/ConvexLeaves.h"

namespace qv {

bool GatherConvexLeaves(const btCollisionShape& shape, const btTransform& placement, std::vector<ConvexLeaf>& out) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    // Leaves appended before a failing child stay in out.
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      if (!GatherConvexLeaves(*compound.getChildShape(i), placement * compound.getChildTransform(i), out)) return false;
    return true;
  }
  if (!shape.isConvex()) return false;
  out.push_back({static_cast<const btConvexShape*>(&shape), placement});
  return true;
}

}  // namespace qv
