/*
 * Passes rigid-body state handles on to the object replication server, installing itself as the
 * bodies' replication server when built and putting the earlier one back when destroyed.
 */
#include "engine/server/ServerBodyReplication.h"

#include "engine/net/replication/server/ReplicationServer.h"

namespace qv {

CServerBodyReplication::CServerBodyReplication(CObjectReplServer& replication) : replication_(replication) {
  previous_ = GetBodyReplicationServer();
  SetBodyReplicationServer(this);
}

CServerBodyReplication::~CServerBodyReplication() {
  // A server installed later stays in place, since only the currently installed one may hand back
  // its predecessor.
  if (GetBodyReplicationServer() == this) SetBodyReplicationServer(previous_);
}

int32_t CServerBodyReplication::AllocStateHandle(CPhysicsRigidBody* body) {
  return static_cast<int32_t>(replication_.AllocHandle(kReplHandleRigidBody, body));
}

void CServerBodyReplication::SetObjectChangeFlags(int32_t handle, uint32_t mask) {
  if (handle >= 0) replication_.MarkDirty(static_cast<uint32_t>(handle), mask);
}

void CServerBodyReplication::ActivateStateHandle(int32_t handle) {
  if (handle >= 0) replication_.ReleaseHandle(static_cast<uint32_t>(handle));
}

}  // namespace qv
