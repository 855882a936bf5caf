#include "engine/physics/contact/Phantom.h"

#include <utility>

#include "engine/physics/world/CollisionFilterInfo.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

CPhysicsPhantom::CPhysicsPhantom(CPhysicsSimulation& simulation, uint32_t filterInfo)
    : simulation_(&simulation), filterInfo_(filterInfo) {
  postStepNode_.object = this;
  simulation.RegisterMember(*this);
}

CPhysicsPhantom::~CPhysicsPhantom() {
  // Derived kinds leave the world in their destructors, while their kit objects still exist.
  DropEvents();
  postStepNode_.Unlink();
  if (simulation_ != nullptr) simulation_->UnregisterMember(*this);
}

void CPhysicsPhantom::SetUpKitObject() {
  btCollisionObject& object = KitObject();
  object.setUserPointer(static_cast<CPhysicsMember*>(this));
  object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  SetKitFilterInfo(object, filterInfo_);
}

uint32_t CPhysicsPhantom::Release() {
  if (--refCount_ != 0) return refCount_;
  if (simulation_ != nullptr && simulation_->IsInStep()) {
    simulation_->DeferRelease(*this);
    return 0;
  }
  delete this;
  return 0;
}

void CPhysicsPhantom::SetEntityEnteredCallback(PhantomCallback callback, uint32_t userValue) {
  entityEntered_ = callback;
  userValue_ = userValue;
}
void CPhysicsPhantom::SetEntityLeftCallback(PhantomCallback callback, uint32_t userValue) {
  entityLeft_ = callback;
  userValue_ = userValue;
}
void CPhysicsPhantom::SetPhantomEnteredCallback(PhantomCallback callback, uint32_t userValue) {
  phantomEntered_ = callback;
  userValue_ = userValue;
}
void CPhysicsPhantom::SetPhantomLeftCallback(PhantomCallback callback, uint32_t userValue) {
  phantomLeft_ = callback;
  userValue_ = userValue;
}

void CPhysicsPhantom::SetInWorld(bool inWorld) {
  if (simulation_ == nullptr || inWorld == inWorld_) return;
  inWorld_ = inWorld;
  if (inWorld) {
    simulation_->AddPhantom(KitObject());
  } else {
    simulation_->RemovePhantom(KitObject());
    OnLeftWorld();
  }
}

void CPhysicsPhantom::OnSimulationDestroyed() {
  if (inWorld_) simulation_->RemovePhantom(KitObject());
  inWorld_ = false;
  OnLeftWorld();
  DropEvents();
  postStepNode_.Unlink();
  simulation_ = nullptr;
}

PhantomCallback CPhysicsPhantom::CallbackFor(const btCollisionObject& other, bool entered) const {
  const bool phantom = btGhostObject::upcast(&other) != nullptr;
  if (phantom) return entered ? phantomEntered_ : phantomLeft_;
  return entered ? entityEntered_ : entityLeft_;
}

void CPhysicsPhantom::QueueEvent(const btCollisionObject& other, bool entered) {
  if (simulation_ == nullptr) return;
  PhantomCallback callback = CallbackFor(other, entered);
  CPhysicsMember* object = CPhysicsMember::FromKitObject(other);
  // Silenced or unknown events are still queued and freed with the step, like the rest.
  if (callback == nullptr || userValue_ == 0) object = nullptr;
  // A member leaves the world from its destructor, after its count reached 0: a reference taken
  // now brings the count back to 1 only for such a dying object, which is then not reported.
  if (object != nullptr && object->AddRef() == 1) object = nullptr;
  events_.push_back({callback, object, userValue_});
  simulation_->QueuePostStep(postStepNode_);
}

void CPhysicsPhantom::CallNow(const btCollisionObject& other, bool entered) {
  PhantomCallback callback = CallbackFor(other, entered);
  CPhysicsMember* object = CPhysicsMember::FromKitObject(other);
  if (callback == nullptr || userValue_ == 0 || object == nullptr) return;
  object->AddRef();
  callback(object, userValue_);
  object->Release();
}

void CPhysicsPhantom::PhysicsPostStep() {
  // A callback may release this phantom, or cause new events (delivered after the next step).
  AddRef();
  std::vector<Event> delivering;
  delivering.swap(events_);
  for (const Event& event : delivering) {
    if (event.object == nullptr) continue;
    event.callback(event.object, event.userValue);
    event.object->Release();
  }
  Release();
}

void CPhysicsPhantom::DropEvents() {
  std::vector<Event> dropping;
  dropping.swap(events_);
  for (const Event& event : dropping)
    if (event.object != nullptr) event.object->Release();
}

}  // namespace qv
