#include "engine/physics/constraint/StiffSpringConstraint.h"

namespace qv {

namespace {
// Bullet's constraint type ids end at D6_SPRING_2 + a few; any unused value marks our own.
constexpr btTypedConstraintType kStiffSpringType = static_cast<btTypedConstraintType>(MAX_CONSTRAINT_TYPE + 1);
}  // namespace

CStiffSpringConstraint::CStiffSpringConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btVector3& pivotA,
                                               const btVector3& pivotB, btScalar restLength)
    : btTypedConstraint(kStiffSpringType, bodyA, bodyB), pivotA_(pivotA), pivotB_(pivotB), restLength_(restLength) {}

btScalar CStiffSpringConstraint::CurrentLength() const {
  const btVector3 a = m_rbA.getCenterOfMassTransform() * pivotA_;
  const btVector3 b = m_rbB.getCenterOfMassTransform() * pivotB_;
  return (b - a).length();
}

void CStiffSpringConstraint::getInfo1(btConstraintInfo1* info) {
  info->m_numConstraintRows = 1;
  info->nub = 5;
}

// One row: C = L - |pB - pA|, written as Bullet's point-to-point writes its rows (body A's
// Jacobian with +n, the right-hand side pulling the error back by erp per step). n runs from A's
// pivot to B's; with the pivots on top of each other any direction serves.
void CStiffSpringConstraint::getInfo2(btConstraintInfo2* info) {
  const btTransform& ta = m_rbA.getCenterOfMassTransform();
  const btTransform& tb = m_rbB.getCenterOfMassTransform();
  const btVector3 rA = ta.getBasis() * pivotA_;
  const btVector3 rB = tb.getBasis() * pivotB_;
  const btVector3 d = (tb.getOrigin() + rB) - (ta.getOrigin() + rA);
  const btScalar length = d.length();
  const btVector3 n = length > SIMD_EPSILON ? d / length : btVector3(1, 0, 0);

  const btVector3 angA = rA.cross(n);
  const btVector3 angB = rB.cross(n);
  for (int i = 0; i < 3; ++i) {
    info->m_J1linearAxis[i] = n[i];
    info->m_J1angularAxis[i] = angA[i];
    info->m_J2linearAxis[i] = -n[i];
    info->m_J2angularAxis[i] = -angB[i];
  }
  const btScalar erp = erpSet_ ? erp_ : info->erp;
  info->m_constraintError[0] = info->fps * erp * (length - restLength_);
  info->cfm[0] = cfm_;
  info->m_lowerLimit[0] = -SIMD_INFINITY;
  info->m_upperLimit[0] = SIMD_INFINITY;
}

void CStiffSpringConstraint::setParam(int num, btScalar value, int /*axis*/) {
  if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP) {
    erp_ = value;
    erpSet_ = true;
  } else if (num == BT_CONSTRAINT_CFM || num == BT_CONSTRAINT_STOP_CFM) {
    cfm_ = value;
  }
}

btScalar CStiffSpringConstraint::getParam(int num, int /*axis*/) const {
  if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP) return erp_;
  if (num == BT_CONSTRAINT_CFM || num == BT_CONSTRAINT_STOP_CFM) return cfm_;
  return 0;
}

}  // namespace qv
