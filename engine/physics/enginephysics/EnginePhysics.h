// IEnginePhysics: the registered interface through which the game module (and the engine's own
// holders) use the physics layer of one side. Two static implementations are registered at
// start-up: "IEnginePhysics.Client" (the engine client's simulation, present while the client is
// in a world) and "IEnginePhysics.Server" (the engine server's simulation, present while a world
// is loaded). Both derive from CZTPhysicsSim, which keeps no state of its own: every call first
// asks its side for the simulation (GetSimulation) and acts on that.
//
// The game module includes this header alone: shapes, bodies, characters, constraint data,
// breakable wrappers, joints and vehicles are handed out as their faces (ShapeFace.h,
// RigidBodyFace.h, CharacterFace.h, ConstraintFace.h, VehicleHandleFace.h), whose virtual
// operations keep their slot order, like this table; no physics-kit type crosses the interface.
//
// Objects handed out (shapes, bodies, phantoms, and the characters, constraints, actions and
// vehicles of the later operations) are counted: the out pointer holds one reference, given back
// through the object's own Release.
//
// Results: 0 success; 1 failure (Step from inside a step); 60 an invalid argument or the wrong kind of object
// (GetClosestPoint answers 60 also without a simulation); 73 no simulation on this side.
// GetGravity without a simulation writes a zero vector.
//
// Constraint data (14-20, 22) is plain data, made with or without a simulation; joints, breakable
// wrappers, actions, characters and vehicles (11, 21, 23, 24, 27, 42) need the simulation. The model
// body operations (37-39) hand out the bodies a model instance's physics made (count, by body index,
// by the name hash of a node a body drives); none for an instance whose model has no physics
// section or whose side has no simulation.
//
// Threads: the side's thread (the main thread). IsStepping tells a caller (a contact callback,
// say) that it runs inside a step, where the kit forbids adding or removing world objects.
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/physics/body/RigidBodyFace.h"
#include "engine/physics/character/CharacterFace.h"
#include "engine/physics/constraint/ConstraintFace.h"
#include "engine/physics/shapes/ShapeFace.h"
#include "engine/physics/vehicle/VehicleHandleFace.h"

namespace qv {

class CEngineObject;
class CPhysicsAction;
class CPhysicsMember;
class CPhysicsPhantom;
class CPhysicsSimulation;
class IStreamIn;
struct PhysicsPostStepNode;
struct VehicleDesc;

inline constexpr char kEnginePhysicsClientName[] = "IEnginePhysics.Client";
inline constexpr char kEnginePhysicsServerName[] = "IEnginePhysics.Server";

// Results of the interface.
inline constexpr int32_t kPhysicsOk = 0;
inline constexpr int32_t kPhysicsFailed = 1;
inline constexpr int32_t kPhysicsInvalid = 60;
inline constexpr int32_t kPhysicsNoSimulation = 73;

// The world contact callback of SetContactCallback: (body A's member, body B's member (null when
// none), point (engine units), normal, speed (engine units per second), rolling, sliding, disable
// byte (0 on entry; non-zero leaves the point out of the solve), user value).
using EnginePhysicsContactCallback = void (*)(CPhysicsMember* const* bodyA, CPhysicsMember* const* bodyB,
                                              const Vec3* point, const Vec3* normal, float speed, uint8_t rolling,
                                              uint8_t sliding, uint8_t* disable, uint32_t userValue);

// Slot 0 is the destructor and slot 1 GetClassName (IBaseInterface); the operations follow in
// their slot order, which must not change.
class IEnginePhysics : public IBaseInterface {
 public:
  // 2: the side's simulation exists and is inside its step.
  virtual bool IsStepping() = 0;

