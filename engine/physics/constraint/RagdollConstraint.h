// CRagdollConstraint: a ball-and-socket joint with the limits of a shoulder or hip. Bullet's
// cone-twist joint has an elliptic cone and a symmetric twist and no plane limits, so this is our
// own constraint.
//
// With the twist axes tA (in A) and tB (in B) and A's plane axis pA, all in world space:
//   cone:  theta = the angle between tA and tB; at most coneHigh while tB leans to pA's side
//          (tB . pA >= 0), at most -coneLow on the other side;
//   plane: phi = asin(tB . pA), the lean of tB out of the plane normal to pA, in planeLow..planeHigh;
//   twist: psi = B's turn about tA relative to A, measured on the plane axes after bringing tB
//          onto tA by the shortest arc, in twistLow..twistHigh.
// The pivots are held together by three rows as Bullet's point-to-point holds them; each limit
// adds a row only while it is exceeded; friction is three rows of zero relative spin whose impulse
// is bounded by the friction torque over the step.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace qv {

struct ConstraintParams;

class CRagdollConstraint final : public btTypedConstraint {
 public:
  // Pivots in each kit body's frame; the axes of the parameters in their body's frame.
  CRagdollConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btVector3& pivotA, const btVector3& pivotB,
                     const ConstraintParams& params);

  struct Angles {
    btScalar cone, plane, twist;
  };
  // The joint's angles at the bodies' current poses.
  Angles Measure() const;

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  void setParam(int num, btScalar value, int axis) override;
  btScalar getParam(int num, int axis) const override;

 private:
  struct Limit {
    btVector3 axis;   // J for body B's spin (A's is the negative): dq/dt = (wB - wA) . axis
    btScalar error;   // target minus current, when exceeded
    bool lower;       // the quantity is below its lower bound
  };
  struct Frames {
    btVector3 tA, tB, pA, pB;
  };
  Frames WorldFrames() const;
  void FindLimits();

  btVector3 pivotA_, pivotB_;
  btVector3 twistA_, twistB_, planeA_, planeB_;
  btScalar coneLow_, coneHigh_, planeLow_, planeHigh_, twistLow_, twistHigh_;
  btScalar friction_;
  Limit limits_[3];
  int limitCount_ = 0;
  btScalar erp_ = 0.2f;
  bool erpSet_ = false;
};

}  // namespace qv
