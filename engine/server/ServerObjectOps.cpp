#include "engine/app/gamemodule/ServerShell.h"
#include "engine/server/EngineServer.h"
#include "engine/server/ObjectTypeHooks.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/ServerSideServices.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/ObjectListener.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

float LengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

bool CZTServer::CreateObject(IGameInstance* instance, GameObjectClass* objectClass,
                             const ObjectCreateParams& params, uint32_t flags, CEngineObject** out) {
  ISideServices& services = GetServerSideServices();
  ObjectCreateParams record = params;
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
  if (hookResult != 0 || !runtime_->AllocObjectIndex(&index)) {
    if (noded && hookResult == 0) RunServerTermHook(object);
    object->gameInstance = nullptr;
    if (base != nullptr) base->object = nullptr;
    object->FlushListeners();
    services.DestroyInstance(instance, objectClass);
    runtime_->FreeNode(object);
    objectMgr_->FreeObject(object);
    return false;
  }
  if (objectsByIndex_.size() <= index) objectsByIndex_.resize(index + 1u, nullptr);
  objectsByIndex_[index] = object;
  if (index >= clientCapacity_) {
    while (index >= clientCapacity_) clientCapacity_ += kServerClientCapacityStep;
    runtime_->GrowClientEntries();
  }

  object->AddState(kObjectStateLive);
  object->objectId = static_cast<uint16_t>(index);
  ++liveObjects_;
  if (instance != nullptr) instance->OnCreated(flags);
  if (object->GetKind() == kObjectKindWorldModel) static_cast<CWorldModel*>(object)->ActivateBody();
  // The object's own position, snapped and reported, puts it in the tree and in replication.
  qv::MoveObject({this, object}, object->GetPosition(), kMoveNotify | kMoveSnap);
  if (out != nullptr) *out = object;
  return true;
}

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
  if (!CreateObject(instance, objectClass, *params, 0, &object)) return nullptr;
  instance->OnAddedToWorld(0);
  object->AddState(kObjectStateTold);
  params->object = object;
  return object;
}

int32_t CZTServer::RemoveObject(CEngineObject* object) {
  if (object == nullptr) return kServerNullObject;
  object->AddState(kObjectStateBeingRemoved);
  object->FlushListeners();
  std::erase(moved_, object);
  if (object->gameInstance != nullptr) {
    GetServerSideServices().DestroyInstance(object->gameInstance, object->objectClass);
    object->gameInstance = nullptr;
  }
  const int32_t handle = object->stateHandle;
  runtime_->FreeNode(object);
  RunServerTermHook(object);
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

void CZTServer::VelocityHook(void* user, CEngineObject* object) {
  static_cast<CZTServer*>(user)->ApplyObjectVelocity(object);
}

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
      return;
    case VelocityAction::kMove:
      break;
  }
  const Vec3 from = object->GetPosition();
  MoveObject(object, Vec3{from.x + step.x, from.y + step.y, from.z + step.z}, 0);
  if ((object->GetEngineFlags() & kEngineFlagVisible) != 0 &&
      LengthSquared(Vec3{object->GetPosition().x - from.x, object->GetPosition().y - from.y,
                         object->GetPosition().z - from.z}) > kVelocityNotifySquared) {
    OnObjectChanged(object, kChangePosition);
  }
}

void CZTServer::OnObjectChanged(CEngineObject* object, uint32_t changeFlags) {
  if (object == nullptr) return;
  const uint32_t replicationFlags = runtime_->GetNodeFlags(object);
  const uint32_t flags = MaskServerChangeFlags(changeFlags, replicationFlags);
  runtime_->UpdateStateHandle(object);
  if (object->stateHandle >= 0 && (replicationFlags & kReplFlagNotDirtied) == 0) {
    runtime_->MarkStateHandleDirty(object->stateHandle, flags);
  }
  if ((changeFlags & kChangePosition) != 0 &&
      (object->GetEngineFlags() & kEngineFlagOwnerHandlesOutOfWorld) != 0 && !paused_ &&
      IsOutsideWorldBounds(object->GetPosition())) {
    objectMgr_->QueueObjectDelete(object);
  }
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

void CZTServer::BeginMove(const ObjectMoveContext&) {
  // Children follow their parent once the server makes attachments.
}

uint32_t CZTServer::GetMoveTime() { return gameTimerHandle_ != nullptr ? gameTimerHandle_->GetFrameMs() : 0; }

}  // namespace qv