  // ---- shapes (3-10): one reference in *out, or null when the shape cannot be built ----
  // Engine units throughout; the material value is stored with the shape.
  virtual void CreateSphereShape(IPhysicsShape** out, float radius, float mass, float material) = 0;  // 3
  virtual void CreateBoxShape(IPhysicsShape** out, const Vec3& halfExtents, float mass, float material,
                              float convexRadius) = 0;  // 4
  virtual void CreateCapsuleShape(IPhysicsShape** out, const Vec3& pointA, const Vec3& pointB, float radius,
                                  float mass, float material) = 0;  // 5
  // The hull of a cone (coneLength from the placement's origin along its y axis to a ring of
  // sideCount sides) and a prism (shaftLength) beyond the ring.
  virtual void CreateCylinderShape(IPhysicsShape** out, const RigidTransform& placement, float coneLength,
                                   float shaftLength, float radius, uint32_t sideCount, float mass,
                                   float material) = 0;  // 6
  // The child is placed by the transform; the new shape holds its own reference to the child.
  virtual void CreateTransformShape(IPhysicsShape** out, const RigidTransform& placement,
                                    IPhysicsShape* child) = 0;  // 7
  // Null for a count of 0 or a null array (or a null entry).
  virtual void CreateListShape(IPhysicsShape** out, uint32_t count, IPhysicsShape* const* shapes) = 0;  // 8
  // Collides as the child; the bounding shape is kept with it.
  virtual void CreateBvShape(IPhysicsShape** out, IPhysicsShape* child, IPhysicsShape* bounding) = 0;  // 9
  // A u32 type id, then the type's fields (the shape stream).
  virtual void CreateShapeFromStream(IPhysicsShape** out, IStreamIn* stream) = 0;  // 10

  // 11: a character proxy.
  virtual void CreateCharacter(IPhysicsCharacter** out, IPhysicsShape* shape, const RigidTransform& placement,
                               bool keyframedExclusive, uint32_t layer, uint32_t systemGroup,
                               float verticalAcceleration, float maximumSlope, float stepHeight,
                               uintptr_t userValue) = 0;
  // 12: a body of the shape at the placement in the side's simulation, collision enabled, added to
  // the world; its owner is told OnPhysicsMoved after each step in which the body moved. Null
  // without a simulation, a shape or a kit shape.
  virtual void CreateRigidBody(IPhysicsRigidBody** out, IPhysicsShape* shape, const RigidTransform& placement,
                               bool keyframed, uint32_t layer, uint32_t systemGroup, float friction,
                               float restitution, CEngineObject* owner) = 0;
  // 13: the closest point between the two bodies' shapes at any distance: the point on body B's
  // side and the distance (negative when they overlap), engine units. 0 found; 1 when the pair
  // has no closest-point test or none was reported; 60 without a simulation or a kit body.
  virtual int32_t GetClosestPoint(IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB, Vec3* point,
                                  float* distance) = 0;

