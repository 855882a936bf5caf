// The engine's physics layer behind model physics.
#include "engine/model/physics/ModelPhysicsLayer.h"

#include "engine/physics/body/RigidBody.h"
#include "engine/physics/constraint/PhysicsConstraint.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// Holds no data: each call forwards to the body, joint or simulation it is given, so one shared
// instance serves every model. Getters that fill an out parameter are turned into return values
// here, which lets the pose code nest them in expressions.
class CEngineModelPhysicsLayer final : public IModelPhysicsLayer {
 public:
  CPhysicsSimulation* GetSimulation(CEngineObject& instance) override {
    ISideServices* owner = instance.GetOwner();
    // An instance without an owner has no side to ask, so it gets the same null as a side without
    // a simulation.
    return owner != nullptr ? owner->GetPhysicsSimulation() : nullptr;
  }
  uint32_t NewSystemGroup(CPhysicsSimulation& world) override {
    return static_cast<uint32_t>(world.GetFilter().GetNewSystemGroup());
  }

  CPhysicsRigidBody* CreateBody(const RigidBodyDesc& desc, bool addNow) override {
    CPhysicsRigidBody* body = NewRigidBody();
    if (body == nullptr) return nullptr;
    // A body that fails to be created still holds the reference from NewRigidBody, so it is
    // released here before null is returned; the caller has nothing to clean up.
    if (!body->Create(desc, addNow)) {
      body->Release();
      return nullptr;
    }
    return body;
  }
  void ReleaseBody(CPhysicsRigidBody& body) override {
    // Detaching comes first because Release gives up the caller's reference, after which the body
    // may no longer be touched.
    body.DetachFromObject();
    body.Release();
  }

  RigidTransform GetTransform(const CPhysicsRigidBody& body) override {
    RigidTransform out;
    body.GetTransform(out);
    return out;
  }
  void SetTransform(CPhysicsRigidBody& body, const RigidTransform& transform) override { body.SetTransform(transform); }
  // The rate is the inverse of the frame time: DriveBodiesToPose with 20 ms passes 1000 / 20 = 50.
  void SetKeyframeTarget(CPhysicsRigidBody& body, const RigidTransform& target, float inverseSeconds) override {
    body.SetKeyframeTarget(target, inverseSeconds);
  }
  void SetKeyframed(CPhysicsRigidBody& body, bool keyframed) override { body.SetKeyframed(keyframed); }
  void SetKinematicFlag(CPhysicsRigidBody& body, bool kinematic) override { body.SetKinematicFlag(kinematic); }
  void AddToWorld(CPhysicsRigidBody& body) override { body.AddToWorld(); }
  void RemoveFromWorld(CPhysicsRigidBody& body) override { body.RemoveFromWorld(); }
  bool IsInWorld(const CPhysicsRigidBody& body) override { return body.IsInWorld(); }
  void PrepareUpdate(CPhysicsRigidBody& body) override { body.PrepareUpdate(); }
  void FlushServerEvent(CPhysicsRigidBody& body) override { body.FlushServerEvent(); }

  Vec3 GetLinearVelocity(const CPhysicsRigidBody& body) override {
    Vec3 out;
    body.GetLinearVelocity(out);
    return out;
  }
  Vec3 GetAngularVelocity(const CPhysicsRigidBody& body) override {
    Vec3 out;
    body.GetAngularVelocity(out);
    return out;
  }
  // Both values replace the old velocities outright; blending is done by the caller. With strength
  // 0.5, a current 2 and a wanted 6, BlendBodiesToPose passes 2 + (6 - 2) x 0.5 = 4.
  void SetVelocities(CPhysicsRigidBody& body, const Vec3& linear, const Vec3& angular) override {
    body.SetLinearVelocity(linear);
    body.SetAngularVelocity(angular);
  }
  Vec3 GetCenterOfMass(const CPhysicsRigidBody& body) override {
    Vec3 out;
    body.GetCenterOfMass(out);
    return out;
  }
  Vec3 GetLocalCenterOfMass(const CPhysicsRigidBody& body) override { return body.GetLocalCenterOfMass(); }

  // The size counts the transform, so it must stay in step with the true passed to Save,
  // CheckSaved and Load below.
  uint32_t SavedBodyBytes() override { return kBodySaveBytes + kBodySaveTransformBytes; }
  bool SaveBody(const CPhysicsRigidBody& body, IStreamOut& stream) override { return body.Save(stream, true); }
  bool CheckSavedBody(IStreamIn& stream) override { return CPhysicsRigidBody::CheckSaved(stream, true); }
  bool LoadBody(CPhysicsRigidBody& body, IStreamIn& stream) override { return body.Load(stream, true); }

  CPhysicsConstraint* MakeConstraint(CPhysicsSimulation& world, CPhysicsRigidBody& bodyA, CPhysicsRigidBody& bodyB,
                                     CPhysicsConstraintData& data) override {
    // The qv:: is needed: inside the class the plain name finds this member, which hides the free
    // function taking pointers.
    return qv::MakeConstraint(&world, &bodyA, &bodyB, &data);
  }
  void AddConstraint(CPhysicsConstraint& constraint) override { constraint.AddToWorld(); }
  void RemoveConstraint(CPhysicsConstraint& constraint) override { constraint.RemoveFromWorld(); }
  void ReleaseConstraint(CPhysicsConstraint& constraint) override { constraint.Release(); }
};

CEngineModelPhysicsLayer g_engineLayer;
// Never null, as it starts at the engine's layer and the setter replaces null with it;
// GetModelPhysicsLayer dereferences it unchecked.
IModelPhysicsLayer* g_layer = &g_engineLayer;

}  // namespace

IModelPhysicsLayer& GetModelPhysicsLayer() { return *g_layer; }

// Ownership does not pass: the layer must outlive its use here, and handing the returned pointer
// back later restores the earlier layer.
IModelPhysicsLayer* SetModelPhysicsLayer(IModelPhysicsLayer* layer) {
  IModelPhysicsLayer* previous = g_layer;
  g_layer = layer != nullptr ? layer : &g_engineLayer;
  return previous;
}

}  // namespace qv
