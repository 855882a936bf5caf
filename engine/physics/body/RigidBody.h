// The engine's rigid body: one reference-counted, pooled CPhysicsRigidBody around one Bullet
// btRigidBody in a CPhysicsSimulation.
//
// Who calls it: world models, model physics and the game module (through the engine physics
// interface) create bodies with NewRigidBody + Create and hold them as counted references; the
// game module calls them through their face (RigidBodyFace.h), whose slot order must not change. On the
// server a body can be replicated (PrepareUpdate, WriteUpdate; clients ReadUpdate /
// ReadFullUpdate) and saved (Save / Load).
//
// Units: every position, velocity and impulse crossing this interface is in engine units (kit x
// 100); angular values are unscaled. Inertia reads back x 10000, inverse inertia x 0.0001.
//
// How the kit's rigid body maps onto Bullet:
//   - Bullet's body frame is its centre of mass. A shape whose centre of mass is off its origin is
//     wrapped in a btCompoundShape shifted by -COM; GetTransform, teleports and keyframe targets
//     speak of the origin, GetCenterOfMass of the centre.
//   - Bullet keeps a diagonal local inertia: motion type 3 (box inertia) takes the diagonal of
//     the shape's tensor, type 2 (sphere inertia) its largest diagonal element on all three axes.
//   - Damping: the kit's law is v' = -d v, i.e. v x e^(-d t). Bullet applies v x (1 - d_b)^t, so
//     the kit's d is handed to Bullet as d_b = 1 - e^(-d) (0.4 -> 0.330, 0.5 -> 0.393): the
//     same decay per second.
//   - Motion types: 2/3 dynamic (mass > 0), 4 keyframed = CF_KINEMATIC_OBJECT (never
//     CF_STATIC_OBJECT) with DISABLE_DEACTIVATION, 5 fixed = mass 0 + CF_STATIC_OBJECT. A change
//     of type takes the body out of its world and puts it back.
//   - Hard keyframing: Bullet derives a kinematic body's velocity from the change of its pose
//     over the substep, so before each substep the body advances its own pose towards the
//     target (AdvanceKeyframe), reaching it exactly after 1 / inverse time; Bullet then sees the
//     velocity that brings it there, and the simulation stops the motion once it is reached.
//   - Friction and restitution are held to 0..1000 and 0..1 whoever gives them (BodyLimits.h), so
//     a body's own save record always loads back; mass, inertia and the centre of mass, from the
//     shape or the centre-of-mass setter, to ranges Bullet steps without NaN (BodyLimits.h).
//   - Every body has a rolling resistance of 0.01 (RigidBody.cpp tells why): without it a capsule
//     lying on the ground spins itself up about its axis and rolls away.
//   - Deactivation level 2 -> Bullet's sleeping thresholds 0.8 (linear) and 1.0 (angular);
//     quality 4 -> continuous collision once a substep moves the body (or swings a point of it
//     by turning) more than a quarter of its smallest extent: the body's own shape swept by the world (KitDynamicsWorld.h), and Bullet's
//     predictive contacts from a swept sphere of a quarter of that extent.
//   - Property 0 of the kit body is its user pointer (the CPhysicsMember, i.e. this body);
//     property 1 is the user index (0).
//   - Linear casts sweep each convex leaf of the body's shape (Bullet sweeps convex shapes only)
//     and merge the hits; a body whose shape holds a triangle mesh cannot be cast (no hits).
//   - The shape-collection rule "every child gets the body's filter info" needs nothing here:
//     Bullet filters whole objects, and every child of a body is filtered as the body.
//
// Threads: the side's thread only (outside the step, or from the step's engine callbacks), except
// AddRef / Release, which are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Transform.h"
#include "engine/physics/body/RigidBodyFace.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/world/PhysicsMember.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

class CMessageReader;
class CMessageWriter;
class CPhysicsContactListener;
class CPhysicsRigidBody;
class IStreamIn;
class IStreamOut;

// Motion types (the kit's numbers, kept in saves).
enum RigidMotionType : uint8_t {
  kMotionSphereInertia = 2,
  kMotionBoxInertia = 3,
  kMotionKeyframed = 4,
  kMotionFixed = 5,
};

