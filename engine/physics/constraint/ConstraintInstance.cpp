// The Bullet joint of each kind (the table in Constraints.h).
#include <algorithm>
#include <cmath>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "engine/physics/constraint/ConstraintData.h"
#include "engine/physics/constraint/PhysicsConstraint.h"
#include "engine/physics/constraint/RagdollConstraint.h"
#include "engine/physics/constraint/StiffSpringConstraint.h"

namespace qv {

namespace {

// Wheel suspension: the kit's strength and damping are fractions of the error corrected per step,
// not spring constants. A strength s pulls the error back by s per nominal 60 Hz step against the
// lighter body's mass (k = s m / h^2); damping d is that fraction of critical damping.
constexpr btScalar kNominalStep = 1.0f / 60.0f;

// Every figure finite, pivots and the rest length within reach (IsWithinReach): data from
// arguments is not checked when it is made. Pivots and lengths far beyond the reach drive the
// solver's rows to infinite impulses within a step and turn the bodies' poses into NaN, which then
// spreads to everything they touch.
bool Sane(const ConstraintParams& p) {
  const float figures[] = {p.minimum,  p.maximum, p.maxFriction, p.strength, p.damping,   p.coneLow,
                           p.coneHigh, p.planeLow, p.planeHigh,  p.twistLow, p.twistHigh};
  for (float f : figures) {
    if (!std::isfinite(f)) return false;
  }
  return IsWithinReach(p);
}

bool Usable(const btVector3& axis) {
  return std::isfinite(axis.x()) && std::isfinite(axis.y()) && std::isfinite(axis.z()) && axis.length2() > 1e-12f;
}

// A joint frame at the pivot whose first column is `first` and whose second is `second` made
// perpendicular to it (any perpendicular when the two are parallel); the third completes it.
btTransform Frame(const btVector3& pivot, const btVector3& first, const btVector3& second) {
  const btVector3 x = first.normalized();
  btVector3 y = second - x * x.dot(second);
  if (y.length2() < 1e-8f) {
    btVector3 z;
    btPlaneSpace1(x, y, z);
  }
  y.normalize();
  const btVector3 z = x.cross(y);
  return btTransform(btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z()), pivot);
}

// Bullet's hinge frame at the pivot: the third column is `axis` itself, the first `perpendicular`
// made square to it (any perpendicular when the two are parallel), the second completes it. The
// axis wins over a perpendicular that leans: the joint must turn about the axis it was given.
btTransform HingeFrame(const btVector3& pivot, const btVector3& axis, const btVector3& perpendicular) {
  const btTransform f = Frame(pivot, axis, perpendicular);
  const btVector3 z = f.getBasis().getColumn(0);
  const btVector3 x = f.getBasis().getColumn(1);
  const btVector3 y = z.cross(x);
  return btTransform(btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z()), pivot);
}

btScalar LighterMass(const btRigidBody& a, const btRigidBody& b) {
  const btScalar ia = a.getInvMass(), ib = b.getInvMass();
  const btScalar inv = std::max(ia, ib);
  return inv > 0 ? 1 / inv : 1;
}

}  // namespace

std::unique_ptr<btTypedConstraint> MakeKitConstraint(const ConstraintParams& p, btRigidBody& a, btRigidBody& b) {
  const bool needsAxes = p.kind != ConstraintKind::kBallAndSocket && p.kind != ConstraintKind::kStiffSpring;
  const bool needsPerpendiculars = p.kind == ConstraintKind::kLimitedHinge || p.kind == ConstraintKind::kRagdoll ||
                                   p.kind == ConstraintKind::kPrismatic;
  if (!Sane(p)) return nullptr;
  if (needsAxes && (!Usable(p.axisA) || !Usable(p.axisB))) return nullptr;
  if (needsPerpendiculars && (!Usable(p.perpendicularA) || !Usable(p.perpendicularB))) return nullptr;

  switch (p.kind) {
    case ConstraintKind::kBallAndSocket:
      return std::make_unique<btPoint2PointConstraint>(a, b, p.pivotA, p.pivotB);
    case ConstraintKind::kStiffSpring:
      return std::make_unique<CStiffSpringConstraint>(a, b, p.pivotA, p.pivotB, p.restLength);
    case ConstraintKind::kHinge: {
      btVector3 axisA = p.axisA.normalized(), axisB = p.axisB.normalized();
      return std::make_unique<btHingeConstraint>(a, b, p.pivotA, p.pivotB, axisA, axisB);
    }
    case ConstraintKind::kLimitedHinge: {
      auto hinge = std::make_unique<btHingeConstraint>(a, b, HingeFrame(p.pivotA, p.axisA, p.perpendicularA),
                                                       HingeFrame(p.pivotB, p.axisB, p.perpendicularB));
      // The joint's angle is B's turn about the axis relative to A; Bullet measures A's relative to
      // B, the same turn with the opposite sign.
      hinge->setLimit(-p.maximum, -p.minimum);
      // Friction: a motor holding zero speed with at most the friction torque's impulse per step.
      if (p.maxFriction > 0) hinge->enableAngularMotor(true, 0, p.maxFriction * kNominalStep);
      return hinge;
    }
    case ConstraintKind::kRagdoll:
      return std::make_unique<CRagdollConstraint>(a, b, p.pivotA, p.pivotB, p);
    case ConstraintKind::kWheel: {
      if (!Usable(p.perpendicularA)) return nullptr;
      // Axle first, suspension second, both in A's frame; B's frame is the same frame seen from B
      // at the moment of joining.
      const btTransform frameA = Frame(p.pivotA, p.axisA, p.axisB);
      btTransform frameB = b.getCenterOfMassTransform().inverse() * a.getCenterOfMassTransform() * frameA;
      frameB.setOrigin(p.pivotB);
      auto wheel = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, frameA, frameB);
      wheel->setLinearLowerLimit(btVector3(0, p.minimum, 0));
      wheel->setLinearUpperLimit(btVector3(0, p.maximum, 0));
      wheel->setAngularLowerLimit(btVector3(1, 0, 0));  // lower above upper: the axle spins freely
      wheel->setAngularUpperLimit(btVector3(-1, 0, 0));
      // Streamed data keeps its raw strength and damping; only 0..1 has a meaning here.
      const btScalar strength = std::clamp(p.strength, 0.0f, 1.0f);
      const btScalar damping = std::clamp(p.damping, 0.0f, 1.0f);
      const btScalar mass = LighterMass(a, b);
      const btScalar k = strength * mass / (kNominalStep * kNominalStep);
      wheel->enableSpring(1, k > 0);
      wheel->setStiffness(1, k);
      wheel->setDamping(1, damping * 2 * std::sqrt(k * mass));
      wheel->setEquilibriumPoint(1, 0);
      return wheel;
    }
    case ConstraintKind::kPrismatic: {
      auto slider = std::make_unique<btSliderConstraint>(a, b, Frame(p.pivotA, p.axisA, p.perpendicularA),
                                                         Frame(p.pivotB, p.axisB, p.perpendicularB), true);
      slider->setLowerLinLimit(p.minimum);
      slider->setUpperLinLimit(p.maximum);
      slider->setLowerAngLimit(0);
      slider->setUpperAngLimit(0);
      if (p.maxFriction > 0) {
        slider->setPoweredLinMotor(true);
        slider->setTargetLinMotorVelocity(0);
        slider->setMaxLinMotorForce(p.maxFriction);
      }
      return slider;
    }
  }
  return nullptr;
}

}  // namespace qv
