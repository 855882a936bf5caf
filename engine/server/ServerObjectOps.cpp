/*
 * Carries out the server's object operations: creation and removal, moves, the velocity step,
 * change reports and attachments. Creation ties together the game instance, the engine object, its
 * replication node and its slot in objectsByIndex_; removal undoes those ties before the object is
 * freed. Attachments name objects by index, so they are resolved through that table each time.
 * Moves of a parent reach its children through BeginMove, and changes go through OnObjectChanged,
 * which marks the state handle dirty for clients.
 */
#include <algorithm>
#include <cmath>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ObjectTypeHooks.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/ServerSideServices.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/ObjectListener.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

float LengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Children placed by one move follow at most this many levels down (bounds the recursion).
constexpr uint32_t kMaxAttachmentDepth = 16;
// MaskServerChangeFlags neither removes this bit nor derives others from it, so 0x100 reaches
// replication unchanged.
constexpr uint32_t kChangeAttachments = 0x100;
constexpr uint32_t kChangeDetached = kChangePosition | kChangeRotation;
// The child id of a record whose child was removed: no object has it.
constexpr uint16_t kNoAttachedObject = 0xFFFF;

// A placement an attachment may give its child: inside the world box (which a NaN position never
// is), a finite rotation and a finite scale. Finite parts can compose into an infinite placement
// (a huge parent scale times an offset); such a child stays where it is.
bool IsPlaceable(const ScaledTransform& placement) {
  const Quaternion& r = placement.rotation;
  return !IsOutsideWorldBounds(placement.position) && std::isfinite(r.x) && std::isfinite(r.y) &&
         std::isfinite(r.z) && std::isfinite(r.w) && std::isfinite(placement.scale);
}

// The server's attachment view for the shared transform helper.
class ServerAttachmentResolver final : public IAttachmentObjectResolver {
 public:
  explicit ServerAttachmentResolver(const CZTServer& server) : server_(server) {}
  int32_t GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                               CEngineObject** child) override {
    return server_.GetAttachmentObjects(attachment, parent, child);
  }

 private:
  const CZTServer& server_;
};

}  // namespace

// Takes over the instance: every failure path destroys it through the side services, so a caller
// must not use or destroy it after a false result. On success the object points to the instance
// and, if there is one, the instance points back.
bool CZTServer::CreateObject(IGameInstance* instance, GameObjectClass* objectClass,
                             const ObjectCreateParams& params, uint32_t flags, CEngineObject** out) {
  ISideServices& services = GetServerSideServices();
  ObjectCreateParams record = params;
  // The default goes into the local copy, so the caller's record keeps its null world.
  if (record.world == nullptr) record.world = mainWorld_;
  CEngineObject* object = nullptr;
  if (loaded_ && record.world != nullptr)
    object = objectMgr_->CreateObject(&services, record, record.kind, true);
  if (object == nullptr) {
    services.DestroyInstance(instance, objectClass);
    return false;
  }

  object->gameInstance = instance;
  object->objectClass = objectClass;
  object->AddState(kObjectStateServerMade);
  auto* base = static_cast<GameInstanceBase*>(instance);
  if (base != nullptr) {
    base->object = object;
    // Linked before the object goes live, so that the failure path below can drop the link again
    // with FlushListeners.
    if (base->listener != nullptr) {
      auto* listener = static_cast<ObjectListener*>(base->listener);
      object->AddLink(listener);
      listener->SetTarget(object);
    }
  }
  object->resourceKeyIndex = record.world->FindResourceKeyIndex(record.resourceKey);
  object->SetUserFlag(record.value);
  uint32_t index = 0;
  const bool noded = runtime_->AttachNode(object, record.replicationFlags);
  const int32_t hookResult = noded ? RunServerInitHook(object, record) : kServerNullObject;
  // The index is asked for only once the hook has succeeded, so a failed hook leaves no index to
  // give back.
  if (hookResult != 0 || !runtime_->AllocObjectIndex(&index)) {
    // The term hook runs only to undo an init hook that succeeded, which here means that the index
    // allocation failed.
    if (noded && hookResult == 0) RunServerTermHook(object);
    // Both pointers are cut before the instance is destroyed and the object freed, so neither side
    // is left pointing at the other while the rest is undone.
    object->gameInstance = nullptr;
    if (base != nullptr) base->object = nullptr;
    object->FlushListeners();
    services.DestroyInstance(instance, objectClass);
    runtime_->FreeNode(object);
    objectMgr_->FreeObject(object);
    return false;
  }
  // The table grows to just hold the new index: index 10 with 8 slots resizes it to 11, the slots
  // between staying null.
  if (objectsByIndex_.size() <= index) objectsByIndex_.resize(index + 1u, nullptr);
  objectsByIndex_[index] = object;
  // Capacity grows in whole steps until it exceeds the index, and the per-client entries are
  // enlarged once after that.
  if (index >= clientCapacity_) {
    while (index >= clientCapacity_) clientCapacity_ += kServerClientCapacityStep;
    runtime_->GrowClientEntries();
  }

  object->AddState(kObjectStateLive);
  // The slot and the id must agree from here on, because FindObjectByIndex, IsServerObject and the
  // attachment records depend on it.
  object->objectId = static_cast<uint16_t>(index);
  ++liveObjects_;
  // The instance is told after the slot and id are set, so OnCreated can already look its object
  // up by index.
  if (instance != nullptr) instance->OnCreated(flags);
  if (object->GetKind() == kObjectKindWorldModel) static_cast<CWorldModel*>(object)->ActivateBody();
  // The object's own position, snapped and reported, puts it in the tree and in replication.
  qv::MoveObject({this, object}, object->GetPosition(), kMoveNotify | kMoveSnap);
  if (out != nullptr) *out = object;
  return true;
}

