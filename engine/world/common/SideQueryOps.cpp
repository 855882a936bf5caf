// The box and sphere queries of SideDataOps.h, apart so that users of the other data operations
// do not link the quadtree.
#include "engine/world/common/SideDataOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/quadtree/QuadTree.h"

namespace qv::common {

int32_t FindObjectsInBox(const CQuadTree* tree, const Vec3& centre, const Vec3& halfSize,
                         ObjectQueryCallback callback, void* userData) {
  if (callback == nullptr) return kHelperNullArgument;
  if (tree == nullptr) return kHelperMissing;
  tree->QueryBox(centre - halfSize, centre + halfSize, callback, userData);
  return kHelperOk;
}

int32_t FindObjectsInSphere(const CQuadTree* tree, const Vec3& centre, float radius,
                            ObjectQueryCallback callback, void* userData) {
  if (callback == nullptr) return kHelperNullArgument;
  if (tree == nullptr) return kHelperMissing;
  tree->QuerySphere(centre, radius, callback, userData);
  return kHelperOk;
}

}  // namespace qv::common
