/*
 * Implements the state changes of an engine object and its orderly removal from whatever still
 * refers to it. The setters store a value, refresh the box and the quadtree entry where position
 * or extents changed, and report a change mask to the owner through Notify. Without an owner,
 * nothing is reported and no tree is touched. Watching links sit in a ring that FlushListeners
 * breaks with callbacks, while the destructor merely detaches what is left.
 */
#include "engine/world/object/EngineObject.h"

#include <cmath>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

// Keeps the radius above zero: an object with no extents gets 0.1, the same as the field's initial
// value.
constexpr float kBoundingRadiusMargin = 0.1f;

// Either tree bit asks for membership, and the not-in-tree bit overrides both: 0x10 gives true,
// 0x50 gives false.
bool FlagsWantTree(uint32_t flags) {
  return (flags & (kEngineFlagInTree1 | kEngineFlagInTree2)) != 0 && (flags & kEngineFlagNotInTree) == 0;
}

// Valid only for a link that belongs to a CObjectLink. The ring's own anchor is a bare RingLink,
// so callers check IsLinked before converting a neighbour.
CObjectLink* LinkFromRing(RingLink* link) {
  return static_cast<CObjectLink*>(static_cast<ListNode<ObjectLinkTag>*>(link));
}

}  // namespace

CEngineObject::CEngineObject(uint8_t kind) : kind_(kind) {}

// The moved-owners chain is circular through physicsMovedNext; the simulation keeps its tail.
void CEngineObject::LeavePhysicsMovedChain() {
  // Both pointers are needed: the first to walk the circle, the second to correct the simulation's
  // tail.
  if (physicsMovedNext == nullptr || physicsMovedTail == nullptr) return;
  // The chain is singly linked, so the predecessor is found by going all the way round. An object
  // alone in the chain is its own predecessor.
  CEngineObject* before = this;
  while (before->physicsMovedNext != this) before = before->physicsMovedNext;
  if (before == this) {
    *physicsMovedTail = nullptr;
  } else {
    // In a circle A, B, C with tail C, removing C makes B point to A and the tail become B.
    // Removing A leaves the tail alone.
    before->physicsMovedNext = physicsMovedNext;
    if (*physicsMovedTail == this) *physicsMovedTail = before;
  }
  physicsMovedNext = nullptr;
  physicsMovedTail = nullptr;
}

CEngineObject::~CEngineObject() {
  LeavePhysicsMovedChain();
  // Links are flushed by both sides' removal; any that are still here must not keep pointing at
  // an object that is about to be freed.
  while (linkRing_.IsLinked()) {
    CObjectLink* link = LinkFromRing(linkRing_.Next());
    // Detaching takes the link out of the ring, which is what ends this loop.
    link->Detach();
  }
  // The tree is asked to remove the object while it is still linked; the plain unlink further down
  // covers an object whose owner has no tree.
  if (IsInTree()) {
    CQuadTree* tree = owner_ != nullptr ? owner_->GetQuadTree() : nullptr;
    if (tree != nullptr) tree->Remove(this);
  }
  ClearObjectAttachments(this);
  ListNode<NameTableTag>::Unlink();
  ListNode<QuadTreeTag>::Unlink();
  if (renderObject != nullptr) {
    renderObject->Release();
    renderObject = nullptr;
  }
  ListNode<WorldListTag>::Unlink();
  timer.Assign(nullptr);
}

// Flags and placement are stored directly, so this neither reports a change nor inserts the object
// into the tree, and it leaves the bounds as they were.
void CEngineObject::Init(ISideServices* owner, const ObjectCreateParams& params) {
  owner_ = owner;
  engineFlags_ = params.engineFlags;
  placement_.Set(params.position, params.rotation, params.scale);
  resourceStringOffset = params.resourceStringOffset;
}

void CEngineObject::SetBounds(const Vec3& min, const Vec3& max) {
  bounds_.min = min;
  bounds_.max = max;
}

// The bytes are stored blue first, so red 0x11, green 0x22, blue 0x33 and alpha 0xFF read back as
// 0xFF112233.
uint32_t CEngineObject::GetColor32() const {
  return static_cast<uint32_t>(colour_[0]) | static_cast<uint32_t>(colour_[1]) << 8 |
         static_cast<uint32_t>(colour_[2]) << 16 | static_cast<uint32_t>(colour_[3]) << 24;
}

void CEngineObject::SetColorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  colour_[0] = b;
  colour_[1] = g;
  colour_[2] = r;
  colour_[3] = a;
}

void CEngineObject::SetColorRGB(uint8_t r, uint8_t g, uint8_t b) {
  colour_[0] = b;
  colour_[1] = g;
  colour_[2] = r;
}

void CEngineObject::SetColor32(uint32_t argb) {
  if (argb != GetColor32()) Notify(kChangeAppearance);
  colour_[0] = static_cast<uint8_t>(argb);
  colour_[1] = static_cast<uint8_t>(argb >> 8);
  colour_[2] = static_cast<uint8_t>(argb >> 16);
  colour_[3] = static_cast<uint8_t>(argb >> 24);
}

void CEngineObject::SetColorR(uint8_t r) { colour_[2] = r; }
void CEngineObject::SetColorG(uint8_t g) { colour_[1] = g; }
void CEngineObject::SetColorB(uint8_t b) { colour_[0] = b; }

// Reports only a real change of alpha; setting the same value again costs no notification.
void CEngineObject::SetColorA(uint8_t a) {
  if (a != colour_[3]) {
    colour_[3] = a;
    Notify(kChangeAppearance);
  }
}

