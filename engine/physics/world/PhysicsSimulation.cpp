#include "engine/physics/world/PhysicsSimulation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/console/ConsoleVars.h"
#include "engine/physics/world/KitCollisionDispatcher.h"
#include "engine/physics/world/MeshEdgeContacts.h"
#include "engine/physics/world/SubstepCount.h"
#include "engine/world/object/EngineObject.h"

namespace qv {

namespace {

constexpr size_t kDeferredReserve = 128;
constexpr size_t kDeferredGrowth = 64;

CPhysicsMember* MemberOfLink(RingLink* link) {
  return static_cast<CPhysicsMember*>(static_cast<ListNode<PhysicsMemberTag>*>(link));
}

// Leaves every node of a ring without running it.
void UnlinkAll(RingLink& head) {
  while (head.IsLinked()) head.Next()->Unlink();
}

}  // namespace

CPhysicsSimulation::CPhysicsSimulation() {
  PhysicsPauseVar();
  PhysicsVisualDebuggerVar();
  InstallMeshEdgeContacts();
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<CKitCollisionDispatcher>(configuration_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<CKitContactSolver>();
  world_ = std::make_unique<CKitDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                               configuration_.get());
  world_->getSolverInfo().m_numIterations = kSolverIterations;
  world_->setGravity(btVector3(0.0f, -9.8f, 0.0f));
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(&overlapFilter_);
  // The broad phase checks every pair for its end at each step (by default a tenth of them), so a
  // phantom hears that an object left at the step the boxes parted.
  broadphase_->m_cupdates = 100;
  ghostPairs_ = std::make_unique<btGhostPairCallback>();
  broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairs_.get());
  deferred_.reserve(kDeferredReserve);
}

CPhysicsSimulation::~CPhysicsSimulation() {
  UnlinkAll(preStep_);
  UnlinkAll(postStep_[0]);
  UnlinkAll(postStep_[1]);
  SetWorldBody(nullptr);
  // Members still held elsewhere leave the kit world now and forget this simulation, so their
  // later releases never reach the freed world.
  while (members_.IsLinked()) {
    RingLink* link = members_.Next();
    link->Unlink();
    MemberOfLink(link)->OnSimulationDestroyed();
  }
  ReleaseDeferred();
  solver_->SetHook(nullptr, nullptr);
  contactHook_.reset();
  // Anything a member did not take out (none should remain) leaves before the world goes.
  for (int i = world_->getNumConstraints() - 1; i >= 0; --i) world_->removeConstraint(world_->getConstraint(i));
  btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  for (int i = objects.size() - 1; i >= 0; --i) world_->removeCollisionObject(objects[i]);
  world_.reset();
}

Vec3 CPhysicsSimulation::GetGravity() const { return FromKitUnits(world_->getGravity()); }

void CPhysicsSimulation::QueuePostStep(PhysicsPostStepNode& node) {
  if (!node.IsLinked()) node.LinkBefore(postStep_[postStepIndex_]);
}

void CPhysicsSimulation::AddPreStep(PhysicsPreStepNode& node) { node.LinkBefore(preStep_); }

