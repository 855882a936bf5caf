// Creation, destruction, the pool and the reference count, filter info and plain properties.
#include "engine/physics/body/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/physics/body/BodyLimits.h"
#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/MeshEdgeContacts.h"

namespace qv {
namespace {

constexpr size_t kBodiesPerChunk = 256;
// The kit's damping (per second, exponential) handed to Bullet as 1 - e^(-d): see RigidBody.h.
const float kLinearDamping = 1.0f - std::exp(-0.4f);
const float kAngularDamping = 1.0f - std::exp(-0.5f);
// Rolling resistance, kit units (a lever arm): Bullet keeps stale points in the contact manifold
// of a round body that turns, slightly off its lowest point, so the normal force of a capsule
// lying on the ground acts beside its axis and spins it up until it rolls away; a little rolling
// resistance takes that spin out (a rolling sphere slows down a little sooner).
constexpr float kRollingResistance = 0.01f;
// Bullet's sleeping thresholds standing for the kit's low deactivation level.
constexpr float kSleepLinear = 0.8f;
constexpr float kSleepAngular = 1.0f;
// The longest motion of a substep left to discrete collision, as a share of the body's thinnest
// half extent (see Create).
constexpr float kUnsweptMotion = 0.5f;
// The radius of the sphere Bullet sweeps for its predictive contacts, as a share of the body's
// thinnest half extent (see Create).
constexpr float kPredictiveSphere = 0.5f;

CFixedPool& BodyPool() {
  static CFixedPool pool(sizeof(CPhysicsRigidBody), kBodiesPerChunk);
  return pool;
}

// A dynamic body's diagonal inertia from its shape's tensor (kit units) and its mass: the tensor's
// diagonal for box inertia, its largest diagonal element on all three axes for sphere inertia; held
// to the body's range.
btVector3 DynamicInertia(const ShapeMassProperties& properties, uint8_t motionType, float mass, float scale) {
  const btMatrix3x3 tensor = properties.InertiaMatrix();
  btVector3 diagonal = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]) * scale;
  if (motionType == kMotionSphereInertia) {
    const float largest = std::max({diagonal.x(), diagonal.y(), diagonal.z()});
    diagonal = btVector3(largest, largest, largest);
  }
  return BoundBodyInertia(diagonal, mass);
}

}  // namespace

void RigidBodyDesc::Init() {
  owner = nullptr;
  index = -1;
  shape = nullptr;
  position = Vec3();
  rotation = Quaternion();
  collides = 0;
  keyframed = 0;
  fixed = 0;
  layer = 1;
  systemGroup = 0;
  simulation = nullptr;
  friction = kBodyDefaultFriction;
  restitution = kBodyDefaultRestitution;
  mass = -1.0f;
}

CPhysicsRigidBody* NewRigidBody() {
  void* storage = BodyPool().Alloc();
  if (storage == nullptr) return nullptr;
  return new (storage) CPhysicsRigidBody();
}

CPhysicsRigidBody::~CPhysicsRigidBody() {
  Destroy();
  owner_.Detach();
}

uint32_t CPhysicsRigidBody::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsRigidBody::Release() {
  const uint32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count != 0) return count;
  // Inside a step Bullet may still hold the kit body in its islands and contact lists: the
  // simulation keeps the body until the step ends.
  if (simulation_ != nullptr && simulation_->IsInStep()) {
    simulation_->DeferRelease(*this);
    return 0;
  }
  BodyPool().DeleteObject(this);
  return 0;
}