// Builds the instance from the class first and lets it read the create record, which it may
// change, before the object is made from that record. The result is null when nothing is loaded,
// no class is given or a step fails.
CEngineObject* CZTServer::CreateGameObject(ObjectCreateParams* params) {
  if (!loaded_ || params == nullptr || params->objectClass == nullptr) return nullptr;
  GameObjectClass* objectClass = params->objectClass;
  ISideServices& services = GetServerSideServices();
  IGameInstance* instance = services.CreateInstance(objectClass);
  if (instance == nullptr) return nullptr;
  params->createdByEngine = true;
  if (!instance->ReadCreateRecord(params, 0)) {
    services.DestroyInstance(instance, objectClass);
    return nullptr;
  }
  CEngineObject* object = nullptr;
  // No cleanup is needed on failure, as CreateObject has already destroyed the instance.
  if (!CreateObject(instance, objectClass, *params, 0, &object)) return nullptr;
  instance->OnAddedToWorld(0);
  object->AddState(kObjectStateTold);
  params->object = object;
  return object;
}

// Takes the object apart and frees it at once, so no pointer to it may be used afterwards. Code
// that is still working with the object should go through RequestRemoveObject instead.
int32_t CZTServer::RemoveObject(CEngineObject* object) {
  if (object == nullptr) return kServerNullObject;
  object->AddState(kObjectStateBeingRemoved);
  object->FlushListeners();
  // Its children stay where they are, no longer attached; their game objects learn of it.
  for (const ObjectAttachment* a = object->attachments; a != nullptr; a = a->next) {
    CEngineObject* child = FindObjectByIndex(a->childId);
    // An index that no longer resolves, or a record naming the object itself, has no other object
    // to notify.
    if (child == nullptr || child == object) continue;
    child->ClearState(kObjectStateAttached);
    if (child->gameInstance != nullptr) child->gameInstance->OnAttachedObjectRemoved();
  }
  // The attached state spares unattached objects the search through all parents. It must run while
  // objectId is still the one the parent's record holds.
  if (object->HasState(kObjectStateAttached)) ForgetAttachmentsOf(object);
  // Otherwise ReportMovedObjects would later report a freed object.
  std::erase(moved_, object);
  if (object->gameInstance != nullptr) {
    GetServerSideServices().DestroyInstance(object->gameInstance, object->objectClass);
    object->gameInstance = nullptr;
  }
  // Read before the node is freed; the release further down also checks that the handle still
  // belongs to this object, so another object's handle is left alone.
  const int32_t handle = object->stateHandle;
  runtime_->FreeNode(object);
  RunServerTermHook(object);
  // The slot is freed only if it really holds this object, which keeps an object that never got a
  // slot from clearing someone else's.
  if (object->objectId < objectsByIndex_.size() && objectsByIndex_[object->objectId] == object) {
    objectsByIndex_[object->objectId] = nullptr;
    runtime_->FreeObjectIndex(object->objectId);
    if (liveObjects_ > 0) --liveObjects_;
  }
  if (handle >= 0 && runtime_->IsHandleOf(handle, object)) runtime_->ReleaseStateHandle(handle);
  object->stateHandle = -1;
  objectMgr_->FreeObject(object);
  return 0;
}

