// The engine server's runtime parts behind CZTServer: the client records (CServerClients), the
// object index pool, the server console state, the client message dispatch, and the server
// replication (CObjectReplServer) with what the object code needs of it.
// CZTServer owns one; the server side services reach it through the server.
//
// - Every server object gets a ReplicationNode (AttachNode) holding its replication flags; a
//   live object gets a state handle at its first change notification (UpdateStateHandle), and
//   the handle is released when the object is removed. Changes are posted to every client row
//   with MarkStateHandleDirty.
// - A connection takes a replication row; the 17th concurrent client has none and is refused.
//   The client records' send pass writes each client's batch (message 7) through the
//   replication within half its budget and the object updates (message 8) with the row's
//   pending bits; EndPass follows every frame's send pass.
// - Worlds register with the replication (AttachWorld); the server's objects are published by
//   object id for the message-object layer (attachments, world saves) while the runtime lives.
// - Rigid bodies take kind-1 handles of the same replication (ServerBodyReplication.h) while the
//   runtime lives.
// - Bundles: the runtime is the bundle manager's replication (IBundleReplication) while it lives.
//   Declared bundles are added to and removed from the replication (the creation or removal
//   version raised with each); a client's "bundle ready" message goes to the bundle manager,
//   which hands the flag back here for the client's replication row.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/netmessage/NetReferenceTables.h"
#include "engine/net/replication/server/ReplicationServer.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/server/ServerBodyReplication.h"
#include "engine/server/ServerModelTrackers.h"
#include "engine/server/ServerReplHooks.h"
#include "engine/server/clients/ServerClients.h"
#include "engine/world/manager/World.h"

