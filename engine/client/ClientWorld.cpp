#include "engine/client/ClientWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/ClientSideServices.h"
#include "engine/client/EngineClient.h"
#include "engine/core/timer/Timer.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/instance/ModelInstanceSetup.h"
#include "engine/model/interface/ModelKeyStrings.h"
#include "engine/model/interface/ModelObjectDims.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/ObjectListener.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

constexpr float kMinMoveSquared = 0.001f;
constexpr float kMinScaleChange = 0.01f;
constexpr uint16_t kNoObjectIndex = 0xFFFF;
constexpr int32_t kClientCreatedWorldKind = 2;
constexpr int32_t kClientModelSetupFailed = 1;
// Engine flags with which a model instance keeps its physical size when its scale changes.
constexpr uint32_t kEngineFlagsKeepingSize = 0x2 | 0x400;
// Attachment chains are not followed deeper than this (each object is placed once per update
// anyway; this bounds the recursion).
constexpr uint32_t kMaxAttachmentDepth = 64;

IClientShell* CurrentClientShell() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetClientShell() : nullptr;
}

// The kinds' client init and term hooks. A model instance binds the named model unless it shows
// that model already, falling back to the engine's default model (1 when even that fails); its
// physical size then follows the model. A world model binds its collision element and body (1
// when that fails); `addOffset` (an object the client makes itself, whose record names the model
// origin) moves the record's position on to the centre of the element's box, which the creation
// then applies. A replicated world model's position comes from its server, already at that centre.
int32_t RunKindInitHook(CEngineObject* object, ObjectCreateParams& params, bool addOffset) {
  if (object->GetKind() == kObjectKindModelInstance) {
    auto* instance = static_cast<CModelInstance*>(object);
    if (!SetUpModelInstance(*instance, params, ModelSetupRule::kKeepShownModel, GetModelFileCache()))
      return kClientModelSetupFailed;
    UpdateModelObjectDims(instance);
    return 0;
  }
  if (object->GetKind() != kObjectKindWorldModel) return 0;
  auto* model = static_cast<CWorldModel*>(object);
  if (!InitWorldModelPhysics(*model, params)) return 1;
  if (addOffset) params.position = params.position + params.rotation.RotateVector(model->GetPhysicsOffset());
  return 0;
}
void RunKindTermHook(CEngineObject* object) {
  if (object->GetKind() == kObjectKindModelInstance) {
    TearDownModelInstance(*static_cast<CModelInstance*>(object));
  } else if (object->GetKind() == kObjectKindWorldModel) {
    static_cast<CWorldModel*>(object)->DestroyBody();
  }
}

// After a scale change: a model instance's physical size is its model's times the scale, unless
// its flags keep the size the game gave it.
void FollowModelSize(CEngineObject* object) {
  if ((object->GetEngineFlags() & kEngineFlagsKeepingSize) == 0) UpdateModelObjectDims(object);
}