// Body flags.
inline constexpr uint8_t kBodyCollisionEnabled = 0x01;
inline constexpr uint8_t kBodyReplicateTransform = 0x02;
inline constexpr uint8_t kBodyCollideWithKeyframed = 0x04;
inline constexpr uint8_t kBodyKeyframeTargetPending = 0x08;
inline constexpr uint8_t kBodyKeyframed = 0x10;
// Bytes of a body's save record (Save / Load), with and without its transform.
inline constexpr uint32_t kBodySaveBytes = 1 + 24 + 8 + 3 + 4;
inline constexpr uint32_t kBodySaveTransformBytes = 64;

// Change mask bits posted to the server and written in updates.
inline constexpr uint32_t kBodyChangeTransform = 0x01;
inline constexpr uint32_t kBodyChangeLayer = 0x02;
inline constexpr uint32_t kBodyChangeGroup = 0x04;
inline constexpr uint32_t kBodyChangeInWorld = 0x08;
inline constexpr uint32_t kBodyChangeCollision = 0x10;
inline constexpr uint32_t kBodyChangeFriction = 0x20;
inline constexpr uint32_t kBodyChangeRestitution = 0x40;
// Every field: a body's whole state (its creation record).
inline constexpr uint32_t kBodyChangeAll = 0x7F;

// A body's material unless its creator says otherwise; a full update leaves out what matches them.
inline constexpr float kBodyDefaultFriction = 0.5f;
inline constexpr float kBodyDefaultRestitution = 0.4f;

// Layer 1 collides only with layers 0 and 7: the layer of bodies whose collision is off.
inline constexpr uint32_t kNoCollisionLayer = 1;

struct RigidBodyDesc {
  CEngineObject* owner;
  int16_t index;
  CPhysicsShape* shape;
  Vec3 position;
  Quaternion rotation;
  uint8_t collides;
  uint8_t keyframed;
  uint8_t fixed;
  uint32_t layer;
  uint32_t systemGroup;
  CPhysicsSimulation* simulation;
  float friction;
  float restitution;
  // Kilograms; below 0 (the default) the shape's mass. A mass other than the shape's scales the
  // shape's inertia with it.
  float mass;

  void Init();
  RigidBodyDesc() { Init(); }
};

// The hit record of LinearCast: the first word belongs to the caller.
struct LinearCastHit {
  uint32_t callerWord;
  Vec3 contactPoint;  // engine units
  Vec3 contactNormal;
};

// The engine server as far as body replication needs it. Installed by the server while it exists
// (its absence means "no engine server").
class IBodyReplicationServer {
 public:
  virtual int32_t AllocStateHandle(CPhysicsRigidBody* body) = 0;
  virtual void SetObjectChangeFlags(int32_t handle, uint32_t mask) = 0;
  virtual void ActivateStateHandle(int32_t handle) = 0;

 protected:
  ~IBodyReplicationServer() = default;
};
void SetBodyReplicationServer(IBodyReplicationServer* server);
IBodyReplicationServer* GetBodyReplicationServer();

// The body's owner, watched: a removed owner reads null.
class CBodyOwnerLink final : public CObjectLink {};

