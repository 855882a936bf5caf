// The client's replication service: the mirror of a server's worlds and objects that the server
// link feeds (CObjectReplClient, engine/net/replication/client), and the world service it works
// through (CClientReplWorld: IReplClientWorld over the client's CClientWorld).
//
// Contract
// - The server link reads messages 7 and 8 into the mirror through GetStreamReader
//   (ReplicationStream.h). Clear empties the mirror when the client leaves the server's world
//   (CZTClient::ExitWorld). ApplyPending runs the local-server mirror step once per client frame;
//   Delete (termination) logs what the movement stream brought ("[net] movement stream: ...",
//   when any movement message arrived) and empties the mirror while the client's world still
//   exists.
// - Mirrored objects are client objects of the main world's object manager with state 0x800
//   (replicated), named in their world's name table 1, and the server's object index as their
//   client object index; objects the stream names no game class for get no game instance.
// - Bundle additions and removals go to the bundle manager (CReplBundles): an addition requests
//   the bundle by name (the manager loads it and reports it ready to the server), a removal and
//   Clear release it by key.
//
// Threads: main thread only, every operation.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/client/ClientServices.h"
#include "engine/client/ReplicationStream.h"
#include "engine/client/ServerLink.h"
#include "engine/net/replication/client/ReplicationClient.h"

namespace qv {

class CClientWorld;

class CClientReplWorld final : public IReplClientWorld {
 public:
  explicit CClientReplWorld(CClientWorld& world) : world_(world) {}

  CWorld* CreateWorld(uint32_t worldId) override;
  void FreeWorld(CWorld* world) override;
  // The stored value of the object resource the world is bound to, when it is.
  bool GetLoadedResourceVersion(CWorld* world, uint32_t* versionId) override;
  // The object list of the world's kind, through the real object-list manager.
  void SpawnObjectList(CWorld* world) override;
  // The entry of the world's object list with that object-name hash; its class from the client's
  // class table.
  bool FindListEntry(CWorld* world, uint32_t nameHash, ReplListEntry* entry) override;
  // The mirror world (made by CreateWorld) with that id that is not being released.
  CWorld* FindWorldById(uint32_t worldId) override;
  CEngineObject* CreateObject(ObjectCreateParams& params, IGameInstance* instance, uint16_t objectId,
                              bool noPosition, bool noRotation) override;
  void RemoveObject(CEngineObject* object) override;
  void SetObjectPosition(CEngineObject* object, const Vec3& position, bool placement) override;
  void SetObjectRotation(CEngineObject* object, const Quaternion& rotation, bool placement) override;
  void SetObjectScale(CEngineObject* object, float scale) override;
  // A server's new model for a model instance: the kind's init hook with that name (the model
  // shown already is kept; "default.mdl" when it cannot be loaded; the physical size follows the
  // model). A model that replaces another drops every tracker but the main one, as on the
  // server, which sends its tracker states after a model change. False, with the object
  // unchanged, for a name that is empty, leaves the mounts (absolute, a drive, a ".." part) or is
  // longer than a create record holds; false too when even the fallback cannot be bound.
  bool SetModelFile(CEngineObject* object, const char* fileName) override;
  // A model instance's render variant, a world model's render setting; other kinds have none.
  void SetRenderVariant(CEngineObject* object, uint32_t variant) override;
  // A model instance's physics state: -1 or one of its model's states; any other index names a
  // state the client's copy of the model does not have and is ignored.
  void SetPhysicsState(CEngineObject* object, int32_t state) override;
  IGameInstance* CreateGameInstance(GameObjectClass* objectClass, CNetMessageRead* gameData) override;
  void CompleteGameInstance(CEngineObject* object, CNetMessageRead* classData, bool hadGameData) override;
  // A world model's body; model instances have no bodies yet.
  CPhysicsRigidBody* GetObjectBody(CEngineObject* owner, uint16_t bodyIndex) override;
  // A model instance's trackers (ClientReplTrackers.h); other kinds carry none and are refused.
  const char* ApplyTrackers(CEngineObject* object, const ReplTrackerState* trackers, uint32_t count,
                            bool initial) override;
  // A local server's model instance or world model as the mirror copies it; its trackers as the
  // server's replication gathers them (ServerModelTrackers.h).
  bool ReadServerModel(CEngineObject* serverObject, bool withTrackers, ReplServerModelState* out) override;

 private:
  CClientWorld& world_;
};

// The bundle manager as the mirror sees it. The server's additions and removals are outside
// input: it counts what each key took from the manager (a server repeats additions when it starts
// a client over), gives all of it back with the key's removal, and refuses the removal of a key it
// never acquired, so a server never releases what the game itself holds.
class CReplBundles final : public IReplBundleManager {
 public:
  ~CReplBundles();
  bool AcquireBundle(const char* name) override;
  bool ReleaseBundle(uint32_t key) override;

 private:
  std::unordered_map<uint32_t, uint32_t> acquired_;  // key -> references taken
};

class CClientReplication final : public IClientReplication {
 public:
  explicit CClientReplication(CClientWorld& world);
  ~CClientReplication() override;

  // IClientReplication
  void ApplyPending() override;
  void Clear() override;
  void Delete() override;

  // What the server link reads messages 7 and 8 into.
  IServerStreamReader& GetStreamReader() { return reader_; }
  CObjectReplClient& GetMirror() { return mirror_; }

 private:
  CClientReplWorld world_;
  CReplBundles bundles_;
  CObjectReplClient mirror_;
  CReplicationStreamReader reader_;
};

}  // namespace qv
