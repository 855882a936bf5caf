#include "engine/server/ServerReplHooks.h"

#include "engine/core/string/Strings.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/world/manager/World.h"

namespace qv {

uint16_t CServerReplHooks::GetClassFlags(CEngineObject* object) { return ReplicationNodeClassFlags(object); }

bool CServerReplHooks::GetClassData(CEngineObject* object, CMessageReader& classData) {
  return ReplicationNodeClassData(object, classData);
}

bool CServerReplHooks::GetBundleName(uint32_t key, char* buffer, uint32_t size) {
  const char* name = GetResourceBundleMgr().GetBundleName(key);
  if (name == nullptr || *name == '\0' || buffer == nullptr || size == 0) return false;
  StrCopy(buffer, name, size);
  return true;
}

uint32_t CServerReplHooks::GetWorldVersionId(CWorld* world) {
  const CObjRes* resource = world != nullptr ? world->GetResource() : nullptr;
  return resource != nullptr ? resource->GetValue() : 0;
}

}  // namespace qv
