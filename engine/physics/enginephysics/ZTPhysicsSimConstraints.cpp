// The constraint and action slots of IEnginePhysics. Constraint data is plain data and is made
// without a simulation, as shapes are; joints, breakable wrappers and actions belong to the side's
// simulation and are null without one.
#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"

namespace qv {

namespace {

// Every body handed out is a CPhysicsRigidBody.
CPhysicsRigidBody* EngineBody(IPhysicsRigidBody* body) { return static_cast<CPhysicsRigidBody*>(body); }

}  // namespace

void CZTPhysicsSim::CreateBallAndSocketConstraint(CPhysicsConstraintData** out, const Vec3& pivotA,
                                                  const Vec3& pivotB) {
  if (out == nullptr) return;
  *out = MakeBallAndSocketConstraint(pivotA, pivotB);
}

void CZTPhysicsSim::CreateStiffSpringConstraint(CPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                                float restLength) {
  if (out == nullptr) return;
  *out = MakeStiffSpringConstraint(pivotA, pivotB, restLength);
}

void CZTPhysicsSim::CreateHingeConstraint(CPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                          const Vec3& axisA, const Vec3& axisB) {
  if (out == nullptr) return;
  *out = MakeHingeConstraint(pivotA, pivotB, axisA, axisB);
}

void CZTPhysicsSim::CreateLimitedHingeConstraint(CPhysicsConstraintData** out, const Vec3& pivotA,
                                                 const Vec3& pivotB, const Vec3& axisA, const Vec3& axisB,
                                                 const Vec3& perpendicularA, const Vec3& perpendicularB,
                                                 float minimumAngle, float maximumAngle, float maximumFriction) {
  if (out == nullptr) return;
  *out = MakeLimitedHingeConstraint(pivotA, pivotB, axisA, axisB, perpendicularA, perpendicularB, minimumAngle,
                                    maximumAngle, maximumFriction);
}

void CZTPhysicsSim::CreateRagdollConstraint(CPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                            const Vec3& twistAxisA, const Vec3& twistAxisB, const Vec3& planeAxisA,
                                            const Vec3& planeAxisB, float coneAngle, float planeMaximum,
                                            float planeMinimum, float twistMinimum, float twistMaximum,
                                            float maximumFriction) {
  if (out == nullptr) return;
  *out = MakeRagdollConstraint(pivotA, pivotB, twistAxisA, twistAxisB, planeAxisA, planeAxisB, coneAngle,
                               planeMaximum, planeMinimum, twistMinimum, twistMaximum, maximumFriction);
}

void CZTPhysicsSim::CreateWheelConstraint(CPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                          const Vec3& axleAxis, const Vec3& suspensionAxis,
                                          const Vec3& steeringAxis, float suspensionLimit1, float suspensionLimit2,
                                          float suspensionStrength, float suspensionDamping) {
  if (out == nullptr) return;
  *out = MakeWheelConstraint(pivotA, pivotB, axleAxis, suspensionAxis, steeringAxis, suspensionLimit1,
                             suspensionLimit2, suspensionStrength, suspensionDamping);
}

void CZTPhysicsSim::CreatePrismaticConstraint(CPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                              const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                              const Vec3& perpendicularB, float limit1, float limit2,
                                              float maximumFriction) {
  if (out == nullptr) return;
  *out = MakePrismaticConstraint(pivotA, pivotB, axisA, axisB, perpendicularA, perpendicularB, limit1, limit2,
                                 maximumFriction);
}

void CZTPhysicsSim::AddConstraint(CPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                                  CPhysicsConstraintData* data) {
  if (out == nullptr) return;
  // A null body stands for the simulation's world body; the same body twice, a body of another
  // simulation or null data make no joint.
  *out = qv::AddConstraint(GetSimulation(), EngineBody(bodyA), EngineBody(bodyB), data);
}

void CZTPhysicsSim::CreateConstraintFromStream(CPhysicsConstraintData** out, IStreamIn* stream) {
  if (out == nullptr) return;
  *out = stream != nullptr ? ReadConstraintData(*stream) : nullptr;
}

void CZTPhysicsSim::CreateBreakableConstraint(CPhysicsBreakableConstraint** out, CPhysicsConstraintData* data,
                                              float strengthThreshold) {
  if (out == nullptr) return;
  *out = qv::CreateBreakableConstraint(GetSimulation(), data, strengthThreshold);
}

void CZTPhysicsSim::AddBreakableConstraint(CPhysicsConstraint** out, IPhysicsRigidBody* bodyA,
                                           IPhysicsRigidBody* bodyB, CPhysicsBreakableConstraint* breakable) {
  if (out == nullptr) return;
  *out = qv::AddConstraint(GetSimulation(), EngineBody(bodyA), EngineBody(bodyB), breakable);
}

void CZTPhysicsSim::CreateAction(CPhysicsAction** out, IPhysicsRigidBody* body) {
  if (out == nullptr) return;
  *out = qv::CreateAction(GetSimulation(), EngineBody(body));
}

}  // namespace qv
