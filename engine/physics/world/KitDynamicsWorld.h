// The Bullet dynamics world of a simulation: Bullet's discrete world, whose continuous collision
// also sweeps each fast body's own shape.
//
// Bullet's continuous collision sweeps a sphere about a body's centre and holds the body where
// that sphere meets something. An elongated body falling end first reaches the ground with its end
// long before that sphere does: a capsule dropped upright sank its whole end into a triangle mesh
// in one substep, where the mesh, which has no thickness, pushed it on through. So a body whose
// substep motion (its centre's, plus how far its turning can swing a point of its shape) is over
// its continuous-collision threshold has its own convex leaves swept along the motion instead,
// turning as the body will. The first thing they would run into stops the motion there, as
// Bullet's own clamp does, and the contacts of the next substep take it from there; what a leaf
// already touches at the start (within the contact distance) is left to discrete collision unless
// the motion would take it deeper in than the threshold, where the motion stops; how deep a leaf
// goes is its deepest point along the normal met, wherever the sweep met it. Moving along a
// surface or away from it is no impact. The leaves are swept as if thinner by the allowed
// penetration, held to half the threshold for small bodies: a body resting or sliding on a
// surface is that little into it, and swept at its full size it would run into the very next
// triangle of a flat mesh at their shared edge and stop there every substep. Bullet's sphere sweep is left out for bodies swept so (it finds nothing the
// shape would not); bodies whose shape cannot be swept are integrated by Bullet as ever. Things
// met are those the body makes contacts with: the world's pair rule, and contact response.
//
// Side thread only, inside the world's step.
#pragma once

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/world/ConvexLeaves.h"

namespace qv {

class CKitDynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void integrateTransforms(btScalar timeStep) override;

 private:
  // The share of the motion to `predicted` the body's shape (its leaves, gathered in leaves_)
  // makes before it runs into something new; 1 when it runs into nothing.
  btScalar ImpactFraction(btRigidBody& body, const btTransform& predicted);

  std::vector<ConvexLeaf> leaves_;  // ImpactFraction's, kept for its storage
};

}  // namespace qv
