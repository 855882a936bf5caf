/*
 * Turns the engine's descriptions of joints into one shared parameter block in kit units, held by
 * a reference-counted data object. Each factory fills in the fields its kind needs, then hands the
 * block to Make, which adds the kind and the pivots and allocates the object. What a field means
 * therefore depends on the kind, so code reading the block has to look at the kind first.
 */
#include "engine/physics/constraint/ConstraintData.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/system/PhysicsUnits.h"

namespace qv {

namespace {

// Floor for ragdoll joints only; the other kinds may have no friction at all.
inline constexpr float kRagdollMinimumFriction = 0.001f;

// Overwrites the kind and both pivots in its own copy of p, so callers set only the remaining
// fields and leave those three alone.
CPhysicsConstraintData* Make(ConstraintKind kind, const Vec3& pivotA, const Vec3& pivotB, ConstraintParams p) {
  p.kind = kind;
  p.pivotA = ToKitUnits(pivotA);
  p.pivotB = ToKitUnits(pivotB);
  return new CPhysicsConstraintData(p);
}

// A travel range that always contains 0, whichever order the limits come in.
void OrderedAroundZero(float limit1, float limit2, ConstraintParams& p) {
  // Limits of 5 and 2 give 0 to 5, and 3 and -1 give -1 to 3, before scaling to kit units. The
  // joint's starting offset of 0 is thus never outside the range.
  p.minimum = std::min(0.0f, std::min(limit1, limit2)) * kKitUnitsPerEngineUnit;
  p.maximum = std::max(0.0f, std::max(limit1, limit2)) * kKitUnitsPerEngineUnit;
}

}  // namespace

bool IsWithinReach(const ConstraintParams& p) {
  for (int i = 0; i < 3; ++i) {
    // Written as a negated <= so that a NaN coordinate, which fails every comparison, is rejected
    // along with the ones that are too large.
    if (!(std::fabs(p.pivotA[i]) <= kMaxKitCoordinate) || !(std::fabs(p.pivotB[i]) <= kMaxKitCoordinate)) return false;
  }
  return std::fabs(p.restLength) <= kMaxKitCoordinate;
}

uint32_t CPhysicsConstraintData::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsConstraintData::Release() {
  // fetch_sub returns the count before the decrement, hence the extra -1. The acquire-release
  // order makes the other threads' earlier writes visible to the thread that deletes. After a
  // return of 0 the object is gone.
  const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

CPhysicsConstraintData* MakeBallAndSocketConstraint(const Vec3& pivotA, const Vec3& pivotB) {
  return Make(ConstraintKind::kBallAndSocket, pivotA, pivotB, {});
}

CPhysicsConstraintData* MakeStiffSpringConstraint(const Vec3& pivotA, const Vec3& pivotB, float restLength) {
  ConstraintParams p;
  // A negative rest length becomes 0. It is a distance, so it is scaled like the pivots.
  p.restLength = std::max(0.0f, restLength) * kKitUnitsPerEngineUnit;
  return Make(ConstraintKind::kStiffSpring, pivotA, pivotB, p);
}

CPhysicsConstraintData* MakeHingeConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                            const Vec3& axisB) {
  ConstraintParams p;
  p.axisA = ToKitVector(axisA);
  p.axisB = ToKitVector(axisB);
  return Make(ConstraintKind::kHinge, pivotA, pivotB, p);
}

CPhysicsConstraintData* MakeLimitedHingeConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                                   const Vec3& axisB, const Vec3& perpendicularA,
                                                   const Vec3& perpendicularB, float minimumAngle,
                                                   float maximumAngle, float maximumFriction) {
  ConstraintParams p;
  p.axisA = ToKitVector(axisA);
  p.axisB = ToKitVector(axisB);
  p.perpendicularA = ToKitVector(perpendicularA);
  p.perpendicularB = ToKitVector(perpendicularB);
  // The angles are stored as given, neither scaled nor put in order, so the caller must pass the
  // minimum first.
  p.minimum = minimumAngle;
  p.maximum = maximumAngle;
  p.maxFriction = maximumFriction;
  return Make(ConstraintKind::kLimitedHinge, pivotA, pivotB, p);
}

CPhysicsConstraintData* MakeRagdollConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& twistAxisA,
                                              const Vec3& twistAxisB, const Vec3& planeAxisA,
                                              const Vec3& planeAxisB, float coneAngle, float planeMaximum,
                                              float planeMinimum, float twistMinimum, float twistMaximum,
                                              float maximumFriction) {
  ConstraintParams p;
  p.axisA = ToKitVector(twistAxisA);
  p.axisB = ToKitVector(twistAxisB);
  p.perpendicularA = ToKitVector(planeAxisA);
  p.perpendicularB = ToKitVector(planeAxisB);
  // One angle gives a symmetric cone: 0.5 is stored as -0.5 to 0.5.
  p.coneLow = -coneAngle;
  p.coneHigh = coneAngle;
  // The plane limits arrive maximum first, the twist limits minimum first; keep this in mind when
  // changing a call, since the compiler accepts swapped floats.
  p.planeLow = planeMinimum;
  p.planeHigh = planeMaximum;
  p.twistLow = twistMinimum;
  p.twistHigh = twistMaximum;
  p.maxFriction = std::max(kRagdollMinimumFriction, maximumFriction);
  return Make(ConstraintKind::kRagdoll, pivotA, pivotB, p);
}

CPhysicsConstraintData* MakeWheelConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axleAxis,
                                            const Vec3& suspensionAxis, const Vec3& steeringAxis,
                                            float suspensionLimit1, float suspensionLimit2,
                                            float suspensionStrength, float suspensionDamping) {
  ConstraintParams p;
  p.axisA = ToKitVector(axleAxis);
  // A wheel uses the axis fields differently from the hinges: axisB holds the suspension axis, not
  // the second body's copy of axisA, and perpendicularA holds the steering axis. perpendicularB
  // keeps its default.
  p.axisB = ToKitVector(suspensionAxis);
  p.perpendicularA = ToKitVector(steeringAxis);
  OrderedAroundZero(suspensionLimit1, suspensionLimit2, p);
  // Strength and damping are fractions here, so 1.5 is stored as 1 and -0.2 as 0.
  p.strength = std::clamp(suspensionStrength, 0.0f, 1.0f);
  p.damping = std::clamp(suspensionDamping, 0.0f, 1.0f);
  return Make(ConstraintKind::kWheel, pivotA, pivotB, p);
}

CPhysicsConstraintData* MakePrismaticConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                                const Vec3& axisB, const Vec3& perpendicularA,
                                                const Vec3& perpendicularB, float limit1, float limit2,
                                                float maximumFriction) {
  ConstraintParams p;
  p.axisA = ToKitVector(axisA);
  p.axisB = ToKitVector(axisB);
  p.perpendicularA = ToKitVector(perpendicularA);
  p.perpendicularB = ToKitVector(perpendicularB);
  // The limits are lengths along the axis, so unlike hinge angles they are scaled, and may come in
  // either order.
  OrderedAroundZero(limit1, limit2, p);
  p.maxFriction = std::max(0.0f, maximumFriction);
  return Make(ConstraintKind::kPrismatic, pivotA, pivotB, p);
}

}  // namespace qv