void CEngineObject::SetPosition(const Vec3& position) {
  placement_.position = position;
  // The box must follow the position before the tree entry is renewed, so that the tree is given
  // an object whose position and bounds agree.
  RecomputeBounds();
  ReinsertIntoTree();
  Notify(kChangePosition);
}

// The box is built from position and half extents alone, so a rotation needs no new bounds or tree
// entry.
void CEngineObject::SetRotation(const Quaternion& rotation) {
  placement_.rotation = rotation;
  Notify(kChangeRotation);
}

void CEngineObject::SetRotationSilent(const Quaternion& rotation) { placement_.rotation = rotation; }

void CEngineObject::SetScale(float scale) {
  placement_.scale = scale;
  Notify(kChangeScale);
}

void CEngineObject::SetRigidTransform(const RigidTransform& transform) {
  placement_.position = transform.position;
  placement_.rotation = transform.rotation;
  RecomputeBounds();
  ReinsertIntoTree();
  // Both changes go out as one mask, 0x6, in a single report. Scale is left as it was.
  Notify(kChangePosition | kChangeRotation);
}

void CEngineObject::SetFlags(uint32_t engineFlags) {
  const uint32_t old = engineFlags_;
  const bool wasInTree = FlagsWantTree(old);
  engineFlags_ = engineFlags;
  // Only bits within 0x3FFF are reported, so a change of 0x4000 alone passes without a
  // notification.
  if (((old ^ engineFlags) & kReplicatedEngineFlags) != 0) Notify(kChangeFlags);
  const bool wantsTree = FlagsWantTree(engineFlags);
  // Membership is touched only when the answer flips. Going from 0x10 to 0x20 leaves the tree
  // alone, while 0x10 to 0x50 removes the object.
  if (wantsTree != wasInTree) {
    CQuadTree* tree = owner_ != nullptr ? owner_->GetQuadTree() : nullptr;
    if (tree != nullptr) {
      if (wantsTree) {
        tree->Insert(this);
      } else if (IsInTree()) {
        tree->Remove(this);
      }
    }
  }
  if (((old ^ engineFlags) & kEngineFlagRenderMode) != 0 && owner_ != nullptr)
    owner_->OnRenderVariantChanged(this);
}

void CEngineObject::OnPhysicsMoved() {
  if (gameInstance != nullptr) gameInstance->OnPhysicsMoved();
}

void CEngineObject::ApplyExtents(const Vec3& halfExtents) {
  halfExtents_ = halfExtents;
  RecomputeBounds();
  // The radius is the length of the half diagonal plus the margin: half extents 3, 4, 0 give about
  // 5.1.
  boundingRadius_ = std::sqrt(halfExtents.LengthSquared()) + kBoundingRadiusMargin;
}

// Unlike ApplyExtents, this also renews the tree entry and reports the change.
void CEngineObject::SetExtents(const Vec3& halfExtents) {
  ApplyExtents(halfExtents);
  ReinsertIntoTree();
  Notify(kChangeExtents);
}

void CEngineObject::SetUserFlags(uint32_t userFlags) {
  if (userFlags == userFlags_) return;
  userFlags_ = userFlags;
  Notify(kChangeFlags);
}

void CEngineObject::SetUserFlag(uint32_t userValue) {
  if (userValue == userValue_) return;
  Notify(kChangeUserValue);
  userValue_ = userValue;
}

void CEngineObject::FlushListeners() {
  // A handler may link new watchers (or delete its link), so the ring is read afresh each turn and
  // the link is not touched after its handler ran.
  while (linkRing_.IsLinked()) {
    // AddLink inserts just before the anchor, so the link before it is the newest.
    CObjectLink* link = LinkFromRing(linkRing_.Prev());
    link->ListNode<ObjectLinkTag>::Unlink();
    // Read before the target is cleared, because the handler is told which object it lost.
    CEngineObject* formerTarget = link->GetTarget();
    link->SetTarget(nullptr);
    IObjectLinkHandler* handler = link->GetHandler();
    link->OnBroken();
    if (handler != nullptr) handler->OnLinkBroken(link, formerTarget);
  }
}

void CEngineObject::AddLink(CObjectLink* link) {
  if (link != nullptr) link->ListNode<ObjectLinkTag>::LinkBefore(linkRing_);
}

bool CEngineObject::WantsTree() const { return FlagsWantTree(engineFlags_); }

// The physics flag must match the side that made the object: state 0x400 with flag 0x800 is
// driven, but with only flag 0x1000 it is not. A static object never is.
bool CEngineObject::IsPhysicsDriven() const {
  if ((state_ & kObjectStateStatic) != 0) return false;
  const bool server =
      (engineFlags_ & kEngineFlagServerPhysics) != 0 && (state_ & kObjectStateServerMade) != 0;
  const bool client =
      (engineFlags_ & kEngineFlagClientPhysics) != 0 && (state_ & kObjectStateClientMade) != 0;
  return server || client;
}

void CEngineObject::Notify(uint32_t changeFlags) {
  if (owner_ != nullptr) owner_->NotifyObjectChanged(this, changeFlags);
}

void CEngineObject::RecomputeBounds() {
  const Vec3& p = placement_.position;
  // Goes through the virtual SetBounds, so a derived class that overrides it sees this update as
  // well.
  SetBounds(p - halfExtents_, p + halfExtents_);
}

// Renews an existing entry only, so moving an object never puts it into a tree it was not in.
void CEngineObject::ReinsertIntoTree() {
  if (!IsInTree() || owner_ == nullptr) return;
  if (CQuadTree* tree = owner_->GetQuadTree()) tree->Insert(this);
}

}  // namespace qv
