// CStiffSpringConstraint: holds two pivots at a fixed distance. Bullet has no such joint (its
// point-to-point keeps the distance at 0 and its six-degree limits are boxes, not spheres), so it
// is one solver row along the line between the pivots.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace qv {

class CStiffSpringConstraint final : public btTypedConstraint {
 public:
  // Pivots in each body's kit frame (its centre of mass), rest length in kit units.
  CStiffSpringConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btVector3& pivotA, const btVector3& pivotB,
                         btScalar restLength);

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  void setParam(int num, btScalar value, int axis) override;
  btScalar getParam(int num, int axis) const override;

  btScalar GetRestLength() const { return restLength_; }
  // The pivots' current distance in kit units.
  btScalar CurrentLength() const;

 private:
  btVector3 pivotA_;
  btVector3 pivotB_;
  btScalar restLength_;
  btScalar erp_ = 0.2f;  // the error reduced per step unless set through setParam
  btScalar cfm_ = 0;
  bool erpSet_ = false;
};

}  // namespace qv