// Hands the object to the manager's delete queue instead of removing it here, for callers that are
// in the middle of using it.
int32_t CZTServer::RequestRemoveObject(CEngineObject* object) {
  if (object == nullptr) return kServerNullObject;
  objectMgr_->QueueObjectDelete(object);
  return 0;
}

CEngineObject* CZTServer::FindObjectByIndex(uint16_t index) const {
  return index < objectsByIndex_.size() ? objectsByIndex_[index] : nullptr;
}

void CZTServer::MoveObject(CEngineObject* object, const Vec3& position, uint32_t flags) {
  if (object != nullptr) qv::MoveObject({this, object}, position, flags);
}

void CZTServer::RotateObject(CEngineObject* object, const Quaternion& rotation) {
  if (object == nullptr) return;
  qv::RotateObject({this, object}, rotation);
}

// Turns the object without going through qv::RotateObject, so it does the follow-up work itself:
// attached children are placed again and the physics placement is driven with the frame time.
// Static objects are left as they are.
void CZTServer::RotateObjectQuiet(CEngineObject* object, const Quaternion& rotation) {
  if (object == nullptr || object->HasState(kObjectStateStatic)) return;
  object->SetRotationSilent(rotation);
  BeginMove({this, object});
  object->DrivePhysicsPlacement(GetMoveTime());
}

// The user pointer must be the CZTServer itself, since it is cast back without a check.
void CZTServer::VelocityHook(void* user, CEngineObject* object) {
  static_cast<CZTServer*>(user)->ApplyObjectVelocity(object);
}

// Moves the object by velocity times frame time. With a 0.016 s frame, speed 10 gives a step of
// 0.16 (squared 0.0256) and moves; speed 0.5 gives 0.008 (squared 0.000064) and is skipped; speed
// 0.3 (squared 0.09) is below the stop limit and is zeroed.
void CZTServer::ApplyObjectVelocity(CEngineObject* object) {
  if (object == nullptr) return;
  const float seconds = gameTimerHandle_ != nullptr ? gameTimerHandle_->GetFrameSeconds() : 0.0f;
  const Vec3 step{object->velocity.x * seconds, object->velocity.y * seconds, object->velocity.z * seconds};
  switch (ClassifyVelocity(LengthSquared(object->velocity), LengthSquared(step))) {
    case VelocityAction::kStop:
      object->velocity = Vec3{0.0f, 0.0f, 0.0f};
      object->ClearState(kObjectStateMoving);
      return;
    case VelocityAction::kSkip:
      // The velocity is kept, so a longer frame may still produce a step large enough to move.
      return;
    case VelocityAction::kMove:
      break;
  }
  const Vec3 from = object->GetPosition();
  MoveObject(object, Vec3{from.x + step.x, from.y + step.y, from.z + step.z}, 0);
  // Measures the distance really covered, as the move may end somewhere other than the requested
  // point. The squared limit of 0.001 is about 0.032 units.
  if ((object->GetEngineFlags() & kEngineFlagVisible) != 0 &&
      LengthSquared(Vec3{object->GetPosition().x - from.x, object->GetPosition().y - from.y,
                         object->GetPosition().z - from.z}) > kVelocityNotifySquared) {
    OnObjectChanged(object, kChangePosition);
  }
}

