// The engine server as replicated rigid bodies see it: a body's state handle is a replication
// handle of kind 1, its change notices mark that handle dirty for every client, and handing the
// handle back releases it (the clients are told of the removal). The server's runtime installs
// one for its lifetime (SetBodyReplicationServer), so "an engine server exists" for bodies exactly
// while a server does.
//
// Threads: main thread only.
#pragma once

#include "engine/physics/body/RigidBody.h"

namespace qv {

class CObjectReplServer;

class CServerBodyReplication final : public IBodyReplicationServer {
 public:
  explicit CServerBodyReplication(CObjectReplServer& replication);
  ~CServerBodyReplication();
  CServerBodyReplication(const CServerBodyReplication&) = delete;
  CServerBodyReplication& operator=(const CServerBodyReplication&) = delete;

  int32_t AllocStateHandle(CPhysicsRigidBody* body) override;
  void SetObjectChangeFlags(int32_t handle, uint32_t mask) override;
  void ActivateStateHandle(int32_t handle) override;

 private:
  CObjectReplServer& replication_;
  IBodyReplicationServer* previous_ = nullptr;
};

}  // namespace qv
