// CPhysicsConstraintData: the parameters of one joint kind, counted; made from arguments or read
// from a constraint stream. See Constraints.h.
#pragma once

#include <atomic>
#include <cstdint>

#include <LinearMath/btVector3.h>

#include "engine/core/math/Vec.h"
#include "engine/physics/constraint/ConstraintFace.h"

namespace qv {

class IStreamIn;

// The stream's type numbers.
enum class ConstraintKind : uint32_t {
  kBallAndSocket = 0,
  kStiffSpring = 1,
  kHinge = 2,
  kLimitedHinge = 3,
  kRagdoll = 4,
  kWheel = 5,
  kPrismatic = 6,
};
inline constexpr uint32_t kConstraintKindCount = 7;

// Every kind's fields; a kind reads only its own. Pivots and lengths in kit units.
struct ConstraintParams {
  ConstraintKind kind = ConstraintKind::kBallAndSocket;
  btVector3 pivotA{0, 0, 0};
  btVector3 pivotB{0, 0, 0};
  // hinge, limited hinge, prismatic: the axes; ragdoll: the twist axes; wheel: axisA = axle,
  // axisB = suspension axis, perpendicularA = steering axis.
  btVector3 axisA{1, 0, 0};
  btVector3 axisB{1, 0, 0};
  // limited hinge, prismatic: the perpendicular axes; ragdoll: the plane axes.
  btVector3 perpendicularA{0, 1, 0};
  btVector3 perpendicularB{0, 1, 0};
  float restLength = 0;     // stiff spring
  float minimum = 0;        // limited hinge: angle; prismatic, wheel: travel
  float maximum = 0;
  float maxFriction = 0;    // limited hinge, ragdoll, prismatic
  float strength = 0;       // wheel suspension
  float damping = 0;
  // ragdoll: the signed bounds of the cone, plane and twist angles
  float coneLow = 0, coneHigh = 0, planeLow = 0, planeHigh = 0, twistLow = 0, twistHigh = 0;
};

// Not final: the breakable wrapper is data too, for the engine's own joint making.
class CPhysicsConstraintData : public IPhysicsConstraintData {
 public:
  explicit CPhysicsConstraintData(const ConstraintParams& params) : params_(params) {}
  ~CPhysicsConstraintData() override = default;
  CPhysicsConstraintData(const CPhysicsConstraintData&) = delete;
  CPhysicsConstraintData& operator=(const CPhysicsConstraintData&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;

  const ConstraintParams& Params() const { return params_; }
  uint32_t RefCount() const { return refCount_.load(std::memory_order_acquire); }

 private:
  ConstraintParams params_;
  std::atomic<uint32_t> refCount_{1};
};

// Creation from arguments: pivots in engine units (x 0.01), axes as given; each result has one
// reference.
CPhysicsConstraintData* MakeBallAndSocketConstraint(const Vec3& pivotA, const Vec3& pivotB);
// Rest length = max(0, length) x 0.01.
CPhysicsConstraintData* MakeStiffSpringConstraint(const Vec3& pivotA, const Vec3& pivotB, float restLength);
CPhysicsConstraintData* MakeHingeConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                            const Vec3& axisB);
CPhysicsConstraintData* MakeLimitedHingeConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                                   const Vec3& axisB, const Vec3& perpendicularA,
                                                   const Vec3& perpendicularB, float minimumAngle,
                                                   float maximumAngle, float maximumFriction);
// Cone -coneAngle..coneAngle, plane planeMinimum..planeMaximum, twist twistMinimum..twistMaximum;
// friction at least 0.001.
CPhysicsConstraintData* MakeRagdollConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& twistAxisA,
                                              const Vec3& twistAxisB, const Vec3& planeAxisA,
                                              const Vec3& planeAxisB, float coneAngle, float planeMaximum,
                                              float planeMinimum, float twistMinimum, float twistMaximum,
                                              float maximumFriction);
// Suspension min(0, min(l1, l2)) .. max(0, max(l1, l2)), x 0.01; strength and damping in 0..1.
CPhysicsConstraintData* MakeWheelConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axleAxis,
                                            const Vec3& suspensionAxis, const Vec3& steeringAxis,
                                            float suspensionLimit1, float suspensionLimit2,
                                            float suspensionStrength, float suspensionDamping);
// Travel min(0, min(l1, l2)) .. max(0, max(l1, l2)), x 0.01; friction at least 0.
CPhysicsConstraintData* MakePrismaticConstraint(const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                                                const Vec3& axisB, const Vec3& perpendicularA,
                                                const Vec3& perpendicularB, float limit1, float limit2,
                                                float maximumFriction);

// Whether the pivots and the rest length lie within kMaxKitCoordinate (PhysicsUnits.h) on every
// axis (false for NaN): the reach of every joint made, and so of every record read.
bool IsWithinReach(const ConstraintParams& params);

// Reads one constraint record (ConstraintStream.cpp tells the layout). Null, with the stream left
// wherever the read stopped, for a short record, a type above 6, a non-finite value, a pivot or
// rest length beyond reach (IsWithinReach) or a zero axis; every record read makes a joint. Axes
// come back normalised; other values keep the stream's raw figures (a negative spring length
// stays negative).
bool ReadConstraintParams(IStreamIn& stream, ConstraintParams& out);
CPhysicsConstraintData* ReadConstraintData(IStreamIn& stream);
// The same record for a reader that has taken the type and the pivots (engine units, x 0.01)
// already, as model files store them: only the kind's own fields are read from the stream. False
// or null for a type above 6 or a pivot that is not finite or beyond reach, and as above.
bool ReadConstraintParams(IStreamIn& stream, uint32_t type, const Vec3& pivotA, const Vec3& pivotB,
                          ConstraintParams& out);
CPhysicsConstraintData* ReadConstraintData(IStreamIn& stream, uint32_t type, const Vec3& pivotA,
                                           const Vec3& pivotB);

}  // namespace qv
