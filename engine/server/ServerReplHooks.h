// What the server's replication asks of the server and the game module: the replication class
// flags and class data an object's ReplicationNode carries, game data and the creation wait test
// of its game instance, bundle names and a world's resource version.
//
// Bundle names come from the bundle manager's record of the key. A world's version id is the
// stored value of the object resource it is bound to (0 while it is unbound). The game instances
// of this engine have no operation that writes replication game data or asks to wait for other
// objects: those answers are the replication's defaults (nothing written, never wait).
//
// Model instances: the model file is the attached file's name ("" without one), the tracker list
// is ServerModelTrackers.h's, the render variant its low two bits and the physics state the
// instance's (0xFFFF for none).
//
// Rigid bodies (handle kind 1) write their own records: a creation is the owner as a server
// object reference (its state handle and serial), the body index for a model instance's body
// other than 0, then the body's whole state (CPhysicsRigidBody::WriteUpdate with every mask bit);
// an update is WriteUpdate with the pending mask. A world model's creation names its element.
//
// Threads: main thread only (called from inside CObjectReplServer).
#pragma once

#include "engine/net/replication/server/ReplicationServer.h"

namespace qv {

class CServerReplHooks final : public IReplServerHooks {
 public:
  uint16_t GetClassFlags(CEngineObject* object) override;
  bool GetClassData(CEngineObject* object, CMessageReader& classData) override;
  // The bundle manager's name for the key; false when it has no record of it.
  bool GetBundleName(uint32_t key, char* buffer, uint32_t size) override;
  uint32_t GetWorldVersionId(CWorld* world) override;
  uint16_t GetWorldModelIndex(CEngineObject* object) override;
  const char* GetModelFile(CEngineObject* object) override;
  void WriteTrackers(CEngineObject* object, CMessageWriter& writer) override;
  uint8_t GetRenderVariant(CEngineObject* object) override;
  uint16_t GetPhysicsState(CEngineObject* object) override;
  CEngineObject* GetRigidBodyOwner(void* body) override;
  void WriteRigidBodyCreation(void* body, CMessageWriter& writer) override;
  void WriteRigidBodyUpdate(void* body, uint32_t flags, CMessageWriter& writer) override;
};

}  // namespace qv