// Replication gets the masked flags, while the out-of-world test and the tap see the flags as
// reported. A reported 0x2 becomes 0x8002 for clients, or 0 when replication flag 0x8 suppresses
// position.
void CZTServer::OnObjectChanged(CEngineObject* object, uint32_t changeFlags) {
  if (object == nullptr) return;
  const uint32_t replicationFlags = runtime_->GetNodeFlags(object);
  const uint32_t flags = MaskServerChangeFlags(changeFlags, replicationFlags);
  // Comes first because the test below reads the state handle.
  runtime_->UpdateStateHandle(object);
  if (object->stateHandle >= 0 && (replicationFlags & kReplFlagNotDirtied) == 0) {
    runtime_->MarkStateHandleDirty(object->stateHandle, flags);
  }
  if ((changeFlags & kChangePosition) != 0 &&
      (object->GetEngineFlags() & kEngineFlagOwnerHandlesOutOfWorld) != 0 && !paused_ &&
      IsOutsideWorldBounds(object->GetPosition())) {
    // Queued instead of removed, because the tap below and callers such as ApplyObjectVelocity
    // still use the object after this.
    objectMgr_->QueueObjectDelete(object);
  }
  if (changeTap_ != nullptr) changeTap_(changeTapUser_, object, changeFlags);
}

uint32_t CZTServer::GetObjectReplicationFlags(const CEngineObject* object) const {
  return object != nullptr ? runtime_->GetNodeFlags(object) : 0;
}

void CZTServer::SetObjectReplicationFlags(CEngineObject* object, uint32_t flags) {
  if (object == nullptr) return;
  // Bit 0 (animation trackers) means something only for model instances.
  if (object->GetKind() != kObjectKindModelInstance) flags &= ~kReplFlagAnimation;
  runtime_->SetNodeFlags(object, flags);
}

void CZTServer::Notify(CEngineObject* object, uint32_t changeMask) { OnObjectChanged(object, changeMask); }

void CZTServer::BeginMove(const ObjectMoveContext& context) {
  // The children attached to the moved object follow it, each to the parent's node transform
  // combined with its offset, and their own children after them. Placing a child is itself a move
  // that lands here: the outermost move places the whole tree once, depth first, so a chain costs
  // one placement per object and a cycle never carries the moved object away from where it was put.
  CEngineObject* parent = context.object;
  if (parent == nullptr || parent->attachments == nullptr || placingAttachments_) return;
  placingAttachments_ = true;
  // Starts with the moved object, so a cycle leading back to it finds it already placed.
  std::vector<CEngineObject*> placed{parent};
  PlaceAttachedChildren(parent, 0, placed);
  placingAttachments_ = false;
}

// Depth 0 is the moved object, so depths 0 to 15 place children on up to 16 levels. The placed
// list is shared by the whole recursion, so an object reachable along two paths is placed by the
// first one only.
void CZTServer::PlaceAttachedChildren(CEngineObject* parent, uint32_t depth, std::vector<CEngineObject*>& placed) {
  if (depth >= kMaxAttachmentDepth) return;
  for (ObjectAttachment* a = parent->attachments; a != nullptr; a = a->next) {
    CEngineObject* child = FindObjectByIndex(a->childId);
    if (child == nullptr || std::find(placed.begin(), placed.end(), child) != placed.end()) continue;
    ScaledTransform placement;
    // A child that cannot be placed is skipped together with its own children, which would
    // otherwise follow a parent that never moved.
    if (GetAttachmentTransform(a, &placement, true) != kHelperOk || !IsPlaceable(placement)) continue;
    placed.push_back(child);
    // This move's own BeginMove returns at once while placingAttachments_ is set; the recursive
    // call below carries the grandchildren instead, after the child has its final rotation.
    qv::MoveObject({this, child}, placement.position, kMoveNotify | kMoveSnap);
    qv::RotateObject({this, child}, placement.rotation);
    PlaceAttachedChildren(child, depth + 1, placed);
  }
}

void CZTServer::ForgetAttachmentsOf(const CEngineObject* child) {
  // Only the server attaches, and a child has one parent: the record naming it is the only one.
  for (CEngineObject* parent : objectsByIndex_) {
    if (parent == nullptr || parent == child) continue;
    for (ObjectAttachment* a = parent->attachments; a != nullptr; a = a->next) {
      if (a->childId != child->objectId) continue;
      // The record stays for the game, which may still detach it (and learn the child is gone).
      a->childId = kNoAttachedObject;
      OnObjectChanged(parent, kChangeAttachments);
      return;
    }
  }
}

