// Bullet's sequential-impulse solver with two additions the contact listeners need, inside every
// substep after Bullet's collision detection:
//   - before anything is solved, the contact hook sees every manifold of the dispatcher (those
//     between fixed and keyframed bodies too, which Bullet never hands to the solver), so it can
//     report the points Bullet added since the last solve and change body velocities before the
//     solver reads them;
//   - points marked disabled take no part in the solve: their distance is set beyond the manifold's
//     processing threshold for the solve (Bullet's contact conversion skips such points) and restored
//     afterwards, so the manifold itself is left as Bullet keeps it.
//
// A point's engine marks (reported, disabled) live in the two low bits of its user persistent data
// (a vehicle keeps its chassis contact record ids in the bits above them), which Bullet keeps
// when it refreshes or replaces a point and clears only when the point leaves the manifold. This
// requires that nothing installs Bullet's process-wide contact-destroyed callback, which would read
// that data as a pointer.
//
// Side thread only.
#pragma once

#include <cstdint>

#include <btBulletDynamicsCommon.h>

namespace qv {

class IKitContactHook {
 public:
  virtual void OnContactManifolds(btPersistentManifold* const* manifolds, int count) = 0;

 protected:
  ~IKitContactHook() = default;
};

inline constexpr uintptr_t kContactPointReported = 1;
inline constexpr uintptr_t kContactPointDisabled = 2;

inline uintptr_t ContactPointMarks(const btManifoldPoint& point) {
  return reinterpret_cast<uintptr_t>(point.m_userPersistentData);
}
inline void AddContactPointMarks(btManifoldPoint& point, uintptr_t marks) {
  point.m_userPersistentData = reinterpret_cast<void*>(ContactPointMarks(point) | marks);
}

class CKitContactSolver final : public btSequentialImpulseConstraintSolver {
 public:
  void SetHook(IKitContactHook* hook, btDispatcher* dispatcher) {
    hook_ = hook;
    dispatcher_ = dispatcher;
  }

  void prepareSolve(int numBodies, int numManifolds) override;

  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                      btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override;

 private:
  IKitContactHook* hook_ = nullptr;
  btDispatcher* dispatcher_ = nullptr;
};

}  // namespace qv
