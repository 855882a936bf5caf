#include "engine/server/ServerReplHooks.h"

#include "engine/net/replication/server/ReplicationNode.h"

namespace qv {

uint16_t CServerReplHooks::GetClassFlags(CEngineObject* object) { return ReplicationNodeClassFlags(object); }

bool CServerReplHooks::GetClassData(CEngineObject* object, CMessageReader& classData) {
  return ReplicationNodeClassData(object, classData);
}

}  // namespace qv
