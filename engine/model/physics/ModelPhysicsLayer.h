// The physics layer as model physics uses it: every operation CModelPhysics performs on the
// simulation, its rigid bodies and its joints passes through this one interface, so that the
// model's side of the work can be checked against a recording stand-in without a simulation.
//
// The default layer forwards to the engine's physics layer (engine/physics: bodies, joints, the
// simulation's collision filter). Bodies are always real CPhysicsRigidBody objects (a stand-in may
// hand out pooled bodies that were never created, whose own operations do nothing); joints are
// opaque to model physics and only handed back to the layer.
//
// Units: engine units for positions and velocities, angular values unscaled.
//
// Threads: main thread only, like model physics; SetModelPhysicsLayer only while no model physics
// holds bodies.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CEngineObject;
class CPhysicsConstraint;
class CPhysicsConstraintData;
class CPhysicsRigidBody;
class CPhysicsSimulation;
class IStreamIn;
class IStreamOut;
struct RigidBodyDesc;

class IModelPhysicsLayer {
 public:
  // The physics world of the instance's side (its owner's); null when none.
  virtual CPhysicsSimulation* GetSimulation(CEngineObject& instance) = 0;
  // The next free system group of the world's collision filter.
  virtual uint32_t NewSystemGroup(CPhysicsSimulation& world) = 0;

  // A pooled body made from the description (entering the simulation at once when addNow), one
  // reference for the caller; null when it cannot be made.
  virtual CPhysicsRigidBody* CreateBody(const RigidBodyDesc& desc, bool addNow) = 0;
  // Forgets the owner and drops the caller's reference.
  virtual void ReleaseBody(CPhysicsRigidBody& body) = 0;

  virtual RigidTransform GetTransform(const CPhysicsRigidBody& body) = 0;
  // Teleport.
  virtual void SetTransform(CPhysicsRigidBody& body, const RigidTransform& transform) = 0;
  // Keyframed motion reaching the target after 1 / inverseSeconds.
  virtual void SetKeyframeTarget(CPhysicsRigidBody& body, const RigidTransform& target, float inverseSeconds) = 0;
  // Keyframed (true) or dynamic (false).
  virtual void SetKeyframed(CPhysicsRigidBody& body, bool keyframed) = 0;
  virtual void SetKinematicFlag(CPhysicsRigidBody& body, bool kinematic) = 0;
  virtual void AddToWorld(CPhysicsRigidBody& body) = 0;
  virtual void RemoveFromWorld(CPhysicsRigidBody& body) = 0;
  virtual bool IsInWorld(const CPhysicsRigidBody& body) = 0;
  virtual void PrepareUpdate(CPhysicsRigidBody& body) = 0;
  virtual void FlushServerEvent(CPhysicsRigidBody& body) = 0;

  virtual Vec3 GetLinearVelocity(const CPhysicsRigidBody& body) = 0;
  virtual Vec3 GetAngularVelocity(const CPhysicsRigidBody& body) = 0;
  virtual void SetVelocities(CPhysicsRigidBody& body, const Vec3& linear, const Vec3& angular) = 0;
  // The centre of mass in world space and in the body's origin frame.
  virtual Vec3 GetCenterOfMass(const CPhysicsRigidBody& body) = 0;
  virtual Vec3 GetLocalCenterOfMass(const CPhysicsRigidBody& body) = 0;

  // A body's save record (with its transform): its size, writing it, checking one without a body,
  // and loading it (false, the body unchanged, for a record the body refuses).
  virtual uint32_t SavedBodyBytes() = 0;
  virtual bool SaveBody(const CPhysicsRigidBody& body, IStreamOut& stream) = 0;
  virtual bool CheckSavedBody(IStreamIn& stream) = 0;
  virtual bool LoadBody(CPhysicsRigidBody& body, IStreamIn& stream) = 0;

  // A joint between two bodies of the world, made outside the world; null when it cannot be made.
  virtual CPhysicsConstraint* MakeConstraint(CPhysicsSimulation& world, CPhysicsRigidBody& bodyA,
                                             CPhysicsRigidBody& bodyB, CPhysicsConstraintData& data) = 0;
  virtual void AddConstraint(CPhysicsConstraint& constraint) = 0;
  virtual void RemoveConstraint(CPhysicsConstraint& constraint) = 0;
  virtual void ReleaseConstraint(CPhysicsConstraint& constraint) = 0;

 protected:
  ~IModelPhysicsLayer() = default;
};

// The layer in use (the engine's physics layer unless one was set).
IModelPhysicsLayer& GetModelPhysicsLayer();
// Installs a layer (null: the engine's again) and answers the one it replaces.
IModelPhysicsLayer* SetModelPhysicsLayer(IModelPhysicsLayer* layer);

}  // namespace qv