namespace qv {

class CZTServer;
class CEngineObject;

class CServerRuntime final : private INetConnectionListener,
                             private IServerForClients,
                             private IServerMessageSink,
                             private IServerWorldObjects,
                             private IBundleReplication {
 public:
  explicit CServerRuntime(CZTServer& server);
  ~CServerRuntime() override;
  CServerRuntime(const CServerRuntime&) = delete;
  CServerRuntime& operator=(const CServerRuntime&) = delete;

  INetConnectionListener& GetListener() { return *this; }
  CServerClients& GetClients() { return clients_; }
  CConsoleState* GetConsoleState();

  // Runs a configuration file on the server console state (its output goes nowhere).
  void RunConfigFile(const char* path);
  // The client messages of this frame; non-zero when a handler failed.
  int32_t DispatchMessages();
  // A test seam: the handler of a client message id (null removes it).
  void SetMessageHandler(uint32_t id, ServerMessageHandler handler);

  // Client records.
  void ScheduleRateReallocation() { clients_.ScheduleRateReallocation(); }
  void ReallocateRates() { clients_.ReallocateRates(); }
  void SetTotalRate(uint32_t bitsPerSecond) { clients_.SetTotalRate(bitsPerSecond); }
  void StepClientPhases() { clients_.StepClientPhases(); }
  void ResetAllPhases() { clients_.ResetAllPhases(); }
  void SendAllClientUpdates() { clients_.SendAllClientUpdates(); }
  void RemoveAllClients() { clients_.RemoveAllClients(); }
  void GrowClientEntries() { clients_.GrowEntries(); }
  // The replication's end-of-pass step.
  void EndPass() { replication_.EndPass(); }
  // The bits of the rows in use (what a listener of a new game instance keeps).
  uint32_t GetClientMask() const { return replication_.GetRowMask(); }
  CObjectReplServer& GetReplication() { return replication_; }

  // Object indices.
  bool AllocObjectIndex(uint32_t* index) { return pool_.Alloc(index); }
  void FreeObjectIndex(uint32_t index) { pool_.Free(index); }

  // Replication of objects and worlds.
  void AttachWorld(CWorld* world) { world->AttachReplication(&replication_); }
  void SetHandleReuseDelay(int32_t ms) { replication_.SetReuseDelay(ms); }
  // False when no node could be allocated.
  bool AttachNode(CEngineObject* object, uint32_t replicationFlags);
  void FreeNode(CEngineObject* object);
  uint32_t GetNodeFlags(const CEngineObject* object) const;
  void SetNodeFlags(CEngineObject* object, uint32_t flags);
  int32_t AllocStateHandle(CEngineObject* object);
  void ReleaseStateHandle(int32_t handle);
  void MarkStateHandleDirty(int32_t handle, uint32_t flags);
  bool IsHandleOf(int32_t handle, const CEngineObject* object) const;
  // Gives a live replicated object its handle, or releases the handle of one being removed.
  void UpdateStateHandle(CEngineObject* object);

 private:
  // INetConnectionListener
  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override;
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override;

  // IServerForClients
  uint32_t GetNowMs() override;
  double GetGameTimeSeconds() override;
  uint32_t GetGameTimeMs() override;
  bool IsPaused() override;
  const char* GetWorldName() override;
  uint32_t GetClientCapacity() override;
  bool SendToClient(CNetDriverConnection* connection, const CMessageReader& message,
                    bool guaranteed) override;
  void OnClientAdded(CClientLink& client) override;
  void OnClientRemoved(CClientLink& client) override;
  void OnClientEnterWorld(PlayerEntry& player) override;
  void OnClientExitWorld(PlayerEntry& player) override;
  int32_t ReplAddClient(CClientLink& client) override;
  void ReplRemoveClient(int32_t row) override;
  void ReplResendAllToClient(int32_t row) override;
  bool ReplClientNeedsUpdate(int32_t row) override;
  bool ReplWriteClientUpdate(int32_t row, CMessageWriter& writer, uint32_t budgetBits) override;
  void MaskObjectClientBits() override;
  void CollectUpdateObjects(std::vector<CEngineObject*>& out) override;
  uint32_t GetReplicationFlags(CEngineObject& object) override { return GetNodeFlags(&object); }
  CEngineObject* FindObjectById(uint16_t objectId) override;
  uint32_t GetClientPendingFlags(CClientLink& client, CEngineObject& object) override;
  void SetClientPendingFlags(CClientLink& client, CEngineObject& object, uint32_t flags) override;
  // A model instance's trackers in list order (ServerModelTrackers.h).
  void GetObjectTrackers(CEngineObject& object, std::vector<TrackerState>& out) override {
    CollectModelTrackerStates(&object, out);
  }

  // IServerMessageSink
  int32_t OnObjectMessage(const ServerMessageSource& source, CEngineObject* object,
                          const CMessageReader& message) override;
  int32_t OnRateCode(const ServerMessageSource& source, uint16_t code) override;
  int32_t OnConsoleLine(const ServerMessageSource& source, const char* line) override;
  int32_t OnClientMessage(const ServerMessageSource& source, bool withPlayer,
                          const CMessageReader& payload) override;
  int32_t OnBundleReady(const ServerMessageSource& source, uint32_t nameHash, bool flag) override;

  // IServerWorldObjects
  CEngineObject* FindObjectById(uint16_t id) const override;

  // IBundleReplication
  bool AddBundleToReplication(uint32_t bundleKey) override;
  bool RemoveBundleFromReplication(uint32_t bundleKey) override;
  void SetClientBundleFlag(CClientLink* client, uint32_t bundleKey, bool loaded) override;
  bool AnyClientHasBundle(CClientLink* client) override;

  static CClientLink* FindClientRecord(void* owner, CNetDriverConnection* connection);

  CZTServer& server_;
  CServerReplHooks hooks_;
  CObjectReplServer replication_{&hooks_};
  CServerBodyReplication bodies_{replication_};
  IServerWorldObjects* previousWorldObjects_ = nullptr;
  CServerClients clients_;
  CHandlePool pool_;
  ServerMessageTable messages_;
};

}  // namespace qv
