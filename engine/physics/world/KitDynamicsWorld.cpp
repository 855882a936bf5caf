#include "engine/physics/world/KitDynamicsWorld.h"

namespace qv {
namespace {

// The first thing a body's leaf runs into along its motion (turning included), among what the
// body makes contacts with; what the leaf already touches only where the motion would take it
// deeper in than discrete collision copes with.
class ImpactCallback final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ImpactCallback(btRigidBody& body, const btConvexShape& leaf, const btTransform& from, const btTransform& to,
                 btOverlappingPairCache& pairs, btDispatcher& dispatcher, btScalar allowedPenetration)
      : ClosestConvexResultCallback(from.getOrigin(), to.getOrigin()),
        leaf_(leaf),
        from_(from),
        to_(to),
        body_(body),
        pairs_(pairs),
        dispatcher_(dispatcher),
        allowedPenetration_(allowedPenetration) {
    m_collisionFilterGroup = body.getBroadphaseProxy()->m_collisionFilterGroup;
    m_collisionFilterMask = body.getBroadphaseProxy()->m_collisionFilterMask;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (other == &body_ || !pairs_.needsBroadphaseCollision(proxy, body_.getBroadphaseHandle())) return false;
    return dispatcher_.needsCollision(&body_, other) && dispatcher_.needsResponse(&body_, other);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    const btCollisionObject* other = result.m_hitCollisionObject;
    if (other == &body_ || !other->hasContactResponse()) return 1;
    const btVector3 normal =
        normalInWorldSpace ? result.m_hitNormalLocal : other->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    // How far the leaf's deepest point along the normal closes in over the whole motion, turning
    // included (a body spinning after a hard landing swings its ends much farther than its centre
    // moves): moving along or away is no impact. The point where the sweep meets the other object
    // will not do: for a leaf already in touch it is any point of the touching patch, and a body
    // tipping on landing swung its far side, which that point did not follow, through a mesh.
    const btVector3 start = from_(leaf_.localGetSupportingVertex(-(normal * from_.getBasis())));
    const btVector3 end = to_(leaf_.localGetSupportingVertex(-(normal * to_.getBasis())));
    const btScalar closing = normal.dot(start) - normal.dot(end);
    if (closing <= allowedPenetration_) return 1;
    // A gap at the start within the contact distance is discrete collision's, as long as the
    // motion takes the point no deeper in than a motion left unswept may; otherwise the motion
    // stops where it has gone that deep. A capsule spun up on landing on an edge of a mesh swung
    // its lower end, already touching, its whole radius through the surface in one long substep.
    if (closing * result.m_hitFraction < gContactBreakingThreshold) {
      const btScalar unswept = body_.getCcdMotionThreshold();
      if (closing <= unswept) return 1;
      result.m_hitFraction = btMax(result.m_hitFraction, unswept / closing);
    }
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  const btConvexShape& leaf_;
  btTransform from_, to_;
  btRigidBody& body_;
  btOverlappingPairCache& pairs_;
  btDispatcher& dispatcher_;
  btScalar allowedPenetration_;
};

// How far the body's turning over the substep can move a point of its shape: the angle it turns
// (held to a quarter turn, as Bullet's integration holds it) times the reach of its bounding
// sphere from its centre.
btScalar TurnReach(const btRigidBody& body, btScalar timeStep) {
  const btScalar angle = btMin(body.getAngularVelocity().length() * timeStep, SIMD_HALF_PI * btScalar(0.5));
  if (angle <= 0) return 0;
  btVector3 centre;
  btScalar radius = 0;
  body.getCollisionShape()->getBoundingSphere(centre, radius);
  return angle * (centre.length() + radius);
}

}  // namespace

btScalar CKitDynamicsWorld::ImpactFraction(btRigidBody& body, const btTransform& predicted) {
  // The world's allowed penetration is a fixed length, more than a thin body's thinnest half
  // extent: swept as if that much thinner, a thin plate dropped flat onto a mesh at a low step
  // rate sank through it unseen. So it is held to half of what a motion
  // left unswept may go, which still covers how little a resting or sliding body is in.
  const btScalar allowedPenetration =
      btMin(getDispatchInfo().m_allowedCcdPenetration, body.getCcdMotionThreshold() * btScalar(0.5));
  btScalar fraction = 1;
  for (const ConvexLeaf& leaf : leaves_) {
    const btTransform from = body.getWorldTransform() * leaf.placement;
    const btTransform to = predicted * leaf.placement;
    ImpactCallback impact(body, *leaf.shape, from, to, *getBroadphase()->getOverlappingPairCache(),
                          *getDispatcher(), allowedPenetration);
    // Swept as if thinner by the allowed penetration: a body resting or sliding on a surface is
    // that little into it, and its full shape would run into the very next triangle of a flat
    // mesh at their shared edge.
    convexSweepTest(leaf.shape, from, to, impact, allowedPenetration);
    if (impact.hasHit()) fraction = btMin(fraction, impact.m_closestHitFraction);
  }
  return fraction;
}

void CKitDynamicsWorld::integrateTransforms(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (!getDispatchInfo().m_useContinuous || !body->isActive() || body->isStaticOrKinematicObject() ||
        body->getCcdSquareMotionThreshold() <= 0) {
      integrateTransformsInternal(&body, 1, timeStep);
      continue;
    }
    btTransform predicted;
    body->predictIntegratedTransform(timeStep, predicted);
    // The farthest any point of the shape can move: its centre's motion and its turning.
    const btScalar motion =
        (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length() + TurnReach(*body, timeStep);
    btScalar fraction = 1;
    if (motion * motion > body->getCcdSquareMotionThreshold()) {
      leaves_.clear();
      if (!GatherConvexLeaves(*body->getCollisionShape(), btTransform::getIdentity(), leaves_)) {
        integrateTransformsInternal(&body, 1, timeStep);
        continue;
      }
      fraction = ImpactFraction(*body, predicted);
    }
    // The body's own shape is swept, so Bullet's sphere sweep, which can only find what the shape
    // finds or less, is left out.
    if (fraction < 1) body->predictIntegratedTransform(timeStep * fraction, predicted);
    body->setHitFraction(fraction < 1 ? 0 : 1);  // as Bullet's own integration leaves it
    body->proceedToTransform(predicted);
  }
}

}  // namespace qv
