// The constraint and action slots of IEnginePhysics. Constraint data is plain data and is made
// without a simulation, as shapes are; joints, breakable wrappers and actions belong to the side's
// simulation and are null without one.
#include "engine/core/stream/Stream.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/Constraints.h"
#include "engine/physics/enginephysics/ZTPhysicsSim.h"
#include "engine/physics/enginephysics/EngineFaces.h"

namespace qv {

namespace {

// Objects the game module made itself read as null (EngineFaces.h).
// A breakable wrapper is handed out through its own face, never as data.
CPhysicsConstraintData* EngineData(IPhysicsConstraintData* data) { return dynamic_cast<CPhysicsConstraintData*>(data); }
// A null pointer and a wrapper made outside the engine both come out as null, so qv::AddConstraint
// gets one case to deal with instead of two.
CPhysicsBreakableConstraint* EngineBreakable(IPhysicsBreakableConstraint* breakable) {
  return dynamic_cast<CPhysicsBreakableConstraint*>(breakable);
}
// A null body stands for the world body; a body the engine did not make stands for nothing.
bool ForeignBody(IPhysicsRigidBody* body) { return body != nullptr && EngineBody(body) == nullptr; }

}  // namespace

// A null out returns before anything is made, since a new object would have no holder. The other
// Create calls for constraint data work the same way: the test, then one maker call whose result
// goes straight to the caller.
void CZTPhysicsSim::CreateBallAndSocketConstraint(IPhysicsConstraintData** out, const Vec3& pivotA,
                                                  const Vec3& pivotB) {
  if (out == nullptr) return;
  *out = MakeBallAndSocketConstraint(pivotA, pivotB);
}

// The rest length is passed on unchecked, so any limit on it is up to MakeStiffSpringConstraint.
void CZTPhysicsSim::CreateStiffSpringConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                                float restLength) {
  if (out == nullptr) return;
  *out = MakeStiffSpringConstraint(pivotA, pivotB, restLength);
}

// Both pivots come first and then both axes. All four are Vec3, so an argument in the wrong place
// still compiles.
void CZTPhysicsSim::CreateHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                          const Vec3& axisA, const Vec3& axisB) {
  if (out == nullptr) return;
  *out = MakeHingeConstraint(pivotA, pivotB, axisA, axisB);
}

void CZTPhysicsSim::CreateLimitedHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA,
                                                 const Vec3& pivotB, const Vec3& axisA, const Vec3& axisB,
                                                 const Vec3& perpendicularA, const Vec3& perpendicularB,
                                                 float minimumAngle, float maximumAngle, float maximumFriction) {
  if (out == nullptr) return;
  *out = MakeLimitedHingeConstraint(pivotA, pivotB, axisA, axisB, perpendicularA, perpendicularB, minimumAngle,
                                    maximumAngle, maximumFriction);
}

// Keep planeMaximum ahead of planeMinimum in the maker call, while twistMinimum goes ahead of
// twistMaximum. Sorting them alike would swap the plane limits without a compile error.
void CZTPhysicsSim::CreateRagdollConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                            const Vec3& twistAxisA, const Vec3& twistAxisB, const Vec3& planeAxisA,
                                            const Vec3& planeAxisB, float coneAngle, float planeMaximum,
                                            float planeMinimum, float twistMinimum, float twistMaximum,
                                            float maximumFriction) {
  if (out == nullptr) return;
  *out = MakeRagdollConstraint(pivotA, pivotB, twistAxisA, twistAxisB, planeAxisA, planeAxisB, coneAngle,
                               planeMaximum, planeMinimum, twistMinimum, twistMaximum, maximumFriction);
}

void CZTPhysicsSim::CreateWheelConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                          const Vec3& axleAxis, const Vec3& suspensionAxis,
                                          const Vec3& steeringAxis, float suspensionLimit1, float suspensionLimit2,
                                          float suspensionStrength, float suspensionDamping) {
  if (out == nullptr) return;
  *out = MakeWheelConstraint(pivotA, pivotB, axleAxis, suspensionAxis, steeringAxis, suspensionLimit1,
                             suspensionLimit2, suspensionStrength, suspensionDamping);
}

void CZTPhysicsSim::CreatePrismaticConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                              const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                              const Vec3& perpendicularB, float limit1, float limit2,
                                              float maximumFriction) {
  if (out == nullptr) return;
  *out = MakePrismaticConstraint(pivotA, pivotB, axisA, axisB, perpendicularA, perpendicularB, limit1, limit2,
                                 maximumFriction);
}

// Clears the result, rejects bodies the engine did not make, then lets qv::AddConstraint do the
// rest. That call is qualified because the unqualified name would find this member, which hides
// the free function.
void CZTPhysicsSim::AddConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                                  IPhysicsConstraintData* data) {
  if (out == nullptr) return;
  // A null body stands for the simulation's world body; the same body twice, a body of another
  // simulation or null data make no joint.
  *out = nullptr;
  // This test must come before the conversion. EngineBody turns a foreign body into null, and null
  // means the world body, so without it a joint asked for between body X and a foreign body would
  // tie X to the world.
  if (ForeignBody(bodyA) || ForeignBody(bodyB)) return;
  *out = qv::AddConstraint(GetSimulation(), EngineBody(bodyA), EngineBody(bodyB), EngineData(data));
}

// The stream is dereferenced for ReadConstraintData, so a null one must be answered first, here
// with null data.
void CZTPhysicsSim::CreateConstraintFromStream(IPhysicsConstraintData** out, IStreamIn* stream) {
  if (out == nullptr) return;
  *out = stream != nullptr ? ReadConstraintData(*stream) : nullptr;
}

// Data the engine did not make reaches the free function as null, the same as if the caller had
// passed none.
void CZTPhysicsSim::CreateBreakableConstraint(IPhysicsBreakableConstraint** out, IPhysicsConstraintData* data,
                                              float strengthThreshold) {
  if (out == nullptr) return;
  *out = qv::CreateBreakableConstraint(GetSimulation(), EngineData(data), strengthThreshold);
}

void CZTPhysicsSim::AddBreakableConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA,
                                           IPhysicsRigidBody* bodyB, IPhysicsBreakableConstraint* breakable) {
  if (out == nullptr) return;
  *out = nullptr;
  // Same reason as in AddConstraint: a foreign body must not pass for the world body. The result
  // is already null, so the early return leaves the caller with no joint.
  if (ForeignBody(bodyA) || ForeignBody(bodyB)) return;
  *out = qv::AddConstraint(GetSimulation(), EngineBody(bodyA), EngineBody(bodyB), EngineBreakable(breakable));
}

// A body the engine did not make arrives at qv::CreateAction as null, just as a null body does.
void CZTPhysicsSim::CreateAction(CPhysicsAction** out, IPhysicsRigidBody* body) {
  if (out == nullptr) return;
  *out = qv::CreateAction(GetSimulation(), EngineBody(body));
}

}  // namespace qv
