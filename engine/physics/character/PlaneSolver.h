// The character's velocity solver: the velocity closest to a wanted one that moves away from (or
// along) every plane the character touches. Pure code, kit units.
//
// Each plane asks for a minimum speed along its normal: v . n >= minimumSpeed. The answer is the
// exact closest point of that convex set (at most three planes are active in three dimensions, so
// the active set is found among the planes' singles, pairs and triples); planes that contradict
// each other (a character squeezed between two walls) give the velocity that violates them least
// after a few averaged projection passes. No answer is faster than the wanted speed plus the
// largest minimum speed asked for.
#pragma once

#include <LinearMath/btVector3.h>

namespace qv {

struct SolverPlane {
  btVector3 normal;  // unit
  btScalar minimumSpeed;
};

// The most planes one solve takes; further planes are ignored.
inline constexpr int kMaxSolverPlanes = 24;

btVector3 SolvePlaneVelocity(const SolverPlane* planes, int count, const btVector3& wanted);

}  // namespace qv
