/*
 * Runs the contact hook ahead of Bullet's solve and hides disabled points from it. Bullet calls
 * prepareSolve before it solves the substep's groups, so a point the hook marks disabled is
 * already left out of that same substep. solveGroup changes only the distances of such points, and
 * only while the base solver runs.
 */
#include "engine/physics/world/KitContactSolver.h"

#include <vector>

namespace qv {

namespace {

struct MaskedPoint {
  btManifoldPoint* point;
  btScalar distance;
};

}  // namespace

void CKitContactSolver::prepareSolve(int numBodies, int numManifolds) {
  btSequentialImpulseConstraintSolver::prepareSolve(numBodies, numManifolds);
  if (hook_ == nullptr || dispatcher_ == nullptr || dispatcher_->getNumManifolds() == 0) return;
  hook_->OnContactManifolds(dispatcher_->getInternalManifoldPointer(), dispatcher_->getNumManifolds());
}

btScalar CKitContactSolver::solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                       int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                       const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                                       btDispatcher* dispatcher) {
  std::vector<MaskedPoint> masked;
  for (int m = 0; m < numManifolds; ++m) {
    btPersistentManifold* manifold = manifolds[m];
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      btManifoldPoint& point = manifold->getContactPoint(p);
      if ((ContactPointMarks(point) & kContactPointDisabled) == 0) continue;
      // The real distance is saved before it is overwritten. A processing threshold of 0.02 gives
      // 1.04, well past it; at 0 the added 1 still does.
      masked.push_back({&point, point.m_distance1});
      // Bullet's default threshold is its large float, which adding one would not pass.
      point.m_distance1 = btScalar(2) * manifold->getContactProcessingThreshold() + btScalar(1);
    }
  }
  const btScalar result = btSequentialImpulseConstraintSolver::solveGroup(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer, dispatcher);
  for (const MaskedPoint& m : masked) m.point->m_distance1 = m.distance;
  return result;
}

}  // namespace qv