class CPhysicsRigidBody final : public IPhysicsRigidBody, public CPhysicsMember {
 public:
  // ---- the game module's operations, in slot order (RigidBodyFace.h) ----
  ~CPhysicsRigidBody() override;                                                 // 0
  uint32_t AddRef() override;                                                    // 1
  uint32_t Release() override;                                                   // 2
  CPhysicsShape* GetShape() override;                                             // 3 (adds a reference)
  void SetKeyframed(bool keyframed) override;                                     // 4
  bool IsKeyframed() const override;                                             // 5
  bool IsKeyframedExclusive() const override;                                     // 6
  void SetCollideWithKeyframed(bool collide) override;                            // 7
  void SetTransformAndNotify(const RigidTransform& transform) override;           // 8
  uint32_t LinearCastHits(const Vec3& target, PhysicsHitRecord* hits, uint32_t capacity) override;  // 9
  uint32_t LinearCastOwners(const Vec3& target, CEngineObject** owners, uint32_t capacity) override;  // 10
  bool LinearCastPoint(const Vec3& target, Vec3& outPosition) override;           // 11
  bool LinearCast(const Vec3& target, Vec3& outPosition, LinearCastHit& outHit) override;  // 12
  void GetTransform(RigidTransform& out) const override;                          // 13
  void GetCenterOfMass(Vec3& out) const override;                                 // 14
  void GetInertia(Matrix3x4& out) const override;                                 // 15
  void GetInverseInertia(Matrix3x4& out) const override;                          // 16
  CEngineObject* GetOwner() const override;                                      // 17
  void GetFilter(uint32_t& layer, uint32_t& systemGroup) const override;          // 18
  void SetLayer(uint32_t layer) override;                                         // 19
  void SetSystemGroup(uint32_t group) override;                                   // 20
  bool IsCollisionEnabled() const override;                                       // 21
  void SetCollisionEnabled(bool enabled) override;                                // 22
  void SetFriction(float friction) override;                                      // 23
  float GetFriction() const override;                                             // 24
  void SetRestitution(float restitution) override;                                // 25
  float GetRestitution() const override;                                          // 26
  void SetLinearVelocity(const Vec3& velocity) override;                          // 27
  void GetLinearVelocity(Vec3& out) const override;                               // 28
  void SetAngularVelocity(const Vec3& velocity) override;                         // 29
  void GetAngularVelocity(Vec3& out) const override;                              // 30
  void ApplyAngularImpulse(const Vec3& impulse) override;                         // 31
  bool IsActive() const override;                                                 // 32
  void SetDeactivationEnabled(bool enabled) override;                             // 33
  bool IsDeactivationEnabled() const override;                                    // 34
  void CreateContactListener(CPhysicsContactListener** out, void* callback, uintptr_t userValue) override;  // 35
  void RemoveFromWorld() override;                                                // 36
  bool IsInWorld() const override;                                                // 37
  void AddToWorld() override;                                                     // 38
  void MoveTo(const RigidTransform& transform, float seconds) override;           // 39
  void ApplyImpulseAtPoint(const Vec3& impulse, const Vec3& point) override;      // 40

  // ---- the engine's own operations ----
  bool Create(const RigidBodyDesc& desc, bool addToWorld);
  void Destroy();
  void SetTransform(const RigidTransform& transform);  // teleport (no owner notice)
  // Moves the centre of mass (origin frame, engine units) and leaves the body's origin where it
  // is; the inertia stays the shape's. Vehicles set their chassis's from their description.
  void SetCenterOfMass(const Vec3& center);
  void SetKeyframeTarget(const RigidTransform& target, float inverseSeconds);
  // The kinematic flag: a body that is moved for its owner (a pose-driven body of a model) and, while
  // keyframed, keeps out of contact with every other keyframed body (the keyframed-exclusive bit of
  // its filter info). It is the opposite of SetCollideWithKeyframed and independent of whether the
  // body is keyframed or dynamic; a new body carries it.
  void SetKinematicFlag(bool kinematic) { SetCollideWithKeyframed(!kinematic); }
  bool HasKinematicFlag() const { return (flags_ & kBodyCollideWithKeyframed) == 0; }
  // The centre of mass in the body's origin frame, engine units.
  Vec3 GetLocalCenterOfMass() const;
  bool IsAtKeyframeTarget() const override;
  void StopKeyframe() override;
  void SetFilterInfo(uint32_t info);
  void SetReplicateTransform(bool replicate);
  // Forgets the owner (its owner stops hearing of the body; GetOwner reads null).
  void DetachFromObject() { owner_.Detach(); }

  void NotifyServer(uint32_t mask);
  bool PrepareUpdate();
  void FlushServerEvent();
  void WriteUpdate(uint32_t mask, CMessageWriter& writer) const;
  // False when the update was cut short or carried a value refused as unsafe; the reader then
  // stands after the update all the same (or at its end), and the refused value changed nothing.
  bool ReadUpdate(CMessageReader& reader);
  bool ReadFullUpdate(CMessageReader& reader);