float DistanceSquared(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool SameRotation(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool SamePosition(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A placement an attachment may give its child: inside the world box (which a NaN position never
// is), a finite rotation and a finite scale.
bool IsPlaceable(const ScaledTransform& placement) {
  const Quaternion& r = placement.rotation;
  return !IsOutsideWorldBounds(placement.position) && std::isfinite(r.x) && std::isfinite(r.y) &&
         std::isfinite(r.z) && std::isfinite(r.w) && std::isfinite(placement.scale);
}

}  // namespace

CClientWorld::CClientWorld() = default;

CClientWorld::~CClientWorld() { FreeMembers(); }

void CClientWorld::ResetWorldLists() {
  if (!objectMgr_) objectMgr_ = std::make_unique<CObjectMgr>(kSideClient, &GetClientSideServices());
  AttachClientSideWorld(this);
  objectMgr_->ResetWorldObjectLists();
}

void CClientWorld::BuildQuadTree(float halfSize, uint32_t levels) {
  quadTree_.Build(halfSize, static_cast<int32_t>(levels));
}

void CClientWorld::CreateMainWorld(uint32_t kind) {
  if (objectMgr_) mainWorld_ = objectMgr_->CreateWorld(0, static_cast<int32_t>(kind));
}

void CClientWorld::BuildClassTable(const GameObjectClassDescriptor* classes, uint32_t count) {
  classes_.Build(classes, count);
}

void CClientWorld::UpdateObjectManager() {
  if (objectMgr_) objectMgr_->Update();
}

void CClientWorld::ReportMovedObjects() {
  ISideServices& services = GetClientSideServices();
  while (!moved_.empty()) {
    CEngineObject* object = moved_.back();
    moved_.pop_back();
    services.NotifyObjectChanged(object, kChangeMovedReport);
  }
}

void CClientWorld::ReleaseMainWorld() {
  if (objectMgr_ && mainWorld_ != nullptr) objectMgr_->ReleaseWorld(mainWorld_);
  mainWorld_ = nullptr;
}

void CClientWorld::FreeQuadTree() { quadTree_.Free(); }

void CClientWorld::DestroyClasses() { classes_.DestroyClasses(); }

void CClientWorld::ClearMovedObjects() { moved_.clear(); }

void CClientWorld::MakeClientCurrentSide() {
  SetClientSideShell(CurrentClientShell());
  SelectClientSide();
}

void CClientWorld::FreeMembers() {
  moved_.clear();
  objectsById_.clear();
  mainWorld_ = nullptr;
  objectMgr_.reset();
  quadTree_.Free();
  classes_.DestroyClasses();
  if (GetClientSideWorld() == this) AttachClientSideWorld(nullptr);
}

CEngineObject* CClientWorld::CreateGameObject(const ObjectCreateParams& params) {
  if (params.objectClass == nullptr || !objectMgr_) return nullptr;
  ObjectCreateParams record = params;
  if (record.world == nullptr) record.world = mainWorld_;
  if (record.world == nullptr) return nullptr;
  record.createdByEngine = true;

  GameObjectClass* objectClass = record.objectClass;
  ISideServices& services = GetClientSideServices();
  IGameInstance* instance = services.CreateInstance(objectClass);
  if (instance == nullptr) return nullptr;
  if (!instance->ReadCreateRecord(&record, 0)) {
    services.DestroyInstance(instance, objectClass);
    return nullptr;
  }
  CEngineObject* object = nullptr;
  if (CreateObject(instance, objectClass, record, &object) != 0) return nullptr;

  if (object->gameInstance != nullptr) {
    object->gameInstance->OnCreated(0);
    object->gameInstance->OnAddedToWorld(0);
    object->AddState(kObjectStateTold);
  } else if (IClientShell* shell = CurrentClientShell()) {
    shell->OnObjectMessage(object, nullptr);
  }
  return object;
}

int32_t CClientWorld::CreateObject(IGameInstance* instance, GameObjectClass* objectClass,
                                   ObjectCreateParams& params, CEngineObject** out, bool replicated) {
  ISideServices& services = GetClientSideServices();
  CEngineObject* object = nullptr;
  if (objectMgr_ && params.world != nullptr) {
    object = objectMgr_->CreateObject(&services, params, params.kind, !replicated);
  }
  if (object == nullptr) {
    services.DestroyInstance(instance, objectClass);
    return 1;
  }

  object->gameInstance = instance;
  object->objectClass = objectClass;
  object->AddState(kObjectStateClientMade);
  auto* base = static_cast<GameInstanceBase*>(instance);
  if (base != nullptr) base->object = object;
  if (objectClass != nullptr && objectClass->GetDescriptor()->clientTracking != 0 && base != nullptr &&
      base->listener != nullptr) {
    // The listener watches the object from now on; its moves are reported every frame.
    auto* listener = static_cast<ObjectListener*>(base->listener);
    object->AddLink(listener);
    listener->SetTarget(object);
    NoteMoved(object);
  }

  if (const int32_t result = RunKindInitHook(object, params, !replicated); result != 0) {
    services.DestroyInstance(instance, objectClass);
    object->gameInstance = nullptr;
    object->FlushListeners();
    objectMgr_->FreeObject(object);
    return result;
  }

  object->resourceKeyIndex = params.world->FindResourceKeyIndex(params.resourceKey);
  if (params.objectIndex != kNoObjectIndex) {
    if (objectsById_.size() <= params.objectIndex) objectsById_.resize(params.objectIndex + 1u, nullptr);
    objectsById_[params.objectIndex] = object;
    object->objectId = params.objectIndex;
  }
  // The record's placement, forced: it also computes the bounds and enters the tree.
  object->SetRigidTransform(RigidTransform(params.position, params.rotation));
  RefreshPlacement(object, true);
  if (params.scale != 1.0f) {
    object->SetScale(params.scale);
    FollowModelSize(object);
  }
  if (object->GetKind() == kObjectKindWorldModel) static_cast<CWorldModel*>(object)->ActivateBody();

  object->AddState(kObjectStateLive);
  ++liveObjects_;
  params.object = object;
  if (out != nullptr) *out = object;
  return 0;
}

int32_t CClientWorld::RequestRemoveObject(CEngineObject* object) {
  if (object == nullptr) return kHelperNullArgument;
  if (object->HasState(kObjectStateReplicated)) return 1;
  if (object->gameInstance != nullptr) {
    objectMgr_->QueueObjectDelete(object);
  } else if (!object->HasState(kObjectStateQueued | kObjectStateBeingRemoved)) {
    RemoveObjectNow(object);
  }
  return 0;
}

void CClientWorld::RemoveObjectNow(CEngineObject* object) {
  if (object == nullptr || !objectMgr_) return;
  // Removal handlers may ask for the object's removal again: it is marked for the whole removal.
  object->AddState(kObjectStateBeingRemoved);
  if ((object->GetEngineFlags() & kEngineFlagTellShellOnRemoval) != 0) {
    if (IClientShell* shell = CurrentClientShell()) shell->OnObjectRemoved(object);
  }
  object->FlushListeners();
  if (object->objectId < objectsById_.size() && objectsById_[object->objectId] == object) {
    objectsById_[object->objectId] = nullptr;
  }
  std::erase(moved_, object);
  if (object->gameInstance != nullptr) {
    GetClientSideServices().DestroyInstance(object->gameInstance, object->objectClass);
    object->gameInstance = nullptr;
  }
  RunKindTermHook(object);
  if (object->HasState(kObjectStateLive | kObjectStateClientMade) && liveObjects_ > 0) --liveObjects_;
  objectMgr_->FreeObject(object);
}

void CClientWorld::SetObjectPosition(CEngineObject* object, const Vec3& position, bool forced) {
  if (object == nullptr) return;
  if (!forced && DistanceSquared(object->GetPosition(), position) < kMinMoveSquared) return;
  object->SetPosition(position);
  RefreshPlacement(object, forced);
  NoteMoved(object);
  UpdateAttachments(object);
}

void CClientWorld::MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) {
  if (object == nullptr || SamePosition(object->GetPosition(), position)) return;
  const bool snap = (flags & 1u) != 0;
  if (!snap && DistanceSquared(object->GetPosition(), position) < kMinMoveSquared) return;
  MoveObject({this, object}, position, snap ? kMoveSnap : 0u);
  NoteMoved(object);
  UpdateAttachments(object);
}

void CClientWorld::SetObjectScale(CEngineObject* object, float scale) {
  if (object == nullptr) return;
  const float change = scale - object->GetScale();
  if (!(change > kMinScaleChange || change < -kMinScaleChange)) return;
  object->SetScale(scale);
  FollowModelSize(object);
}

void CClientWorld::SetObjectRotation(CEngineObject* object, const Quaternion& rotation) {
  if (object == nullptr || SameRotation(object->GetRotation(), rotation)) return;
  object->SetRotation(rotation);
  RefreshPlacement(object, true);
  NoteMoved(object);
  UpdateAttachments(object);
}

void CClientWorld::SetObjectPlacement(CEngineObject* object, const RigidTransform& placement) {
  if (object == nullptr) return;
  if (SamePosition(object->GetPosition(), placement.position) &&
      SameRotation(object->GetRotation(), placement.rotation))
    return;
  object->SetRigidTransform(placement);
  RefreshPlacement(object, true);
  NoteMoved(object);
  UpdateAttachments(object);
}

void CClientWorld::RefreshObjectPosition(CEngineObject* object) {
  if (object == nullptr) return;
  RefreshPlacement(object, true);
  UpdateAttachments(object);
}

int32_t CClientWorld::InitObjectFromCreateRecord(CEngineObject* object, const ObjectCreateParams& params) {
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return kHelperNullArgument;
  ObjectCreateParams record = params;
  return RunKindInitHook(object, record, false);
}

int32_t CClientWorld::CreateWorld(uint32_t worldId, uint32_t spawnArgument, const RigidTransform& transform,
                                  CWorld** world) {
  if (world != nullptr) *world = nullptr;
  if (!objectMgr_) return 1;
  // As the server's: without a published resource nothing is made, since a world kept for
  // release would be bound and filled when the resource is published before the next update.
  if (GetObjectMgrRegistry().FindByHash(worldId) == nullptr) return 1;
  CWorld* created = objectMgr_->CreateWorld(worldId, kClientCreatedWorldKind);
  if (created == nullptr) return 1;
  created->GetPlacement() = transform;
  const uint32_t listId = ObjectListIdForWorldKind(created->GetKind());
  if (!GetObjListMgr().SpawnList(worldId, listId, created, spawnArgument, created->GetOwner())) {
    objectMgr_->FreeWorld(created);
    return 1;
  }
  if (world != nullptr) *world = created;
  return 0;
}

int32_t CClientWorld::ReleaseCreatedWorld(CWorld* world) {
  // The pointer comes from the game module: checked against the held worlds before any use.
  if (!objectMgr_ || world == nullptr || world == mainWorld_ || !objectMgr_->HoldsWorld(world))
    return kHelperNullArgument;
  objectMgr_->ReleaseWorld(world);
  return kHelperOk;
}

int32_t CClientWorld::UpdateAttachments(CEngineObject* object) {
  if (object == nullptr) return kHelperNullArgument;
  if (object->attachments == nullptr) return kHelperOk;
  // Attachments may form cycles and name one child several times (two objects attached to each
  // other, from a server or the game): every object is placed at most once per update, and the
  // moved object itself is never placed by its own attachments.
  PlacedObjects placed;
  placed.objects[placed.count++] = object;
  UpdateAttachmentsOf(object, 0, placed);
  return kHelperOk;
}

bool CClientWorld::PlacedObjects::Contains(const CEngineObject* object) const {
  return std::find(objects.begin(), objects.begin() + count, object) != objects.begin() + count;
}

void CClientWorld::UpdateAttachmentsOf(CEngineObject* object, uint32_t depth, PlacedObjects& placed) {
  if (depth >= kMaxAttachmentDepth) return;
  for (ObjectAttachment* a = object->attachments; a != nullptr; a = a->next) {
    // `placed` holds the moved object too.
    if (placed.count > kMaxAttachmentPlacements) return;
    CEngineObject* child = FindObjectById(a->childId);
    if (child == nullptr || placed.Contains(child)) continue;
    ScaledTransform placement;
    if (GetAttachmentTransform(*this, a, &placement, true) != kHelperOk) continue;
    // Finite parts can still compose into an infinite or NaN placement (a huge parent scale times
    // an offset): such a child stays where it is.
    if (!IsPlaceable(placement)) continue;
    placed.objects[placed.count++] = child;
    if (!SamePosition(child->GetPosition(), placement.position) ||
        !SameRotation(child->GetRotation(), placement.rotation)) {
      child->SetRigidTransform(RigidTransform(placement.position, placement.rotation));
      RefreshPlacement(child, true);
    }
    SetObjectScale(child, placement.scale);
    UpdateAttachmentsOf(child, depth + 1, placed);
  }
}

int32_t CClientWorld::GetAttachmentObjects(const ObjectAttachment* attachment, CEngineObject** parent,
                                           CEngineObject** child) {
  if (attachment == nullptr) return kHelperNullArgument;
  CEngineObject* p = FindObjectById(attachment->parentId);
  CEngineObject* c = FindObjectById(attachment->childId);
  if (p == nullptr || c == nullptr) return kHelperMissing;
  if (parent != nullptr) *parent = p;
  if (child != nullptr) *child = c;
  return kHelperOk;
}

CEngineObject* CClientWorld::FindObjectById(uint16_t id) const {
  return id < objectsById_.size() ? objectsById_[id] : nullptr;
}

void CClientWorld::UpdateObjects() {
  if (objectMgr_) objectMgr_->UpdateObjects(nullptr, &ForwardModelKeyString, frameTimer_, false);
}

void CClientWorld::Notify(CEngineObject* object, uint32_t changeMask) {
  GetClientSideServices().NotifyObjectChanged(object, changeMask);
}

void CClientWorld::BeginMove(const ObjectMoveContext&) {}

uint32_t CClientWorld::GetMoveTime() { return frameTimer_ != nullptr ? frameTimer_->GetFrameMs() : 0; }

void CClientWorld::RefreshPlacement(CEngineObject* object, bool forced) {
  if (forced) {
    object->SnapPhysicsPlacement();
  } else {
    object->DrivePhysicsPlacement(GetMoveTime());
  }
}

void CClientWorld::NoteMoved(CEngineObject* object) {
  // Only objects of tracked classes report their moves.
  if (object->objectClass == nullptr || object->objectClass->GetDescriptor()->clientTracking == 0) return;
  for (CEngineObject* listed : moved_) {
    if (listed == object) return;
  }
  moved_.push_back(object);
}

}  // namespace qv
