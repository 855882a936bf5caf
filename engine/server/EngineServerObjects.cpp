#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

// 2
IEnginePhysics* CEngineServerInterface::GetPhysics() { return nullptr; }

// 3
IResourceMgr* CEngineServerInterface::GetResourceMgr() { return resourceMgr_.GetInterface(); }

// 4
IFileStorageRequestMgr* CEngineServerInterface::GetFileStorageRequestMgr() { return nullptr; }

// 5
IEngineTimer* CEngineServerInterface::GetTimer() { return nullptr; }

// 6
IEngineModel* CEngineServerInterface::GetModelInterface() { return nullptr; }

// 7
IEngineAnimation* CEngineServerInterface::GetAnimation() { return nullptr; }

// 8
IVolumeBrushMgr* CEngineServerInterface::GetVolumeBrushMgr() { return nullptr; }

// 9
IBubbleMgr* CEngineServerInterface::GetBubbleMgr() { return nullptr; }

// 10
IFileMgr* CEngineServerInterface::GetFileMgr() { return nullptr; }

// 11
IResourceBundleMgr* CEngineServerInterface::GetResourceBundleMgr() { return bundleMgr_.GetInterface(); }

// 16
int32_t CEngineServerInterface::CreateWorld(uint32_t worldId, uint32_t spawnArgument,
                                            const RigidTransform& transform, CWorld** world) {
  if (world != nullptr) *world = nullptr;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->CreateWorld(worldId, spawnArgument, transform, world);
}

// 18
CWorld* CEngineServerInterface::GetMainWorld() { return nullptr; }

// 19
int32_t CEngineServerInterface::ReleaseWorld(CWorld* world) {
  if (world == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->ReleaseCreatedWorld(world);
}

// 21
int32_t CEngineServerInterface::SetObjectActive(CEngineObject* object, bool active) { return kHelperMissing; }

// 23
GameObjectClass* CEngineServerInterface::FindClass(const char* name) {
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr && name != nullptr ? server->GetClassTable().FindByName(name) : nullptr;
}

// 25
GameObjectClassDescriptor* CEngineServerInterface::GetObjectClassDescriptor(CEngineObject* object) {
  return nullptr;
}

// 30
CEngineObject* CEngineServerInterface::FindObject(const char* name, uint32_t list) { return nullptr; }

// 33
int32_t CEngineServerInterface::SetObjectRotation(CEngineObject* object, const Quaternion& rotation) {
  if (object == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  const Quaternion& now = object->GetRotation();
  if (now.x == rotation.x && now.y == rotation.y && now.z == rotation.z && now.w == rotation.w)
    return kHelperOk;
  CServerSideScope scope;
  server->RotateObject(object, rotation);
  return kHelperOk;
}

// 35
int32_t CEngineServerInterface::SetObjectPosition(CEngineObject* object, const Vec3& position) {
  return Move(object, position, kServerMovePlacement);
}

// 36
int32_t CEngineServerInterface::RefreshObjectPosition(CEngineObject* object) { return kHelperMissing; }

// 39
int32_t CEngineServerInterface::SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) {
  return kHelperMissing;
}

// 40
int32_t CEngineServerInterface::SetObjectRigidTransform(CEngineObject* object,
                                                        const RigidTransform& transform) {
  return kHelperMissing;
}

// 41
int32_t CEngineServerInterface::GetObjectScale(CEngineObject* object, Vec3* scale) { return kHelperMissing; }

// 42
int32_t CEngineServerInterface::SetObjectScale(CEngineObject* object, const Vec3& scale) {
  return kHelperMissing;
}

// 44
int32_t CEngineServerInterface::SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  return kHelperMissing;
}

// 46
int32_t CEngineServerInterface::SetObjectVelocity(CEngineObject* object, const Vec3& velocity) {
  return kHelperMissing;
}

// 47
int32_t CEngineServerInterface::MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) {
  (void)flags;
  return Move(object, position, kServerMovePlain);
}

// 49
int32_t CEngineServerInterface::SetObjectColorRGB(CEngineObject* object, float r, float g, float b) {
  return kHelperMissing;
}

// 50
int32_t CEngineServerInterface::SetObjectAlpha(CEngineObject* object, float a) { return kHelperMissing; }

// 51
int32_t CEngineServerInterface::SetObjectColor32(CEngineObject* object, uint32_t argb) {
  return kHelperMissing;
}

// 54
int32_t CEngineServerInterface::SetObjectRenderVariant(CEngineObject* object, uint32_t value) {
  return kHelperMissing;
}

// 74
CEngineObject* CEngineServerInterface::CreateGameObject(ObjectCreateParams* params) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr || params == nullptr) return nullptr;
  CServerSideScope scope;
  CEngineObject* object = server->CreateGameObject(params);
  if (object != nullptr) params->object = object;
  return object;
}

// 75
int32_t CEngineServerInterface::RemoveObject(CEngineObject* object) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return object == nullptr ? kHelperNullArgument : kHelperMissing;
  return server->RequestRemoveObject(object);
}

// 76
int32_t CEngineServerInterface::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  return kHelperMissing;
}

// 90
int32_t CEngineServerInterface::InitObjectFromCreateRecord(CEngineObject* object,
                                                           const ObjectCreateParams* params) {
  return kHelperMissing;
}

// 93
int32_t CEngineServerInterface::GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                                                     CEngineObject** child) {
  return kHelperMissing;
}

// 94
int32_t CEngineServerInterface::GetAttachedObjects(CEngineObject* object, CEngineObject** objects,
                                                   uint32_t capacity, uint32_t* stored, uint32_t* total) {
  return kHelperMissing;
}

// 95
int32_t CEngineServerInterface::GetAttachmentTransform(ObjectAttachment* attachment,
                                                       ScaledTransform* transform, bool worldSpace) {
  return kHelperMissing;
}

// 101
bool CEngineServerInterface::IsInsideWorldBounds(const Vec3& point) { return false; }

// 102
int32_t CEngineServerInterface::SetObjectRotationQuiet(CEngineObject* object, const Quaternion& rotation) {
  return kHelperMissing;
}

// 121
int32_t CEngineServerInterface::AttachObject(CEngineObject* parent, CEngineObject* child,
                                             const char* nodeName, const RigidTransform& offset,
                                             ObjectAttachment** attachment) {
  return kHelperMissing;
}

// 122
int32_t CEngineServerInterface::DetachObject(ObjectAttachment* attachment) { return kHelperMissing; }

// 123
int32_t CEngineServerInterface::FindAttachment(CEngineObject* parent, CEngineObject* child,
                                               ObjectAttachment** attachment) {
  return kHelperMissing;
}

// 124
int32_t CEngineServerInterface::IsObjectFlag0x10(CEngineObject* object, bool* attached) {
  return kHelperMissing;
}

// 125
int32_t CEngineServerInterface::GetObjectReplicationFlags(CEngineObject* object, uint32_t* flags) {
  return kHelperMissing;
}

// 126
int32_t CEngineServerInterface::SetObjectReplicationFlags(CEngineObject* object, uint32_t flags) {
  return kHelperMissing;
}

// 127
int32_t CEngineServerInterface::SetObjectUserValue(CEngineObject* object, uint32_t value) {
  return kHelperMissing;
}

}  // namespace qv