// Comparing the pointer as well as the id tells the object in the slot from another that carries
// the same index.
bool CZTServer::IsServerObject(const CEngineObject* object) const {
  return object != nullptr && FindObjectByIndex(object->objectId) == object;
}

// The outputs are written only when both ends resolve, so on failure the caller's pointers keep
// their values.
int32_t CZTServer::GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                                        CEngineObject** child) const {
  if (attachment == nullptr) return kHelperNullArgument;
  CEngineObject* p = FindObjectByIndex(attachment->parentId);
  CEngineObject* c = FindObjectByIndex(attachment->childId);
  if (p == nullptr || c == nullptr) return kHelperMissing;
  if (parent != nullptr) *parent = p;
  if (child != nullptr) *child = c;
  return kHelperOk;
}

int32_t CZTServer::GetAttachmentTransform(const ObjectAttachment* attachment, ScaledTransform* out,
                                          bool worldSpace) {
  ServerAttachmentResolver resolver(*this);
  return qv::GetAttachmentTransform(resolver, attachment, out, worldSpace);
}

// Returns 1 if the child already has a parent or no record could be made. Once the record exists
// the call succeeds, even if the transform cannot be worked out; the child then stays where it is
// until a later move of the parent places it.
int32_t CZTServer::AttachObject(CEngineObject* parent, CEngineObject* child, uint32_t node,
                                const RigidTransform& offset, ObjectAttachment** out) {
  if (parent == nullptr || child == nullptr) return kHelperNullArgument;
  if (child->HasState(kObjectStateAttached)) return 1;
  ObjectAttachment* attachment = AddObjectAttachment(parent, child->objectId, node, offset);
  if (attachment == nullptr) return 1;
  child->AddState(kObjectStateAttached);
  OnObjectChanged(parent, kChangeAttachments);
  if (out != nullptr) *out = attachment;
  ScaledTransform placement;
  if (GetAttachmentTransform(attachment, &placement, true) == kHelperOk) {
    qv::MoveObject({this, child}, placement.position, kMoveNotify | kMoveSnap);
    qv::RotateObject({this, child}, placement.rotation);
  }
  return kHelperOk;
}

int32_t CZTServer::DetachObject(ObjectAttachment* attachment) {
  if (attachment == nullptr) return kHelperNotFound;
  // The record comes from the game module: it is only used when a live parent holds it.
  CEngineObject* parent = FindObjectByIndex(attachment->parentId);
  bool held = false;
  for (const ObjectAttachment* a = parent != nullptr ? parent->attachments : nullptr; a != nullptr;
       a = a->next)
    held = held || a == attachment;
  if (!held) return kHelperNotFound;
  // Copied first, as the record must not be read once it has been removed.
  const uint16_t childId = attachment->childId;
  RemoveObjectAttachmentRecord(parent, attachment);
  CEngineObject* child = FindObjectByIndex(childId);
  // The record is gone by now even though the result is 1, which tells the game that the child no
  // longer exists.
  if (child == nullptr) return 1;
  OnObjectChanged(parent, kChangeAttachments);
  child->ClearState(kObjectStateAttached);
  // Reports position and rotation, the two things the parent's placement had been setting.
  OnObjectChanged(child, kChangeDetached);
  return kHelperOk;
}

int32_t CZTServer::FindAttachment(CEngineObject* parent, CEngineObject* child, ObjectAttachment** out) const {
  if (parent == nullptr || child == nullptr) return kHelperNullArgument;
  for (ObjectAttachment* a = parent->attachments; a != nullptr; a = a->next) {
    if (a->childId == child->objectId) {
      if (out != nullptr) *out = a;
      return kHelperOk;
    }
  }
  return kHelperNotFound;
}

// Gives 0 when there is no game timer, so moves can be made before one exists.
uint32_t CZTServer::GetMoveTime() { return gameTimerHandle_ != nullptr ? gameTimerHandle_->GetFrameMs() : 0; }

}  // namespace qv
