/*
 * Turns the contact points Bullet has found for a step into game callbacks before the solver reads
 * them. A hook, made on a simulation's first use, walks the manifolds, marks each new point and
 * gathers the world's listener plus those a process-wide table lists for the two bodies. Each
 * listener works out the point's motion and calls its callback; a disable request travels back as
 * a mark on the point. The table is keyed by body address and owns no references, so listeners
 * take themselves out when they die.
 */
#include "engine/physics/contact/ContactListener.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/physics/contact/ContactMotion.h"
#include "engine/physics/system/PhysicsUnits.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv {

namespace {

// The body listeners of every kit body, in attach order. Both sides' worlds step on the same
// thread, so one table serves the process.
std::unordered_map<const btCollisionObject*, std::vector<CPhysicsContactListener*>>& BodyListeners() {
  // Never freed, so a listener destroyed during static destruction can still take itself out.
  static auto* table = new std::unordered_map<const btCollisionObject*, std::vector<CPhysicsContactListener*>>();
  return *table;
}

btVector3 VelocityAt(const btCollisionObject& object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(&object);
  if (body == nullptr) return btVector3(0, 0, 0);
  // Bullet wants the offset from the centre of mass and adds the spin: with no linear velocity and
  // a spin of (0, 0, 2), an offset of (1, 0, 0) gives (0, 2, 0).
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

btVector3 LinearVelocity(const btCollisionObject& object) {
  const btRigidBody* body = btRigidBody::upcast(&object);
  return body != nullptr ? body->getLinearVelocity() : btVector3(0, 0, 0);
}

// Holds a reference to a member for the length of one report.
class MemberRef {
 public:
  explicit MemberRef(const btCollisionObject& object) : member_(CPhysicsMember::FromKitObject(object)) {
    if (member_ != nullptr) member_->AddRef();
  }
  ~MemberRef() {
    if (member_ != nullptr) member_->Release();
  }
  MemberRef(const MemberRef&) = delete;
  MemberRef& operator=(const MemberRef&) = delete;
  // The address of the held pointer: not null itself, though the pointer it leads to is null for
  // an object without a member. Valid only while this object lives.
  CPhysicsMember* const* Get() const { return &member_; }

 private:
  CPhysicsMember* member_;
};

// The world's listener and the report loop over each group of manifolds Bullet is about to solve.
class CWorldContactHook final : public IKitContactHook {
 public:
  CWorldContactHook() : worldListener_(new CPhysicsContactListener) {}
  ~CWorldContactHook() { worldListener_->Release(); }

  CPhysicsContactListener& WorldListener() { return *worldListener_; }
  bool worldCallbackSet = false;

  void OnContactManifolds(btPersistentManifold* const* manifolds, int count) override {
    for (int m = 0; m < count; ++m) {
      btPersistentManifold& manifold = *manifolds[m];
      // Phantoms and other objects without a contact response make no contact points.
      if (!manifold.getBody0()->hasContactResponse() || !manifold.getBody1()->hasContactResponse()) continue;
      for (int p = 0; p < manifold.getNumContacts(); ++p) {
        btManifoldPoint& point = manifold.getContactPoint(p);
        if ((ContactPointMarks(point) & kContactPointReported) != 0) continue;
        // Marked before the report and even when nobody listens, so a callback set later does not
        // hear points this loop has already seen.
        AddContactPointMarks(point, kContactPointReported);
        Report(manifold, point);
      }
    }
  }

 private:
  void Report(const btPersistentManifold& manifold, btManifoldPoint& point) {
    const btCollisionObject& a = *manifold.getBody0();
    const btCollisionObject& b = *manifold.getBody1();
    listeners_.clear();
    if (worldCallbackSet) listeners_.push_back(worldListener_);
    auto& table = BodyListeners();
    for (const btCollisionObject* body : {&a, &b}) {
      auto found = table.find(body);
      if (found != table.end()) listeners_.insert(listeners_.end(), found->second.begin(), found->second.end());
    }
    if (listeners_.empty()) return;

    // A callback may release any of these (or the bodies): each is held until all have run.
    std::vector<CPhysicsContactListener*> held;
    // With the list in a local, a callback cannot change what is being walked: a listener attached
    // during the report does not hear this point.
    held.swap(listeners_);
    for (CPhysicsContactListener* listener : held) listener->AddRef();
    {
      MemberRef refA(a), refB(b);
      // Shared by all listeners and only ever raised, so one request stands whatever the others
      // answer.
      uint8_t disable = 0;
      for (CPhysicsContactListener* listener : held) listener->ReportPoint(refA.Get(), refB.Get(), point, a, b, disable);
      if (disable != 0) AddContactPointMarks(point, kContactPointDisabled);
    }
    for (CPhysicsContactListener* listener : held) listener->Release();
    held.clear();
    if (listeners_.empty()) listeners_.swap(held);  // keep the storage
  }

  CPhysicsContactListener* worldListener_;
  std::vector<CPhysicsContactListener*> listeners_;
};

void DestroyHook(IKitContactHook* hook) { delete static_cast<CWorldContactHook*>(hook); }

CWorldContactHook& HookOf(CPhysicsSimulation& simulation) {
  // The cast below holds only while CWorldContactHook is the one kind of hook set on a simulation.
  if (simulation.GetContactHook() == nullptr)
    simulation.SetContactHook({new CWorldContactHook, &DestroyHook});
  return *static_cast<CWorldContactHook*>(simulation.GetContactHook());
}

}  // namespace

// Without this the table would keep a pointer to a freed listener.
CPhysicsContactListener::~CPhysicsContactListener() { Attach(nullptr); }

uint32_t CPhysicsContactListener::Release() {
  if (--refCount_ != 0) return refCount_;
  delete this;
  return 0;
}

void CPhysicsContactListener::SetCallback(PhysicsContactCallback callback, uint32_t userValue) {
  callback_ = callback;
  userValue_ = userValue;
}

// Attaching again to the same body moves the listener to the end of that body's list. Emptied
// lists are erased, so the table keeps no entry for a body whose last listener has gone.
void CPhysicsContactListener::Attach(const btCollisionObject* entity) {
  auto& table = BodyListeners();
  if (entity_ != nullptr) {
    auto found = table.find(entity_);
    if (found != table.end()) {
      std::erase(found->second, this);
      if (found->second.empty()) table.erase(found);
    }
  }
  entity_ = entity;
  if (entity != nullptr) table[entity].push_back(this);
}

void CPhysicsContactListener::ReportPoint(CPhysicsMember* const* a, CPhysicsMember* const* b,
                                          const btManifoldPoint& point, const btCollisionObject& bodyA,
                                          const btCollisionObject& bodyB, uint8_t& disable) const {
  if (callback_ == nullptr) return;
  const btVector3& position = point.getPositionWorldOnB();
  const btVector3& normal = point.m_normalWorldOnB;
  ContactMotionInput in;
  in.velocityA = VelocityAt(bodyA, position);
  in.velocityB = VelocityAt(bodyB, position);
  in.linearVelocityA = LinearVelocity(bodyA);
  in.linearVelocityB = LinearVelocity(bodyB);
  in.normal = normal;
  // Bullet's normal points from B to A: a positive speed parts the bodies.
  in.separatingVelocity = (in.velocityA - in.velocityB).dot(normal);
  const ContactMotion motion = ComputeContactMotion(in);
  const Vec3 enginePoint = FromKitUnits(position);
  const Vec3 engineNormal = FromKitVector(normal);
  // Starts at 0 for each listener, so none sees another's request; any nonzero answer counts as 1.
  uint8_t mine = 0;
  callback_(a, b, &enginePoint, &engineNormal, motion.speed, motion.rolling ? 1 : 0, motion.sliding ? 1 : 0, &mine,
            userValue_);
  if (mine != 0) disable = 1;
}

CPhysicsContactListener* CreateBodyContactListener(CPhysicsSimulation& simulation, const btCollisionObject& body,
                                                   PhysicsContactCallback callback, uint32_t userValue) {
  if (callback == nullptr) return nullptr;
  // Called for its effect: without a hook on the simulation nothing would look this listener up.
  // The listener's single reference goes to the caller.
  HookOf(simulation);
  auto* listener = new CPhysicsContactListener;
  listener->SetCallback(callback, userValue);
  listener->Attach(&body);
  return listener;
}

void SetWorldContactCallback(CPhysicsSimulation& simulation, PhysicsContactCallback callback, uint32_t userValue) {
  CWorldContactHook& hook = HookOf(simulation);
  // The flag keeps the world's listener out of the list, so with no body listeners either, a
  // report ends early.
  hook.worldCallbackSet = callback != nullptr;
  hook.WorldListener().SetCallback(callback, userValue);
}

void NotifyKitEntityDeleted(const btCollisionObject& entity) {
  auto& table = BodyListeners();
  auto found = table.find(&entity);
  if (found == table.end()) return;
  // Moved out first because erasing the entry destroys its vector. Without the erase, a later body
  // at the same address would inherit these listeners. They live on, detached, with their
  // callbacks.
  std::vector<CPhysicsContactListener*> listeners = std::move(found->second);
  table.erase(found);
  for (CPhysicsContactListener* listener : listeners) listener->OnEntityDeleted();
}

}  // namespace qv