  // ---- constraints (14-24) ----
  // Data (14-20, 22): one reference in *out. Pivots in engine units in their own body's frame,
  // axes as body-space directions, angles in radians (Constraints.h has each kind's clamps).
  // Joints (21, 24): a null body stands for the simulation's world body; null without a
  // simulation or data, for the same body twice, or a body of another simulation.
  virtual void CreateBallAndSocketConstraint(IPhysicsConstraintData** out, const Vec3& pivotA,
                                             const Vec3& pivotB) = 0;  // 14
  virtual void CreateStiffSpringConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                           float restLength) = 0;  // 15
  virtual void CreateHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                     const Vec3& axisA, const Vec3& axisB) = 0;  // 16
  virtual void CreateLimitedHingeConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                            const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                            const Vec3& perpendicularB, float minimumAngle, float maximumAngle,
                                            float maximumFriction) = 0;  // 17
  virtual void CreateRagdollConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                       const Vec3& twistAxisA, const Vec3& twistAxisB, const Vec3& planeAxisA,
                                       const Vec3& planeAxisB, float coneAngle, float planeMaximum,
                                       float planeMinimum, float twistMinimum, float twistMaximum,
                                       float maximumFriction) = 0;  // 18
  virtual void CreateWheelConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                     const Vec3& axleAxis, const Vec3& suspensionAxis, const Vec3& steeringAxis,
                                     float suspensionLimit1, float suspensionLimit2, float suspensionStrength,
                                     float suspensionDamping) = 0;  // 19
  virtual void CreatePrismaticConstraint(IPhysicsConstraintData** out, const Vec3& pivotA, const Vec3& pivotB,
                                         const Vec3& axisA, const Vec3& axisB, const Vec3& perpendicularA,
                                         const Vec3& perpendicularB, float limit1, float limit2,
                                         float maximumFriction) = 0;  // 20
  virtual void AddConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                             IPhysicsConstraintData* data) = 0;  // 21
  virtual void CreateConstraintFromStream(IPhysicsConstraintData** out, IStreamIn* stream) = 0;  // 22
  virtual void CreateBreakableConstraint(IPhysicsBreakableConstraint** out, IPhysicsConstraintData* data,
                                         float strengthThreshold) = 0;  // 23
  virtual void AddBreakableConstraint(IPhysicsConstraint** out, IPhysicsRigidBody* bodyA, IPhysicsRigidBody* bodyB,
                                      IPhysicsBreakableConstraint* breakable) = 0;  // 24

  // ---- phantoms (25-26): not in the world until the phantom's SetInWorld ----
  // A caching shape phantom at the identity placement.
  virtual void CreateShapePhantom(CPhysicsPhantom** out, IPhysicsShape* shape, uint32_t layer,
                                  uint32_t systemGroup) = 0;  // 25
  virtual void CreateAabbPhantom(CPhysicsPhantom** out, const Vec3& centre, const Vec3& halfExtents,
                                 uint32_t layer, uint32_t systemGroup) = 0;  // 26

  // 27: a per-substep action on the body; null without a simulation or a kit body.
  virtual void CreateAction(CPhysicsAction** out, IPhysicsRigidBody* body) = 0;

  // ---- the collision filter (28-32): layers 1..31 ----
  virtual int32_t SetLayerCollision(uint32_t layerA, uint32_t layerB, bool enable) = 0;  // 28
  virtual int32_t SetLayerCollisionWithAll(uint32_t layer, bool enable) = 0;             // 29
  virtual int32_t IsLayerCollisionEnabled(uint32_t layerA, uint32_t layerB, bool* enabled) = 0;  // 30
  // Re-filters every object of the world (shape collections included).
  virtual int32_t UpdateCollisionFilter() = 0;                                           // 31
  virtual int32_t GetNewSystemGroup(uint32_t* group) = 0;                                // 32

  // ---- the world (33-35) ----
  // A null callback removes the current one.
  virtual int32_t SetContactCallback(EnginePhysicsContactCallback callback, uint32_t userValue) = 0;  // 33
  virtual int32_t Step(float frameSeconds, float fixedStep, int32_t maximumSubsteps) = 0;              // 34
  virtual int32_t QueuePostStep(PhysicsPostStepNode* node) = 0;                                        // 35

  // ---- bodies of engine objects (36-40) ----
  // 36: the body of a world model (object kind 2); null for other objects and for world models
  // without a body.
  virtual void GetWorldModelBody(IPhysicsRigidBody** out, CEngineObject* object) = 0;
  virtual int32_t GetModelBodyCount(CEngineObject* object, uint32_t* count) = 0;                 // 37
  virtual void GetModelBody(IPhysicsRigidBody** out, CEngineObject* object, uint32_t index) = 0;  // 38
  virtual void GetModelBodyForNode(IPhysicsRigidBody** out, CEngineObject* object, uint32_t nodeNameHash) = 0;  // 39
  // 40: the layer of a world model's body (when it has one) or of every body of a model instance
  // with physics: 0; 60 for null, other kinds of object and layers above 31 (nothing changes).
  virtual int32_t SetObjectCollisionLayer(CEngineObject* object, uint32_t layer) = 0;

  // 41: the world's gravity, engine units per second squared.
  virtual void GetGravity(Vec3* out) = 0;
  // 42: a vehicle from its description; null when the description is refused or no vehicle can
  // be made.
  virtual void CreateVehicle(IPhysicsVehicleHandle** out, const VehicleDesc* desc) = 0;
  // 43: the side's simulation, or null.
  virtual CPhysicsSimulation* GetSimulation() = 0;
};

}  // namespace qv
