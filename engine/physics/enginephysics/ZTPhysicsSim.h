// The implementations of IEnginePhysics: CZTPhysicsSim does every operation on the simulation its
// side names (GetSimulation), and the two registered sides differ only in their class name and
// that simulation. Tests derive from CZTPhysicsSim to hand it a simulation of their own.
//
// Threads: the side's thread (the main thread).
#pragma once

#include "engine/physics/enginephysics/EnginePhysics.h"

namespace qv {

// The operations are written once here and reach the simulation through GetSimulation(), which a
// derived class supplies. This class has no data members, so no simulation pointer is kept from
// one call to the next. Objects come back through the out parameter, and the constraint, action
// and phantom operations do nothing when out is null.
class CZTPhysicsSim : public IEnginePhysics {
 public:
  bool IsStepping() override;
  void CreateSphereShape(IPhysicsShape** out, float radius, float mass, float material) override;
  void CreateBoxShape(IPhysicsShape** out, const Vec3& halfExtents, float mass, float material,
                      float convexRadius) override;
  void CreateCapsuleShape(IPhysicsShape** out, const Vec3& pointA, const Vec3& pointB, float radius, float mass,
                          float material) override;
  void CreateCylinderShape(IPhysicsShape** out, const RigidTransform& placement, float coneLength, float shaftLength,
                           float radius, uint32_t sideCount, float mass, float material) override;
  void CreateTransformShape(IPhysicsShape** out, const RigidTransform& placement, IPhysicsShape* child) override;
  void CreateListShape(IPhysicsShape** out, uint32_t count, IPhysicsShape* const* shapes) override;
  // The child comes before the bounding shape here, while CPhysicsBvShape::Build takes the
  // bounding shape first. Both have the same type, so a swap compiles and would take mass and
  // extents from the wrong shape.
  void CreateBvShape(IPhysicsShape** out, IPhysicsShape* child, IPhysicsShape* bounding) override;
  void CreateShapeFromStream(IPhysicsShape** out, IStreamIn* stream) override;
  void CreateCharacter(IPhysicsCharacter** out, IPhysicsShape* shape, const RigidTransform& placement,
                       bool keyframedExclusive, uint32_t layer, uint32_t systemGroup, float verticalAcceleration,
                       float maximumSlope, float stepHeight, uintptr_t userValue) override;
  void CreateRigidBody(IPhysicsRigidBody** out, IPhysicsShape* shape, const RigidTransform& placement, bool keyframed,
                       uint32_t layer, uint32_t systemGroup, float friction, float restitution,
                       CEngineObject* owner) override;
  int32_t GetClosestPoint(IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB, Vec3* point, float* distance) override;
  // Made from the arguments alone, as are the other constraint data calls down to
  // CreatePrismaticConstraint, so it works while GetSimulation() answers null. The result joins no
  // bodies until it is passed to AddConstraint, or wrapped and passed to AddBreakableConstraint.
  void CreateBallAndSocketConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB) override;
  void CreateStiffSpringConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                   float restLength) override;
  void CreateHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB, const Vec3& axisA,
                             const Vec3& axisB) override;
  void CreateLimitedHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                    const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                    const Vec3& perpendicularB, float minimumAngle, float maximumAngle,
                                    float maximumFriction) override;
  // The plane limits come maximum first and the twist limits minimum first. All are plain floats,
  // so the compiler accepts a swapped pair and callers must keep the order.
  void CreateRagdollConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                               const Vec3& twistAxisA, const Vec3& twistAxisB, const Vec3& planeAxisA,
                               const Vec3& planeAxisB, float coneAngle, float planeMaximum, float planeMinimum,
                               float twistMinimum, float twistMaximum, float maximumFriction) override;
  // The three axes are given once and not per body, unlike the A and B axes of the hinge and
  // prismatic calls.
  void CreateWheelConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                             const Vec3& axleAxis, const Vec3& suspensionAxis, const Vec3& steeringAxis,
                             float suspensionLimit1, float suspensionLimit2, float suspensionStrength,
                             float suspensionDamping) override;
  // The two limits are handed on in this order, with no sorting or range check at this level.
  void CreatePrismaticConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                 const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                 const Vec3& perpendicularB, float limit1, float limit2,
                                 float maximumFriction) override;
  // Needs the side's simulation and data made by the engine. A null body means the simulation's
  // world body, so passing one body and null ties that body to the world.
  void AddConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                     IPhysicsConstraintData* data) override;
  void CreateConstraintFromStream(IPhysicsConstraintData** out, IStreamIn* stream) override;
  // Unlike the data it wraps, the wrapper is made with the side's simulation, so one must exist
  // when this is called.
  void CreateBreakableConstraint(IPhysicsBreakableConstraint** out, IPhysicsConstraintData* data,
                                 float strengthThreshold) override;
  // Follows the same body rules as AddConstraint but takes the wrapper in place of data.
  void AddBreakableConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                              IPhysicsBreakableConstraint* breakable) override;
  // Gives null when there is no simulation or no shape.
  void CreateShapePhantom(CPhysicsPhantom** out, IPhysicsShape* shape, uint32_t layer, uint32_t systemGroup) override;
  void CreateAabbPhantom(CPhysicsPhantom** out, const Vec3& centre, const Vec3& halfExtents, uint32_t layer,
                         uint32_t systemGroup) override;
  void CreateAction(CPhysicsAction** out, IPhysicsRigidBody* body) override;
  int32_t SetLayerCollision(uint32_t layerA, uint32_t layerB, bool enable) override;
  int32_t SetLayerCollisionWithAll(uint32_t layer, bool enable) override;
  int32_t IsLayerCollisionEnabled(uint32_t layerA, uint32_t layerB, bool* enabled) override;
  int32_t UpdateCollisionFilter() override;
  int32_t GetNewSystemGroup(uint32_t* group) override;
  int32_t SetContactCallback(EnginePhysicsContactCallback callback, uint32_t userValue) override;
  int32_t Step(float frameSeconds, float fixedStep, int32_t maximumSubsteps) override;
  int32_t QueuePostStep(PhysicsPostStepNode* node) override;
  void GetWorldModelBody(IPhysicsRigidBody** out, CEngineObject* object) override;
  int32_t GetModelBodyCount(CEngineObject* object, uint32_t* count) override;
  void GetModelBody(IPhysicsRigidBody** out, CEngineObject* object, uint32_t index) override;
  void GetModelBodyForNode(IPhysicsRigidBody** out, CEngineObject* object, uint32_t nodeNameHash) override;
  int32_t SetObjectCollisionLayer(CEngineObject* object, uint32_t layer) override;
  void GetGravity(Vec3* out) override;
  void CreateVehicle(IPhysicsVehicleHandle** out, const VehicleDesc* desc) override;
};

// "IEnginePhysics.Client": the engine client's simulation, null while it is in no world.
class CZTPhysicsSimClient final : public CZTPhysicsSim {
 public:
  ~CZTPhysicsSimClient() override = default;
  const char* GetClassName() const override { return "CZTPhysicsSimClient"; }
  // Looks up the current engine client on each call, and a missing client gives null too. Callers
  // should test the result each time and not hold it across a world change.
  CPhysicsSimulation* GetSimulation() override;
};

// "IEnginePhysics.Server": the engine server's simulation, null while no world is loaded.
class CZTPhysicsSimServer final : public CZTPhysicsSim {
 public:
  ~CZTPhysicsSimServer() override = default;
  const char* GetClassName() const override { return "CZTPhysicsSimServer"; }
  // Works as the client side does, through the current engine server, so a missing server and a
  // server with no world both read as null.
  CPhysicsSimulation* GetSimulation() override;
};

}  // namespace qv
