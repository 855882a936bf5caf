#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {

// 2
IEnginePhysics* CEngineClientInterface::GetPhysics() { return nullptr; }

// 3
IResourceMgr* CEngineClientInterface::GetResourceMgr() { return nullptr; }

// 4
IFileStorageRequestMgr* CEngineClientInterface::GetFileStorageRequestMgr() { return nullptr; }

// 5
IEngineTimer* CEngineClientInterface::GetTimer() { return nullptr; }

// 6
IEngineModel* CEngineClientInterface::GetModelInterface() { return nullptr; }

// 7
IEngineAnimation* CEngineClientInterface::GetAnimation() { return nullptr; }

// 8
IVolumeBrushMgr* CEngineClientInterface::GetVolumeBrushMgr() { return nullptr; }

// 9
IBubbleMgr* CEngineClientInterface::GetBubbleMgr() { return nullptr; }

// 10
IFileMgr* CEngineClientInterface::GetFileMgr() { return nullptr; }

// 11
IResourceBundleMgr* CEngineClientInterface::GetResourceBundleMgr() { return nullptr; }

// 16
int32_t CEngineClientInterface::CreateWorld(uint32_t worldId, uint32_t spawnArgument,
                                            const RigidTransform& transform, CWorld** world) {
  return kHelperMissing;
}

// 18
CWorld* CEngineClientInterface::GetMainWorld() { return nullptr; }

// 19
int32_t CEngineClientInterface::ReleaseWorld(CWorld* world) { return kHelperMissing; }

// 21
int32_t CEngineClientInterface::SetObjectActive(CEngineObject* object, bool active) { return kHelperMissing; }

// 23
GameObjectClass* CEngineClientInterface::FindClass(const char* name) {
  CClientWorld* world = CurrentClientWorld();
  return world != nullptr && name != nullptr ? world->GetClassTable().FindByName(name) : nullptr;
}

// 25
GameObjectClassDescriptor* CEngineClientInterface::GetObjectClassDescriptor(CEngineObject* object) {
  return nullptr;
}

// 30
CEngineObject* CEngineClientInterface::FindObject(const char* name, uint32_t list) { return nullptr; }

// 33
int32_t CEngineClientInterface::SetObjectRotation(CEngineObject* object, const Quaternion& rotation) {
  return kHelperMissing;
}

// 35
int32_t CEngineClientInterface::SetObjectPosition(CEngineObject* object, const Vec3& position) {
  if (object == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  const Vec3& now = object->GetPosition();
  if (now.x != position.x || now.y != position.y || now.z != position.z)
    world->SetObjectPosition(object, position, true);
  return kHelperOk;
}

// 36
int32_t CEngineClientInterface::RefreshObjectPosition(CEngineObject* object) { return kHelperMissing; }

// 39
int32_t CEngineClientInterface::SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) {
  return kHelperMissing;
}

// 40
int32_t CEngineClientInterface::SetObjectRigidTransform(CEngineObject* object,
                                                        const RigidTransform& transform) {
  return kHelperMissing;
}

// 41
int32_t CEngineClientInterface::GetObjectScale(CEngineObject* object, Vec3* scale) { return kHelperMissing; }

// 42
int32_t CEngineClientInterface::SetObjectScale(CEngineObject* object, const Vec3& scale) {
  return kHelperMissing;
}

// 44
int32_t CEngineClientInterface::SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  return kHelperMissing;
}

// 46
int32_t CEngineClientInterface::SetObjectVelocity(CEngineObject* object, const Vec3& velocity) {
  return kHelperMissing;
}

// 47
int32_t CEngineClientInterface::MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) {
  if (object == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  world->MoveObjectTo(object, position, flags);
  return kHelperOk;
}

// 49
int32_t CEngineClientInterface::SetObjectColorRGB(CEngineObject* object, float r, float g, float b) {
  return kHelperMissing;
}

// 50
int32_t CEngineClientInterface::SetObjectAlpha(CEngineObject* object, float a) { return kHelperMissing; }

// 51
int32_t CEngineClientInterface::SetObjectColor32(CEngineObject* object, uint32_t argb) {
  return kHelperMissing;
}

// 54
int32_t CEngineClientInterface::SetObjectRenderVariant(CEngineObject* object, uint32_t value) {
  return kHelperMissing;
}

// 74
CEngineObject* CEngineClientInterface::CreateGameObject(ObjectCreateParams* params) {
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr || params == nullptr) return nullptr;
  CEngineObject* object = world->CreateGameObject(*params);
  if (object != nullptr) params->object = object;
  return object;
}

// 75
int32_t CEngineClientInterface::RemoveObject(CEngineObject* object) {
  if (object == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  return world->RequestRemoveObject(object);
}

// 76
int32_t CEngineClientInterface::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  return kHelperMissing;
}

// 90
int32_t CEngineClientInterface::InitObjectFromCreateRecord(CEngineObject* object,
                                                           const ObjectCreateParams* params) {
  return kHelperMissing;
}

// 93
int32_t CEngineClientInterface::GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                                                     CEngineObject** child) {
  return kHelperMissing;
}

// 94
int32_t CEngineClientInterface::GetAttachedObjects(CEngineObject* object, CEngineObject** objects,
                                                   uint32_t capacity, uint32_t* stored, uint32_t* total) {
  return kHelperMissing;
}

// 95
int32_t CEngineClientInterface::GetAttachmentTransform(ObjectAttachment* attachment,
                                                       ScaledTransform* transform, bool worldSpace) {
  return kHelperMissing;
}

// 134
int32_t CEngineClientInterface::UpdateAttachments(CEngineObject* object) { return kHelperMissing; }

}  // namespace qv
