/*
 * Answers the replication server's questions about objects and rigid bodies by reading the
 * engine's own structures: class data, bundle names, world and model details, trackers and body
 * records. Objects of the wrong kind, and null ones, get a neutral value, so the object queries
 * can be asked of any kind. Bodies arrive as untyped pointers and must be CPhysicsRigidBody
 * objects, as handed over when their handles were allocated.
 */
#include "engine/server/ServerReplHooks.h"

#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/server/ServerModelTrackers.h"
#include "engine/world/manager/World.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

uint16_t CServerReplHooks::GetClassFlags(CEngineObject* object) { return ReplicationNodeClassFlags(object); }

bool CServerReplHooks::GetClassData(CEngineObject* object, CMessageReader& classData) {
  return ReplicationNodeClassData(object, classData);
}

// On false the buffer is left untouched; an empty name counts as no name.
bool CServerReplHooks::GetBundleName(uint32_t key, char* buffer, uint32_t size) {
  const char* name = GetResourceBundleMgr().GetBundleName(key);
  if (name == nullptr || *name == '\0' || buffer == nullptr || size == 0) return false;
  StrCopy(buffer, name, size);
  return true;
}

uint32_t CServerReplHooks::GetWorldVersionId(CWorld* world) {
  // A missing world and a world without a resource both give 0.
  const CObjRes* resource = world != nullptr ? world->GetResource() : nullptr;
  return resource != nullptr ? resource->GetValue() : 0;
}

uint16_t CServerReplHooks::GetWorldModelIndex(CEngineObject* object) {
  return object != nullptr && object->GetKind() == kObjectKindWorldModel
             ? static_cast<CWorldModel*>(object)->GetElementIndex()
             : kNoElementIndex;
}

namespace {
// The kind test is what makes the static cast valid, so the model queries below go through here.
CModelInstance* AsModelInstance(CEngineObject* object) {
  return object != nullptr && object->GetKind() == kObjectKindModelInstance
             ? static_cast<CModelInstance*>(object)
             : nullptr;
}
}  // namespace

const char* CServerReplHooks::GetModelFile(CEngineObject* object) {
  const CModelInstance* instance = AsModelInstance(object);
  const CModelFile* file = instance != nullptr ? instance->GetModelFile() : nullptr;
  // The result is never null, so the caller can treat it as a string without testing it.
  return file != nullptr && file->Name() != nullptr ? file->Name() : "";
}

void CServerReplHooks::WriteTrackers(CEngineObject* object, CMessageWriter& writer) {
  WriteModelTrackerList(object, writer);
}

uint8_t CServerReplHooks::GetRenderVariant(CEngineObject* object) {
  const CModelInstance* instance = AsModelInstance(object);
  // Keeps the low two bits, giving 0 to 3: a variant of 5 is sent as 1.
  return instance != nullptr ? static_cast<uint8_t>(instance->GetRenderVariant() & 3) : 0;
}

uint16_t CServerReplHooks::GetPhysicsState(CEngineObject* object) {
  const CModelInstance* instance = AsModelInstance(object);
  const int32_t state = instance != nullptr ? instance->GetPhysicsState() : -1;
  // 0xFFFF stands for no state, so the largest state sent is 0xFFFE. A value of 70000 also gives
  // 0xFFFF, where a plain cast would give 4464, a different state.
  return state < 0 || state > 0xFFFE ? 0xFFFF : static_cast<uint16_t>(state);
}

CEngineObject* CServerReplHooks::GetRigidBodyOwner(void* body) {
  return body != nullptr ? static_cast<CPhysicsRigidBody*>(body)->GetOwner() : nullptr;
}

// Writes the creation record and then a full update of the body, an order the reading side has to
// follow. The body itself must not be null.
void CServerReplHooks::WriteRigidBodyCreation(void* body, CMessageWriter& writer) {
  auto* rigidBody = static_cast<CPhysicsRigidBody*>(body);
  RigidBodyCreationRecord record;
  CEngineObject* owner = rigidBody->GetOwner();
  INetHandleTable* handles = GetServerHandleTable();
  uint16_t serial = 0;
  // The owner is named only if it has a handle whose serial can be fetched; otherwise the record
  // keeps its default owner.
  if (owner != nullptr && owner->stateHandle >= 0 && handles != nullptr &&
      handles->GetSerial(static_cast<uint32_t>(owner->stateHandle), serial)) {
    record.owner = ReplObjectRef{kReplObjectRefHandle, static_cast<uint32_t>(owner->stateHandle), serial};
  }
  // Only bodies of a model instance with an index above 0 send it; index 0 goes out with
  // hasBodyIndex unset.
  if (owner != nullptr && owner->GetKind() == kObjectKindModelInstance && rigidBody->GetIndex() > 0) {
    record.hasBodyIndex = true;
    record.bodyIndex = static_cast<uint16_t>(rigidBody->GetIndex());
  }
  EncodeRigidBodyCreation(writer, record);
  rigidBody->WriteUpdate(kBodyChangeAll, writer);
}

void CServerReplHooks::WriteRigidBodyUpdate(void* body, uint32_t flags, CMessageWriter& writer) {
  // Bits outside the body's own change set are dropped before the update is written.
  static_cast<CPhysicsRigidBody*>(body)->WriteUpdate(flags & kBodyChangeAll, writer);
}

}  // namespace qv