  bool Save(IStreamOut& stream, bool withTransform) const;
  // False, with the body unchanged, when the record is cut short or holds a refused value.
  bool Load(IStreamIn& stream, bool withTransform);
  // Whether the stream holds a record Load would take, read without a body (the stream stands
  // after what was read).
  static bool CheckSaved(IStreamIn& stream, bool withTransform);

  // ---- simulation member ----
  void OnSimulationDestroyed() override;
  void ReportStepMove() override;
  bool HasPendingKeyframeTarget() const override { return (flags_ & kBodyKeyframeTargetPending) != 0; }
  void AdvanceKeyframe(float substepSeconds) override;

  // ---- state ----
  uint8_t GetFlags() const { return flags_; }
  uint8_t GetLayer() const { return layer_; }
  int16_t GetIndex() const { return index_; }
  int32_t GetReplicationHandle() const { return replicationHandle_; }
  uint8_t GetMotionType() const { return motionType_; }
  uint32_t GetKitFilterInfoOfBody() const;
  CPhysicsSimulation* GetSimulation() const { return simulation_; }
  btRigidBody* GetKitBody() const { return body_.get(); }
  // The centre of mass in the body's origin frame, kit units: a point given in the origin frame
  // sits at (point - this) in the kit body's frame.
  const btVector3& GetKitCenterOfMassOffset() const { return centerOfMass_; }
  const RigidTransform& GetKeyframeTarget() const { return keyframeTarget_; }
  uint32_t RefCount() const { return refCount_.load(std::memory_order_acquire); }

 private:
  friend CPhysicsRigidBody* NewRigidBody();
  CPhysicsRigidBody() = default;

  uint32_t CurrentFilterInfo() const;
  void SetMotionType(uint8_t type);
  btTransform OriginToKit(const RigidTransform& transform) const;  // origin (engine) -> COM frame (kit)
  btTransform KitOrigin() const;                                   // the origin's pose, kit units
  void SetKitOrigin(const btTransform& origin);
  bool IsAt(const RigidTransform& transform) const;
  bool ReadUpdateWith(CMessageReader& reader, bool full);
  void Activate();

  uint8_t layer_ = 0;
  uint8_t flags_ = 0;
  int16_t index_ = -1;
  ShapeRef shape_;
  CBodyOwnerLink owner_;
  std::atomic<uint32_t> refCount_{1};
  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCompoundShape> flattened_;  // the shape's nested lists gathered, when it had any
  std::unique_ptr<btCompoundShape> comWrapper_;  // the shape shifted by -COM, when the COM is off the origin
  btVector3 centerOfMass_{0, 0, 0};             // local, kit units
  btVector3 dynamicInertia_{0, 0, 0};           // diagonal, kit units, of the current dynamic type
  float mass_ = 0;
  float inertiaScale_ = 1;  // the body's mass over its shape's
  uint8_t motionType_ = kMotionBoxInertia;
  bool deactivationEnabled_ = true;
  RigidTransform keyframeTarget_;
  // The hard keyframe motion of a kinematic body: from start to target over duration.
  btTransform keyframeStart_ = btTransform::getIdentity();
  btTransform keyframeEnd_ = btTransform::getIdentity();
  float keyframeDuration_ = 0;
  float keyframeElapsed_ = 0;
  bool keyframeMoving_ = false;
  CPhysicsSimulation* simulation_ = nullptr;
  int32_t replicationHandle_ = -1;
};

// A new body from the pool: count 1, index -1, handle -1, no kit body.
CPhysicsRigidBody* NewRigidBody();

// Reads and discards one update (a body the client does not have). False when cut short.
bool ReadPhysicsBodyUpdate(CMessageReader& reader);

// A Bullet compound whose children include compounds, rebuilt as one compound of all leaves (the
// caller owns the new shape; its leaves stay the original's); null for any other shape, which is
// then used as it is.
std::unique_ptr<btCompoundShape> FlattenShape(btCollisionShape& shape);

}  // namespace qv
