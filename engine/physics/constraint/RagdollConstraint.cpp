#include "engine/physics/constraint/RagdollConstraint.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/constraint/ConstraintData.h"

namespace qv {

namespace {

constexpr btTypedConstraintType kRagdollType = static_cast<btTypedConstraintType>(MAX_CONSTRAINT_TYPE + 2);

// A unit vector perpendicular to `v` when `candidate` is parallel to it.
btVector3 SafeNormal(const btVector3& candidate, const btVector3& v) {
  if (candidate.length2() > 1e-12f) return candidate.normalized();
  btVector3 p(0, 0, 0), q(0, 0, 0);  // btPlaneSpace1 writes three lanes of four
  btPlaneSpace1(v, p, q);
  return p;
}

void AngularRow(btTypedConstraint::btConstraintInfo2* info, int row, const btVector3& axis) {
  const int at = row * info->rowskip;
  for (int i = 0; i < 3; ++i) {
    info->m_J1angularAxis[at + i] = -axis[i];
    info->m_J2angularAxis[at + i] = axis[i];
  }
}

}  // namespace

CRagdollConstraint::CRagdollConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btVector3& pivotA,
                                       const btVector3& pivotB, const ConstraintParams& p)
    : btTypedConstraint(kRagdollType, bodyA, bodyB),
      pivotA_(pivotA),
      pivotB_(pivotB),
      twistA_(p.axisA.normalized()),
      twistB_(p.axisB.normalized()),
      // Only a plane axis's part square to its twist axis has a meaning: a leaning one would put
      // the rest pose out of the plane and move both the plane limits and the cone's sides.
      planeA_(SafeNormal(p.perpendicularA - twistA_ * twistA_.dot(p.perpendicularA), twistA_)),
      planeB_(SafeNormal(p.perpendicularB - twistB_ * twistB_.dot(p.perpendicularB), twistB_)),
      coneLow_(p.coneLow),
      coneHigh_(p.coneHigh),
      // A range given the wrong way round is the same range: taken as it came, both bounds would
      // count as exceeded at once and push the body back and forth between them for ever.
      planeLow_(std::min(p.planeLow, p.planeHigh)),
      planeHigh_(std::max(p.planeLow, p.planeHigh)),
      twistLow_(std::min(p.twistLow, p.twistHigh)),
      twistHigh_(std::max(p.twistLow, p.twistHigh)),
      friction_(p.maxFriction) {}

CRagdollConstraint::Frames CRagdollConstraint::WorldFrames() const {
  const btMatrix3x3& a = m_rbA.getCenterOfMassTransform().getBasis();
  const btMatrix3x3& b = m_rbB.getCenterOfMassTransform().getBasis();
  return {a * twistA_, b * twistB_, a * planeA_, b * planeB_};
}

CRagdollConstraint::Angles CRagdollConstraint::Measure() const {
  const Frames f = WorldFrames();
  const btScalar cone = std::acos(std::clamp(f.tA.dot(f.tB), btScalar(-1), btScalar(1)));
  const btScalar plane = std::asin(std::clamp(f.tB.dot(f.pA), btScalar(-1), btScalar(1)));
  // B's plane axis carried back along the shortest arc that takes tB onto tA, against A's.
  const btVector3 aligned = quatRotate(shortestArcQuat(f.tB, f.tA), f.pB);
  const btScalar twist = std::atan2(f.tA.dot(f.pA.cross(aligned)), f.pA.dot(aligned));
  return {cone, plane, twist};
}

void CRagdollConstraint::FindLimits() {
  limitCount_ = 0;
  const Frames f = WorldFrames();
  const Angles now = Measure();

  const btScalar coneLimit = std::max(btScalar(0), f.tB.dot(f.pA) >= 0 ? coneHigh_ : -coneLow_);
  if (now.cone > coneLimit) {
    // The cone angle grows by B spinning about tA x tB.
    limits_[limitCount_++] = {SafeNormal(f.tA.cross(f.tB), f.tA), coneLimit - now.cone, false};
  }
  // phi grows by B spinning about tB x pA (at the rate of that axis' length over cos phi, which
  // is 1 for the unit axis).
  const btVector3 planeAxis = SafeNormal(f.tB.cross(f.pA), f.tB);
  if (now.plane < planeLow_) limits_[limitCount_++] = {planeAxis, planeLow_ - now.plane, true};
  else if (now.plane > planeHigh_) limits_[limitCount_++] = {planeAxis, planeHigh_ - now.plane, false};
  const btVector3 twistAxis = SafeNormal(f.tA + f.tB, f.tA);
  if (now.twist < twistLow_) limits_[limitCount_++] = {twistAxis, twistLow_ - now.twist, true};
  else if (now.twist > twistHigh_) limits_[limitCount_++] = {twistAxis, twistHigh_ - now.twist, false};
}

void CRagdollConstraint::getInfo1(btConstraintInfo1* info) {
  FindLimits();
  info->m_numConstraintRows = 3 + limitCount_ + (friction_ > 0 ? 3 : 0);
  info->nub = 6 - info->m_numConstraintRows;
}

void CRagdollConstraint::getInfo2(btConstraintInfo2* info) {
  const btTransform& ta = m_rbA.getCenterOfMassTransform();
  const btTransform& tb = m_rbB.getCenterOfMassTransform();
  const btVector3 rA = ta.getBasis() * pivotA_;
  const btVector3 rB = tb.getBasis() * pivotB_;
  const btScalar k = info->fps * (erpSet_ ? erp_ : info->erp);

  // The pivots together: q_i = (pA - pB)_i held at 0.
  const btVector3 gap = (tb.getOrigin() + rB) - (ta.getOrigin() + rA);
  for (int row = 0; row < 3; ++row) {
    const int at = row * info->rowskip;
    btVector3 e(0, 0, 0);
    e[row] = 1;
    const btVector3 angA = rA.cross(e), angB = rB.cross(e);
    for (int i = 0; i < 3; ++i) {
      info->m_J1linearAxis[at + i] = e[i];
      info->m_J1angularAxis[at + i] = angA[i];
      info->m_J2linearAxis[at + i] = -e[i];
      info->m_J2angularAxis[at + i] = -angB[i];
    }
    info->m_constraintError[at] = k * gap[row];
    info->m_lowerLimit[at] = -SIMD_INFINITY;
    info->m_upperLimit[at] = SIMD_INFINITY;
  }

  int row = 3;
  for (int l = 0; l < limitCount_; ++l, ++row) {
    const int at = row * info->rowskip;
    AngularRow(info, row, limits_[l].axis);
    info->m_constraintError[at] = k * limits_[l].error;
    info->m_lowerLimit[at] = limits_[l].lower ? 0 : -SIMD_INFINITY;
    info->m_upperLimit[at] = limits_[l].lower ? SIMD_INFINITY : 0;
  }

  if (friction_ > 0) {
    const btScalar impulse = friction_ / info->fps;
    for (int axis = 0; axis < 3; ++axis, ++row) {
      const int at = row * info->rowskip;
      btVector3 e(0, 0, 0);
      e[axis] = 1;
      AngularRow(info, row, e);
      info->m_constraintError[at] = 0;
      info->m_lowerLimit[at] = -impulse;
      info->m_upperLimit[at] = impulse;
    }
  }
}

void CRagdollConstraint::setParam(int num, btScalar value, int /*axis*/) {
  if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP) {
    erp_ = value;
    erpSet_ = true;
  }
}

btScalar CRagdollConstraint::getParam(int num, int /*axis*/) const {
  if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP) return erp_;
  return 0;
}

}  // namespace qv
