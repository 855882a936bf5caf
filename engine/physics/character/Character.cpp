// Creation, destruction, the pool and the reference count, and the operations of a character.
#include "engine/physics/character/Character.h"

#include <cmath>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/physics/character/CharacterKit.h"
#include "engine/physics/character/CharacterVelocity.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {
namespace {

constexpr size_t kCharactersPerChunk = 256;
// A new position closer than this to the current one on every axis (kit units) leaves the
// character where it is.
constexpr btScalar kMoveThreshold = 1e-4f;
// A new shape fits unless something lies closer than this to it (kit units).
constexpr btScalar kFitDistance = 0.01f;
constexpr uint32_t kContactsColour = 0xffffffffu;

CFixedPool& CharacterPool() {
  static CFixedPool pool(sizeof(CPhysicsCharacter), kCharactersPerChunk);
  return pool;
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Capsules and boxes only: the proxy sweeps its shape, and Bullet sweeps convex shapes.
btConvexShape* CharacterKitShape(const CPhysicsShape* shape) {
  if (shape == nullptr) return nullptr;
  if (shape->GetType() != kShapeCapsule && shape->GetType() != kShapeBox) return nullptr;
  btCollisionShape* kitShape = shape->GetKitShape();
  if (kitShape == nullptr || !kitShape->isConvex()) return nullptr;
  return static_cast<btConvexShape*>(kitShape);
}

// How far the shape reaches along up from its origin.
btScalar HeightAlong(const btCollisionShape& shape, const btVector3& up) {
  return static_cast<const btConvexShape&>(shape).localGetSupportingVertex(up).dot(up);
}

}  // namespace

CPhysicsCharacter* CharacterKit::CharacterOf(const btCollisionObject& object) {
  auto* kit = dynamic_cast<CharacterKit*>(CPhysicsMember::FromKitObject(object));
  return kit != nullptr ? &kit->owner : nullptr;
}

CPhysicsCharacter* NewCharacter() {
  void* storage = CharacterPool().Alloc();
  if (storage == nullptr) return nullptr;
  return new (storage) CPhysicsCharacter();
}

CPhysicsCharacter::CPhysicsCharacter() = default;

CPhysicsCharacter::~CPhysicsCharacter() { Destroy(); }

uint32_t CPhysicsCharacter::AddRef() { return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CPhysicsCharacter::Release() {
  const uint32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count != 0) return count;
  // Inside a step the world may be walking the ghost's pairs: keep it to the end of the step.
  if (simulation_ != nullptr && kit_ != nullptr && simulation_->IsInStep()) {
    simulation_->DeferRelease(*kit_);
    return 0;
  }
  CharacterPool().DeleteObject(this);
  return 0;
}

bool CPhysicsCharacter::Create(const CharacterDesc& desc) {
  Destroy();
  userValue_ = desc.userValue;
  if (desc.simulation == nullptr) return false;
  btConvexShape* kitShape = CharacterKitShape(desc.shape);
  // Values from the game module: a non-finite one would carry the ghost's bounds to NaN.
  if (kitShape == nullptr || !IsFinite(desc.position) || !std::isfinite(desc.verticalAcceleration) ||
      !std::isfinite(desc.maximumSlope) || !std::isfinite(desc.stepHeight)) {
    return false;
  }

  simulation_ = desc.simulation;
  btDiscreteDynamicsWorld& world = simulation_->GetKitWorld();
  btVector3 up = -world.getGravity();
  up = up.length2() > 0 ? up.normalized() : btVector3(0, 1, 0);
  verticalAcceleration_ = desc.verticalAcceleration * kKitUnitsPerEngineUnit;
  gravityEnabled_ = true;
  wasSupported_ = false;

  shape_ = desc.shape;
  shape_->AddRef();
  kit_ = new CharacterKit(*this, desc.stepHeight * kKitUnitsPerEngineUnit);
  btPairCachingGhostObject& ghost = kit_->ghost;
  ghost.setCollisionShape(kitShape);
  ghost.setWorldTransform(btTransform::getIdentity());
  ghost.setUserPointer(static_cast<CPhysicsMember*>(kit_));
  // Bodies pass through the ghost; other characters' proxies see it by the character flag.
  ghost.setCollisionFlags(ghost.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                          btCollisionObject::CF_CHARACTER_OBJECT);
  SetKitFilterInfo(ghost, MakeFilterInfo(desc.keyframedExclusive != 0, desc.layer, desc.systemGroup));
  simulation_->AddPhantom(ghost);
  kit_->inWorld = true;
  simulation_->RegisterMember(*kit_);

  CharacterProxySettings settings;
  settings.position = ToKitUnits(desc.position);
  settings.up = up;
  settings.maximumSlope = desc.maximumSlope;
  kit_->proxy = std::make_unique<CCharacterProxy>(world, ghost, settings);
  kit_->proxy->SetListener(&kit_->listener);

  SetPosition(desc.position);
  SetLinearVelocity({0, 0, 0});
  simulation_->AddPreStep(kit_->preStep);
  return true;
}

void CPhysicsCharacter::Destroy() {
  if (kit_ != nullptr) {
    if (simulation_ != nullptr) {
      if (kit_->inWorld) simulation_->RemovePhantom(kit_->ghost);
      simulation_->UnregisterMember(*kit_);
    }
    delete kit_;
    kit_ = nullptr;
  }
  if (shape_ != nullptr) shape_->Release();
  shape_ = nullptr;
  userValue_ = 0;
  simulation_ = nullptr;
}

void CPhysicsCharacter::OnSimulationDestroyed() {
  // The simulation has unlinked this member and its pre-step node already.
  if (kit_->inWorld) simulation_->RemovePhantom(kit_->ghost);
  kit_->inWorld = false;
  simulation_ = nullptr;
}

CCharacterProxy* CPhysicsCharacter::Proxy() {
  return kit_ != nullptr && simulation_ != nullptr ? kit_->proxy.get() : nullptr;
}

void CPhysicsCharacter::SetPosition(const Vec3& position) {
  CCharacterProxy* proxy = Proxy();
  if (proxy == nullptr || !IsFinite(position)) return;
  const btVector3 target = ToKitUnits(position);
  const btVector3 difference = (target - proxy->Position()).absolute();
  if (difference.x() > kMoveThreshold || difference.y() > kMoveThreshold || difference.z() > kMoveThreshold)
    proxy->SetPosition(target);
}

void CPhysicsCharacter::Teleport(const Vec3& position) { SetPosition(position); }

void CPhysicsCharacter::SetLinearVelocity(const Vec3& velocity) {
  CCharacterProxy* proxy = Proxy();
  if (proxy != nullptr && IsFinite(velocity)) proxy->SetVelocity(ToKitUnits(velocity));
}

void CPhysicsCharacter::GetPosition(Vec3& out) const {
  out = kit_ != nullptr ? FromKitUnits(kit_->proxy->Position()) : Vec3{0, 0, 0};
}

void CPhysicsCharacter::GetLinearVelocity(Vec3& out) const {
  out = kit_ != nullptr ? FromKitUnits(kit_->proxy->Velocity()) : Vec3{0, 0, 0};
}

void CPhysicsCharacter::Update(float seconds) {
  CCharacterProxy* proxy = Proxy();
  // An infinite frame time would carry the position to infinity and the next sweep to NaN.
  if (!(seconds > 0) || !std::isfinite(seconds) || proxy == nullptr) return;
  proxy->RefreshManifold();
  btVector3 surfaceVelocity;
  const CharacterSupport support = proxy->CheckSupport(&surfaceVelocity);
  const CharacterVelocityState next =
      ApplyCharacterSupport({proxy->Velocity(), wasSupported_}, support, surfaceVelocity, proxy->Up(),
                            gravityEnabled_, verticalAcceleration_, seconds);
  wasSupported_ = next.wasSupported;
  proxy->SetVelocity(next.velocity);
  // Bullet is stepped on this thread alone: the world needs no lock around the integration.
  proxy->Integrate(seconds);
}

CharacterSupport CPhysicsCharacter::GetSupport() {
  CCharacterProxy* proxy = Proxy();
  if (proxy == nullptr) return CharacterSupport::kUnsupported;
  proxy->RefreshManifold();
  return proxy->CheckSupport(nullptr);
}

bool CPhysicsCharacter::IsSupported() { return GetSupport() != CharacterSupport::kUnsupported; }

void CPhysicsCharacter::PrintContacts() {
  CCharacterProxy* proxy = Proxy();
  if (proxy == nullptr) return;
  proxy->RefreshManifold();
  for (const CharacterContact& contact : proxy->Manifold()) {
    if (!(contact.distance < 0)) continue;
    GetConsoleRepository().Print(kContactsColour, 0, "position = %f %f %f \nnormal = %f %f %f\ndist = %f\n",
                                 contact.position.x(), contact.position.y(), contact.position.z(),
                                 contact.normal.x(), contact.normal.y(), contact.normal.z(),
                                 contact.distance);
  }
}

bool CPhysicsCharacter::SetShape(IPhysicsShape* face, bool apply) {
  CCharacterProxy* proxy = Proxy();
  auto* shape = static_cast<CPhysicsShape*>(face);
  btConvexShape* newKit = CharacterKitShape(shape);
  if (proxy == nullptr || newKit == nullptr) return false;
  btPairCachingGhostObject& ghost = kit_->ghost;
  btCollisionShape* oldKit = ghost.getCollisionShape();
  if (newKit == oldKit) return true;

  simulation_->SetPhantomShape(ghost, newKit);
  // Test the new shape with its bottom where the old one's was (for shapes centred on their
  // origin): lifted by the difference of their heights when it is the taller one.
  const btVector3& up = proxy->Up();
  const btScalar lift = HeightAlong(*newKit, up) - HeightAlong(*oldKit, up);
  const btTransform placement = ghost.getWorldTransform();
  btDiscreteDynamicsWorld& world = simulation_->GetKitWorld();
  if (lift > 0) {
    ghost.setWorldTransform(btTransform(placement.getBasis(), placement.getOrigin() + up * lift));
    world.updateSingleAabb(&ghost);
  }
  proxy->RefreshManifold(kFitDistance);
  bool fits = true;
  for (const CharacterContact& contact : proxy->Manifold())
    if (contact.distance < kFitDistance) fits = false;
  if (lift > 0) {
    ghost.setWorldTransform(placement);
    world.updateSingleAabb(&ghost);
  }

  if (fits && apply) {
    shape->AddRef();
    shape_->Release();
    shape_ = shape;
    return true;
  }
  simulation_->SetPhantomShape(ghost, oldKit);
  return fits;
}

IPhysicsShape* CPhysicsCharacter::GetShape() {
  if (shape_ != nullptr) shape_->AddRef();
  return shape_;
}

void CPhysicsCharacter::SetLayer(uint32_t layer) {
  if (Proxy() == nullptr) return;
  btPairCachingGhostObject& ghost = kit_->ghost;
  const uint32_t info = GetKitFilterInfo(ghost);
  SetKitFilterInfo(ghost, MakeFilterInfo(FilterInfoFlag(info), layer, FilterInfoGroup(info)));
  simulation_->Refilter(ghost);
}

void CPhysicsCharacter::RemoveFromStepList() {
  if (kit_ == nullptr) return;
  // The step walks its pre-step list holding the next node: a node unlinked under it would turn
  // the walk into a loop on itself. Inside a step the node only goes quiet; it leaves the list
  // with the character.
  kit_->preStep.object = nullptr;
  if (simulation_ == nullptr || !simulation_->IsInStep()) kit_->preStep.Unlink();
}

}  // namespace qv