bool CPhysicsRigidBody::Create(const RigidBodyDesc& desc, bool addToWorld) {
  Destroy();
  if (desc.shape == nullptr || !desc.shape->HasKitShape() || desc.simulation == nullptr) return false;

  btCollisionShape* kitShape = desc.shape->GetKitShape();
  flattened_ = FlattenShape(*kitShape);
  btCollisionShape* used = flattened_ ? flattened_.get() : kitShape;
  const ShapeMassProperties& massProperties = desc.shape->MassProperties();
  centerOfMass_ = BoundCenterOfMass(massProperties.Center());
  if (!centerOfMass_.isZero()) {
    comWrapper_ = std::make_unique<btCompoundShape>(false, 1);
    comWrapper_->addChildShape(btTransform(btQuaternion::getIdentity(), -centerOfMass_), used);
    used = comWrapper_.get();
  }
  const float shapeMass = BoundBodyMass(desc.shape->GetMass());
  // The shape's tensor is for the shape's mass: a body of another mass has it scaled alike.
  mass_ = desc.mass < 0.0f ? shapeMass : BoundBodyMass(desc.mass);
  inertiaScale_ = desc.mass < 0.0f || shapeMass <= 0.0f ? 1.0f : mass_ / shapeMass;
  motionType_ = desc.fixed ? kMotionFixed : desc.shape->GetType() == kShapeSphere ? kMotionSphereInertia : kMotionBoxInertia;

  dynamicInertia_ = DynamicInertia(massProperties, motionType_, mass_, inertiaScale_);

  const bool dynamic = motionType_ != kMotionFixed;
  btRigidBody::btRigidBodyConstructionInfo info(dynamic ? mass_ : 0.0f, nullptr, used,
                                                dynamic ? dynamicInertia_ : btVector3(0, 0, 0));
  info.m_startWorldTransform = OriginToKit(RigidTransform(desc.position, desc.rotation));
  info.m_friction = ClampFriction(desc.friction);
  info.m_restitution = ClampRestitution(desc.restitution);
  info.m_linearDamping = kLinearDamping;
  info.m_angularDamping = kAngularDamping;
  info.m_rollingFriction = kRollingResistance;
  info.m_linearSleepingThreshold = kSleepLinear;
  info.m_angularSleepingThreshold = kSleepAngular;
  body_ = std::make_unique<btRigidBody>(info);
  if (!dynamic) {
    body_->setCollisionFlags(body_->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
  } else {
    // Continuous collision for moving bodies. The world sweeps a fast body's own shape along a
    // substep's motion and holds it where it first meets something (KitDynamicsWorld.h). A motion
    // left unswept stays well short of the body's thinnest half extent: sunk that deep into a
    // triangle mesh, which has no thickness, a rounded end is as near the far side of the surface
    // as the near one, and its contacts push it on through. Bullet also sweeps a sphere about the
    // body's centre for the same motions and turns what it meets into predictive contacts; that
    // sphere stays well inside the body (half its thinnest half extent), clear of the surface the
    // body rests or slides on: one reaching that surface meets the very next triangle of a flat
    // mesh at their shared edge, and the tilted contact made there brakes the body and throws it
    // up.
    btVector3 low, high;
    used->getAabb(btTransform::getIdentity(), low, high);
    const btVector3 half = (high - low) * 0.5f;
    const float thinnest = half[half.minAxis()];
    if (thinnest > 0.0f && std::isfinite(thinnest)) {
      body_->setCcdMotionThreshold(thinnest * kUnsweptMotion);
      body_->setCcdSweptSphereRadius(thinnest * kPredictiveSphere);
    }
  }
  if (NeedsMeshEdgeContacts(*used))
    body_->setCollisionFlags(body_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  body_->setUserPointer(static_cast<CPhysicsMember*>(this));
  body_->setUserIndex(0);
  SetKitFilterInfo(*body_,
                   MakeFilterInfo(desc.keyframed != 0, desc.collides ? desc.layer : kNoCollisionLayer, desc.systemGroup));

  simulation_ = desc.simulation;
  simulation_->RegisterMember(*this);
  if (addToWorld) simulation_->AddEntity(*body_);

  shape_ = ShapeRef(desc.shape);
  desc.shape->AddRef();
  owner_.AttachToObject(desc.owner);
  index_ = desc.index;
  layer_ = static_cast<uint8_t>(desc.layer);
  flags_ = desc.collides ? kBodyCollisionEnabled : 0;

  if (desc.fixed) {
    flags_ |= kBodyKeyframed;
  } else if (desc.keyframed) {
    SetKeyframed(true);
  }
  return true;
}

void CPhysicsRigidBody::Destroy() {
  FlushServerEvent();
  owner_.Detach();
  if (body_ != nullptr && simulation_ != nullptr) {
    if (IsInWorld()) {
      body_->activate(true);
      simulation_->RemoveEntity(*body_);
    }
    simulation_->UnregisterMember(*this);
  }
  // Listeners of the kit body forget it before it goes.
  if (body_ != nullptr) NotifyKitEntityDeleted(*body_);
  body_.reset();
  comWrapper_.reset();
  flattened_.reset();
  shape_ = ShapeRef();
  simulation_ = nullptr;
  keyframeMoving_ = false;
  index_ = -1;
  layer_ = 0;
  flags_ = 0;
}

void CPhysicsRigidBody::OnSimulationDestroyed() {
  if (body_ != nullptr && IsInWorld()) simulation_->RemoveEntity(*body_);
  simulation_ = nullptr;
}

void CPhysicsRigidBody::ReportStepMove() { NotifyServer(kBodyChangeTransform); }

CPhysicsShape* CPhysicsRigidBody::GetShape() {
  if (shape_) shape_->AddRef();
  return shape_.get();
}

CEngineObject* CPhysicsRigidBody::GetOwner() const { return owner_.GetTarget(); }

// ---- filter ----

bool CPhysicsRigidBody::IsKeyframed() const { return (flags_ & kBodyKeyframed) != 0; }

bool CPhysicsRigidBody::IsKeyframedExclusive() const {
  return (flags_ & (kBodyKeyframed | kBodyCollideWithKeyframed)) == kBodyKeyframed;
}

uint32_t CPhysicsRigidBody::GetKitFilterInfoOfBody() const { return body_ ? GetKitFilterInfo(*body_) : 0u; }

uint32_t CPhysicsRigidBody::CurrentFilterInfo() const {
  const uint32_t layer = IsCollisionEnabled() ? layer_ : kNoCollisionLayer;
  return MakeFilterInfo(IsKeyframedExclusive(), layer, FilterInfoGroup(GetKitFilterInfoOfBody()));
}

void CPhysicsRigidBody::SetFilterInfo(uint32_t info) {
  if (body_ == nullptr || info == GetKitFilterInfo(*body_)) return;
  SetKitFilterInfo(*body_, info);
  if (simulation_ != nullptr && IsInWorld()) simulation_->Refilter(*body_);
}

void CPhysicsRigidBody::SetCollideWithKeyframed(bool collide) {
  if (((flags_ & kBodyCollideWithKeyframed) != 0) == collide) return;
  flags_ ^= kBodyCollideWithKeyframed;
  SetFilterInfo(CurrentFilterInfo());
}

void CPhysicsRigidBody::GetFilter(uint32_t& layer, uint32_t& systemGroup) const {
  layer = layer_;
  systemGroup = FilterInfoGroup(GetKitFilterInfoOfBody());
}

void CPhysicsRigidBody::SetLayer(uint32_t layer) {
  layer_ = static_cast<uint8_t>(layer);
  if (!IsCollisionEnabled()) return;
  SetFilterInfo(CurrentFilterInfo());
  NotifyServer(kBodyChangeLayer);
}

void CPhysicsRigidBody::SetSystemGroup(uint32_t group) {
  const uint32_t layer = IsCollisionEnabled() ? layer_ : kNoCollisionLayer;
  SetFilterInfo(MakeFilterInfo(IsKeyframedExclusive(), layer, group));
  NotifyServer(kBodyChangeGroup);
}

bool CPhysicsRigidBody::IsCollisionEnabled() const { return (flags_ & kBodyCollisionEnabled) != 0; }

void CPhysicsRigidBody::SetCollisionEnabled(bool enabled) {
  if (IsCollisionEnabled() == enabled) return;
  flags_ ^= kBodyCollisionEnabled;
  SetFilterInfo(CurrentFilterInfo());
  NotifyServer(kBodyChangeCollision);
}

void CPhysicsRigidBody::SetReplicateTransform(bool replicate) {
  flags_ = replicate ? (flags_ | kBodyReplicateTransform) : (flags_ & ~kBodyReplicateTransform);
}

// ---- material ----

void CPhysicsRigidBody::SetFriction(float friction) {
  if (body_ != nullptr) body_->setFriction(ClampFriction(friction));
  NotifyServer(kBodyChangeFriction);
}

float CPhysicsRigidBody::GetFriction() const { return body_ ? body_->getFriction() : 0.0f; }

void CPhysicsRigidBody::SetRestitution(float restitution) {
  if (body_ != nullptr) body_->setRestitution(ClampRestitution(restitution));
  NotifyServer(kBodyChangeRestitution);
}

float CPhysicsRigidBody::GetRestitution() const { return body_ ? body_->getRestitution() : 0.0f; }

// ---- activation and the world ----

void CPhysicsRigidBody::Activate() {
  if (body_ != nullptr) body_->activate(true);
}

bool CPhysicsRigidBody::IsActive() const { return body_ != nullptr && body_->isActive(); }

void CPhysicsRigidBody::SetDeactivationEnabled(bool enabled) {
  deactivationEnabled_ = enabled;
  if (body_ == nullptr || motionType_ == kMotionKeyframed || motionType_ == kMotionFixed) return;
  body_->forceActivationState(enabled ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  body_->setDeactivationTime(0.0f);
}

bool CPhysicsRigidBody::IsDeactivationEnabled() const { return deactivationEnabled_; }

void CPhysicsRigidBody::CreateContactListener(CPhysicsContactListener** out, void* callback, uintptr_t userValue) {
  if (out == nullptr) return;
  *out = nullptr;
  if (callback == nullptr || body_ == nullptr || simulation_ == nullptr) return;
  // The game module hands the callback over as an untyped slot value.
  *out = CreateBodyContactListener(*simulation_, *body_, reinterpret_cast<PhysicsContactCallback>(callback),
                                   static_cast<uint32_t>(userValue));
}

bool CPhysicsRigidBody::IsInWorld() const { return body_ != nullptr && body_->isInWorld(); }

void CPhysicsRigidBody::RemoveFromWorld() {
  if (!IsInWorld() || simulation_ == nullptr) return;
  Activate();
  simulation_->RemoveEntity(*body_);
  NotifyServer(kBodyChangeInWorld);
}

void CPhysicsRigidBody::AddToWorld() {
  if (body_ == nullptr || simulation_ == nullptr || IsInWorld()) return;
  simulation_->AddEntity(*body_);
}

void CPhysicsRigidBody::SetMotionType(uint8_t type) {
  if (body_ == nullptr) return;
  // Bullet files a body under static, kinematic or dynamic when it enters the world.
  const bool inWorld = IsInWorld() && simulation_ != nullptr;
  if (inWorld) simulation_->RemoveEntity(*body_);
  motionType_ = type;
  int flags = body_->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  const btVector3 zero(0, 0, 0);
  switch (type) {
    case kMotionFixed:
      body_->setMassProps(0.0f, zero);
      flags |= btCollisionObject::CF_STATIC_OBJECT;
      body_->setLinearVelocity(zero);
      body_->setAngularVelocity(zero);
      break;
    case kMotionKeyframed:
      body_->setMassProps(0.0f, zero);
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      break;
    default: {
      dynamicInertia_ = DynamicInertia(shape_ ? shape_->MassProperties() : ShapeMassProperties::Identity(), type, mass_,
                                       inertiaScale_);
      body_->setMassProps(mass_, dynamicInertia_);
      if (mass_ <= 0.0f) flags |= btCollisionObject::CF_STATIC_OBJECT;
      break;
    }
  }
  body_->setCollisionFlags(flags);
  body_->updateInertiaTensor();
  if (type == kMotionKeyframed || (type != kMotionFixed && !deactivationEnabled_)) {
    body_->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body_->forceActivationState(ACTIVE_TAG);
  }
  if (type != kMotionKeyframed) keyframeMoving_ = false;
  if (inWorld) simulation_->AddEntity(*body_);
}

}  // namespace qv
