// The face of a rigid body that other modules (the game module) call: the body's operations in
// their slot order, free of any physics-kit type, so that a module which does not link the
// physics layer can use the bodies it is handed. CPhysicsRigidBody (RigidBody.h) implements it as
// its first base; RigidBody.h tells what each operation does.
//
// Units: engine units (kit x 100) for positions, velocities and impulses; angular values
// unscaled.
//
// Threads: the side's thread, except AddRef / Release, which are atomic.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/physics/contact/PhysicsHit.h"
#include "engine/physics/shapes/ShapeFace.h"

namespace qv {

class CEngineObject;
class CPhysicsContactListener;
struct LinearCastHit;

class IPhysicsRigidBody {
 public:
  virtual ~IPhysicsRigidBody() = default;                                        // 0
  virtual uint32_t AddRef() = 0;                                                 // 1
  virtual uint32_t Release() = 0;                                                // 2
  // The body's shape, with a reference for the caller.
  virtual IPhysicsShape* GetShape() = 0;                                         // 3
  virtual void SetKeyframed(bool keyframed) = 0;                                 // 4
  virtual bool IsKeyframed() const = 0;                                          // 5
  virtual bool IsKeyframedExclusive() const = 0;                                 // 6
  virtual void SetCollideWithKeyframed(bool collide) = 0;                        // 7
  virtual void SetTransformAndNotify(const RigidTransform& transform) = 0;       // 8
  virtual uint32_t LinearCastHits(const Vec3& target, PhysicsHitRecord* hits, uint32_t capacity) = 0;  // 9
  virtual uint32_t LinearCastOwners(const Vec3& target, CEngineObject** owners, uint32_t capacity) = 0;  // 10
  virtual bool LinearCastPoint(const Vec3& target, Vec3& outPosition) = 0;       // 11
  virtual bool LinearCast(const Vec3& target, Vec3& outPosition, LinearCastHit& outHit) = 0;  // 12
  virtual void GetTransform(RigidTransform& out) const = 0;                      // 13
  virtual void GetCenterOfMass(Vec3& out) const = 0;                             // 14
  virtual void GetInertia(Matrix3x4& out) const = 0;                             // 15
  virtual void GetInverseInertia(Matrix3x4& out) const = 0;                      // 16
  virtual CEngineObject* GetOwner() const = 0;                                   // 17
  virtual void GetFilter(uint32_t& layer, uint32_t& systemGroup) const = 0;      // 18
  virtual void SetLayer(uint32_t layer) = 0;                                     // 19
  virtual void SetSystemGroup(uint32_t group) = 0;                               // 20
  virtual bool IsCollisionEnabled() const = 0;                                   // 21
  virtual void SetCollisionEnabled(bool enabled) = 0;                            // 22
  virtual void SetFriction(float friction) = 0;                                  // 23
  virtual float GetFriction() const = 0;                                         // 24
  virtual void SetRestitution(float restitution) = 0;                            // 25
  virtual float GetRestitution() const = 0;                                      // 26
  virtual void SetLinearVelocity(const Vec3& velocity) = 0;                      // 27
  virtual void GetLinearVelocity(Vec3& out) const = 0;                           // 28
  virtual void SetAngularVelocity(const Vec3& velocity) = 0;                     // 29
  virtual void GetAngularVelocity(Vec3& out) const = 0;                          // 30
  virtual void ApplyAngularImpulse(const Vec3& impulse) = 0;                     // 31
  // Awake in the simulation (false once it has been put to sleep, or out of the world).
  virtual bool IsActive() const = 0;                                             // 32
  virtual void SetDeactivationEnabled(bool enabled) = 0;                         // 33
  virtual bool IsDeactivationEnabled() const = 0;                                // 34
  virtual void CreateContactListener(CPhysicsContactListener** out, void* callback, uintptr_t userValue) = 0;  // 35
  virtual void RemoveFromWorld() = 0;                                            // 36
  virtual bool IsInWorld() const = 0;                                            // 37
  virtual void AddToWorld() = 0;                                                 // 38
  virtual void MoveTo(const RigidTransform& transform, float seconds) = 0;       // 39
  virtual void ApplyImpulseAtPoint(const Vec3& impulse, const Vec3& point) = 0;  // 40
};

}  // namespace qv
