#include "engine/server/ServerReplHooks.h"

#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/manager/World.h"

namespace qv {

uint16_t CServerReplHooks::GetClassFlags(CEngineObject* object) { return ReplicationNodeClassFlags(object); }

bool CServerReplHooks::GetClassData(CEngineObject* object, CMessageReader& classData) {
  return ReplicationNodeClassData(object, classData);
}

uint32_t CServerReplHooks::GetWorldVersionId(CWorld* world) {
  const CObjRes* resource = world != nullptr ? world->GetResource() : nullptr;
  return resource != nullptr ? resource->GetValue() : 0;
}

}  // namespace qv