void CPhysicsSimulation::AddEntity(btRigidBody& body) {
  // The group and mask are unused: the overlap filter decides from the filter info alone.
  world_->addRigidBody(&body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
  body.activate(true);
  if (CPhysicsMember* member = CPhysicsMember::FromKitObject(body))
    member->lastReportedTransform = body.getWorldTransform();
}

void CPhysicsSimulation::RemoveEntity(btRigidBody& body) { world_->removeRigidBody(&body); }

void CPhysicsSimulation::AddPhantom(btCollisionObject& phantom) {
  world_->addCollisionObject(&phantom, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
}

void CPhysicsSimulation::RemovePhantom(btCollisionObject& phantom) { world_->removeCollisionObject(&phantom); }

void CPhysicsSimulation::SetPhantomShape(btCollisionObject& phantom, btCollisionShape* shape) {
  RemovePhantom(phantom);
  phantom.setCollisionShape(shape);
  AddPhantom(phantom);
}

void CPhysicsSimulation::AddAction(btActionInterface& action) { world_->addAction(&action); }

void CPhysicsSimulation::RemoveAction(btActionInterface& action) { world_->removeAction(&action); }

void CPhysicsSimulation::Refilter(btCollisionObject& object) {
  if (object.getBroadphaseHandle() != nullptr) {
    // A new proxy drops the object's pairs and meets the broad phase again under the new info.
    world_->refreshBroadphaseProxy(&object);
  }
  object.activate(true);
}

void CPhysicsSimulation::SetContactHook(std::unique_ptr<IKitContactHook, void (*)(IKitContactHook*)> hook) {
  solver_->SetHook(hook.get(), dispatcher_.get());
  contactHook_ = std::move(hook);
}

void CPhysicsSimulation::RegisterMember(CPhysicsMember& member) { member.LinkBefore(members_); }

void CPhysicsSimulation::UnregisterMember(CPhysicsMember& member) { member.Unlink(); }

void CPhysicsSimulation::DeferRelease(CPhysicsMember& member) {
  if (deferred_.size() == deferred_.capacity()) deferred_.reserve(deferred_.capacity() + kDeferredGrowth);
  member.AddRef();
  deferred_.push_back(&member);
}

void CPhysicsSimulation::SetWorldBody(CPhysicsMember* body) {
  if (body != nullptr) body->AddRef();
  CPhysicsMember* old = std::exchange(worldBody_, body);
  if (old != nullptr) old->Release();
}

void CPhysicsSimulation::Step(float t, float s, int32_t m) {
  // A non-finite frame time would poison every body of the world; it steps nothing, like a tiny one.
  // A step asked for from inside a step (a callback's) would end the outer one's step state while
  // it is still solving; it steps nothing.
  if (inStep_ || PhysicsPauseVar().Get() || !std::isfinite(t) || t < kMinFrameSeconds) return;
  t = std::min(t, kMaxFrameSeconds);
  inStep_ = true;

  for (RingLink* link = preStep_.Next(); link != &preStep_;) {
    RingLink* next = link->Next();
    PhysicsPreStepNode* node = static_cast<PhysicsPreStepNode*>(link);
    if (node->object != nullptr) node->object->PhysicsPreStep(t);
    link = next;
  }

  const int32_t n = SubstepCount(t, s, m);
  const float substep = t / static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    BeforeSubstep(substep);
    world_->stepSimulation(substep, 0);
    AfterSubstep();
  }

  RunPostStep();
  RunMovedOwners();

  inStep_ = false;
  ReleaseDeferred();
}

void CPhysicsSimulation::BeforeSubstep(float substep) {
  btAlignedObjectArray<btRigidBody*>& bodies = world_->getNonStaticRigidBodies();
  for (int i = 0; i < bodies.size(); ++i) {
    btRigidBody* body = bodies[i];
    if (!body->isKinematicObject()) continue;
    if (CPhysicsMember* member = CPhysicsMember::FromKitObject(*body)) member->AdvanceKeyframe(substep);
  }
}

void CPhysicsSimulation::AfterSubstep() {
  btAlignedObjectArray<btRigidBody*>& bodies = world_->getNonStaticRigidBodies();
  for (int i = 0; i < bodies.size(); ++i) {
    btRigidBody* body = bodies[i];
    if (!body->isActive()) continue;
    CPhysicsMember* member = CPhysicsMember::FromKitObject(*body);
    if (member == nullptr) continue;
    if (body->isKinematicObject()) {
      const btTransform& now = body->getWorldTransform();
      if (!(now.getOrigin() == member->lastReportedTransform.getOrigin()) ||
          !(now.getBasis() == member->lastReportedTransform.getBasis())) {
        member->lastReportedTransform = now;
        member->ReportStepMove();
      }
    } else {
      member->ReportStepMove();
    }
    if (member->IsKeyframed()) {
      if (member->HasPendingKeyframeTarget() && member->IsAtKeyframeTarget()) member->StopKeyframe();
    } else if (CEngineObject* owner = member->GetOwner()) {
      ChainMovedOwner(*owner);
    }
  }
}

void CPhysicsSimulation::ChainMovedOwner(CEngineObject& owner) {
  if (owner.physicsMovedNext != nullptr) return;
  if (movedTail_ == nullptr) {
    owner.physicsMovedNext = &owner;
  } else {
    owner.physicsMovedNext = movedTail_->physicsMovedNext;
    movedTail_->physicsMovedNext = &owner;
  }
  movedTail_ = &owner;
  owner.physicsMovedTail = &movedTail_;
}

void CPhysicsSimulation::RunPostStep() {
  RingLink& processed = postStep_[postStepIndex_];
  postStepIndex_ ^= 1;
  while (processed.IsLinked()) {
    PhysicsPostStepNode* node = static_cast<PhysicsPostStepNode*>(processed.Next());
    node->Unlink();
    if (node->object != nullptr) node->object->PhysicsPostStep();
  }
}

void CPhysicsSimulation::RunMovedOwners() {
  while (movedTail_ != nullptr) {
    CEngineObject* head = movedTail_->physicsMovedNext;
    // Take the head off the chain before its call, so an owner chained again (or destroyed) from
    // inside the call never leaves the chain pointing at it.
    if (head == movedTail_) {
      movedTail_ = nullptr;
    } else {
      movedTail_->physicsMovedNext = head->physicsMovedNext;
    }
    head->physicsMovedNext = nullptr;
    head->physicsMovedTail = nullptr;
    head->OnPhysicsMoved();
  }
}

void CPhysicsSimulation::ReleaseDeferred() {
  std::vector<CPhysicsMember*> releasing;
  releasing.swap(deferred_);
  for (CPhysicsMember* member : releasing) member->Release();
  releasing.clear();
  if (deferred_.empty()) deferred_.swap(releasing);  // keep the reserved storage
}

}  // namespace qv
