#include "engine/physics/world/KitDynamicsWorld.h"

namespace qv {
namespace {

// The first thing a body's leaf runs into along its motion, among what the body makes contacts
// with, that it is not already touching.
class ImpactCallback final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ImpactCallback(btRigidBody& body, const btVector3& from, const btVector3& to, btOverlappingPairCache& pairs,
                 btDispatcher& dispatcher, btScalar allowedPenetration)
      : ClosestConvexResultCallback(from, to),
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
    // How far the motion closes in along the normal: moving along or away is no impact, and
    // neither is a gap at the start within the contact distance, which discrete collision sees.
    const btScalar closing = -normal.dot(m_convexToWorld - m_convexFromWorld);
    if (closing <= allowedPenetration_ || closing * result.m_hitFraction < gContactBreakingThreshold) return 1;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  btRigidBody& body_;
  btOverlappingPairCache& pairs_;
  btDispatcher& dispatcher_;
  btScalar allowedPenetration_;
};

}  // namespace

btScalar CKitDynamicsWorld::ImpactFraction(btRigidBody& body, const btTransform& predicted) {
  const btVector3 motion = predicted.getOrigin() - body.getWorldTransform().getOrigin();
  const btScalar allowedPenetration = getDispatchInfo().m_allowedCcdPenetration;
  btScalar fraction = 1;
  for (const ConvexLeaf& leaf : leaves_) {
    const btTransform from = body.getWorldTransform() * leaf.placement;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + motion);
    ImpactCallback impact(body, from.getOrigin(), to.getOrigin(), *getBroadphase()->getOverlappingPairCache(),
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
    const btScalar squareMotion = (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length2();
    btScalar fraction = 1;
    if (squareMotion > body->getCcdSquareMotionThreshold()) {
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
