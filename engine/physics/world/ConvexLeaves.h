// The convex pieces of a kit shape, for sweeps: Bullet sweeps convex shapes only, so a compound
// shape is swept as each of its convex leaves along the same path.
#pragma once

#include <vector>

#include <btBulletCollisionCommon.h>

namespace qv {

struct ConvexLeaf {
  const btConvexShape* shape;
  btTransform placement;  // in the frame of the shape gathered from
};

// Appends the leaves of `shape` placed at `placement`. False when the shape holds something that
// cannot be swept (a triangle mesh).
bool GatherConvexLeaves(const btCollisionShape& shape, const btTransform& placement, std::vector<ConvexLeaf>& out);

}  // namespace qv
