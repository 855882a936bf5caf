/*
 * Connects the engine server to its client records, its replication and the game's server shell by
 * answering the interfaces they call back through. Handles and rows are signed here, with a
 * negative number meaning none, and are tested before they reach the replication as unsigned
 * numbers. An object needs a node from AttachNode before UpdateStateHandle gives it a handle, and
 * that handle is what MarkStateHandleDirty and the per-client flags go by. Client messages run
 * from DispatchMessages through messages_ into the handlers near the end.
 */
#include "engine/server/ServerRuntime.h"

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/server/EngineServer.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// Built at the first call, so its use does not depend on the order in which static objects of
// other source files are built.
TInterfaceHolder<IServerConsoleState>& ServerConsoleHolder() {
  static TInterfaceHolder<IServerConsoleState> holder(kServerConsoleStateName);
  return holder;
}

// Swallows console output: the constructor installs it as the print callback, so commands that
// print still have a function to call.
void PrintNothing(const char*, ...) {}

// The shell gets a counted read message of the payload for the length of the call.
template <class Call>
void WithServerMessage(const CMessageReader& payload, Call call) {
  CNetMessageReadServer* message = CNetMessageReadServer::Make(payload);
  if (message == nullptr) return;
  // The reference keeps the message alive while call runs, even if the callee adds and releases
  // one of its own. A callee that wants the message afterwards must hold its own reference.
  message->AddRef();
  call(message);
  message->Release();
}

}  // namespace

// The body hands this out only after every member is built, since the table, the world objects and
// the bundle manager may call back through it. clients_ gets its reference earlier, when pool_ and
// messages_, declared after it, do not exist yet.
CServerRuntime::CServerRuntime(CZTServer& server) : server_(server), clients_(*this) {
  if (CConsoleState* console = GetConsoleState()) console->SetPrintCallback(&PrintNothing);
  FillServerMessageTable(messages_, this, &CServerRuntime::FindClientRecord, this);
  previousWorldObjects_ = SetServerWorldObjects(this);
  AttachBundleReplication(this);
}

// Withdraws the runtime from outside callers before its members go. Members are destroyed in
// reverse order of declaration, so clients_ and bodies_ end while replication_ still exists, and
// hooks_, which replication_ points to, ends last; keep that order in the class.
CServerRuntime::~CServerRuntime() {
  DetachBundleReplication(this);
  // Restores the earlier publisher only if this runtime is still the published one, so a later
  // publisher is not overwritten.
  if (GetServerWorldObjects() == this) SetServerWorldObjects(previousWorldObjects_);
}

CConsoleState* CServerRuntime::GetConsoleState() {
  IServerConsoleState* state = ServerConsoleHolder().GetInterface();
  return state != nullptr ? state->GetConsoleState() : nullptr;
}

void CServerRuntime::RunConfigFile(const char* path) {
  if (CConsoleState* console = GetConsoleState()) ExecuteConfigFile(*console, path);
}

int32_t CServerRuntime::DispatchMessages() { return DispatchClientMessages(server_.GetNetMgr(), messages_); }

// An id at or past the end of the table is ignored; the table is not grown.
void CServerRuntime::SetMessageHandler(uint32_t id, ServerMessageHandler handler) {
  if (id < messages_.handlers.size()) messages_.handlers[id] = handler;
}

// owner is the last argument given to FillServerMessageTable. The cast from void* holds because
// that pointer was a CServerRuntime*; a pointer to one of the base interfaces could have a
// different address.
CClientLink* CServerRuntime::FindClientRecord(void* owner, CNetDriverConnection* connection) {
  return static_cast<CServerRuntime*>(owner)->clients_.FindClient(connection);
}

// ---- replication of objects and worlds ----

bool CServerRuntime::AttachNode(CEngineObject* object, uint32_t replicationFlags) {
  if (object == nullptr) return false;
  ReplicationNode* node = AllocReplicationNode();
  if (node == nullptr) return false;
  // The node keeps 16 bits of the flags, so 0x12345 is stored as 0x2345. The handle copied next
  // may still be negative; AllocStateHandle updates the node's copy later.
  node->classFlags = static_cast<uint16_t>(replicationFlags);
  node->stateHandle = object->stateHandle;
  object->replicationNode = node;
  return true;
}

// Clears the pointer so the object no longer leads to the freed node. The state handle is left as
// it is and has to be released separately with ReleaseStateHandle.
void CServerRuntime::FreeNode(CEngineObject* object) {
  if (object == nullptr) return;
  FreeReplicationNode(GetReplicationNode(object));
  object->replicationNode = nullptr;
}

uint32_t CServerRuntime::GetNodeFlags(const CEngineObject* object) const {
  return ReplicationNodeClassFlags(object);
}

// Replaces the whole set of flags, so a caller that wants to add one must combine it with
// GetNodeFlags first. Without a node nothing is stored.
void CServerRuntime::SetNodeFlags(CEngineObject* object, uint32_t flags) {
  if (ReplicationNode* node = GetReplicationNode(object)) node->classFlags = static_cast<uint16_t>(flags);
}

// Records the handle in the node but not in the object: the caller must store the answer in
// object->stateHandle, as UpdateStateHandle does, or the two copies differ.
int32_t CServerRuntime::AllocStateHandle(CEngineObject* object) {
  if (object == nullptr) return -1;
  const auto handle = static_cast<int32_t>(replication_.AllocHandle(kReplHandleObject, object));
  if (ReplicationNode* node = GetReplicationNode(object)) node->stateHandle = handle;
  return handle;
}

void CServerRuntime::ReleaseStateHandle(int32_t handle) {
  if (handle >= 0) replication_.ReleaseHandle(static_cast<uint32_t>(handle));
}

void CServerRuntime::MarkStateHandleDirty(int32_t handle, uint32_t flags) {
  if (handle >= 0) replication_.MarkDirty(static_cast<uint32_t>(handle), flags);
}

// Both tests are needed: rigid bodies take handles from the same replication, and a released
// number can later belong to another object.
bool CServerRuntime::IsHandleOf(int32_t handle, const CEngineObject* object) const {
  if (handle < 0 || object == nullptr) return false;
  const auto h = static_cast<uint32_t>(handle);
  return replication_.GetHandleKind(h) == kReplHandleObject && replication_.GetHandleObject(h) == object;
}

void CServerRuntime::UpdateStateHandle(CEngineObject* object) {
  if (object == nullptr || object->replicationNode == nullptr) return;
  // An object that has a handle keeps it, so repeated change notifications do not allocate again.
  // One already being removed gets no new handle even if it is still marked live.
  if (object->stateHandle < 0 && object->HasState(kObjectStateLive) &&
      !object->HasState(kObjectStateBeingRemoved)) {
    object->stateHandle = AllocStateHandle(object);
  }
}

// Answers IServerWorldObjects; the overload without const further down answers IServerForClients
// with the same look-up.
CEngineObject* CServerRuntime::FindObjectById(uint16_t id) const { return server_.FindObjectByIndex(id); }

// ---- connections ----

bool CServerRuntime::OnConnectionAdded(CNetDriverConnection* connection, bool local) {
  return clients_.AddClient(connection, local);
}

void CServerRuntime::OnConnectionRemoved(CNetDriverConnection* connection, uint32_t) {
  // Lives until the closing brace, so the whole removal, with whatever it calls, runs inside the
  // scope.
  CServerSideScope scope;
  clients_.RemoveClient(connection);
}

// ---- what the client records need ----

uint32_t CServerRuntime::GetNowMs() { return GetMillisecondsSinceStart(); }

// Without a game timer the time reads as 0, here and in GetGameTimeMs, which a caller cannot tell
// from a timer that has just started.
double CServerRuntime::GetGameTimeSeconds() {
  CEngineTimer* timer = server_.GetGameTimer();
  return timer != nullptr ? timer->GetTotalSeconds() : 0.0;
}

uint32_t CServerRuntime::GetGameTimeMs() {
  CEngineTimer* timer = server_.GetGameTimer();
  return timer != nullptr ? timer->GetTotalMs() : 0;
}

bool CServerRuntime::IsPaused() { return server_.IsPaused(); }
const char* CServerRuntime::GetWorldName() { return server_.GetWorldName().c_str(); }
uint32_t CServerRuntime::GetClientCapacity() { return server_.GetClientCapacity(); }

bool CServerRuntime::SendToClient(CNetDriverConnection* connection, const CMessageReader& message,
                                  bool guaranteed) {
  return server_.GetNetMgr().SendMessage(connection, message, guaranteed ? kNetSendGuaranteed : 0);
}

// The shell is asked for at each event instead of being kept, so clients can come and go while no
// shell exists; the event is then simply not reported.
void CServerRuntime::OnClientAdded(CClientLink& client) {
  if (IServerShell* shell = server_.GetServerShell()) shell->OnClientAdded(&client);
}
void CServerRuntime::OnClientRemoved(CClientLink& client) {
  if (IServerShell* shell = server_.GetServerShell()) shell->OnClientRemoved(&client);
}
void CServerRuntime::OnClientEnterWorld(PlayerEntry& player) {
  if (IServerShell* shell = server_.GetServerShell()) shell->OnClientEnterWorld(&player);
}
void CServerRuntime::OnClientExitWorld(PlayerEntry& player) {
  if (IServerShell* shell = server_.GetServerShell()) shell->OnClientExitWorld(&player);
}

// The answer is the row that the Repl functions below take. For a negative row they do nothing or
// answer false, so their callers need no test of their own.
int32_t CServerRuntime::ReplAddClient(CClientLink& client) {
  return replication_.AddClient(client.local, &client);
}

void CServerRuntime::ReplRemoveClient(int32_t row) {
  if (row >= 0) replication_.RemoveClient(static_cast<uint32_t>(row));
}

void CServerRuntime::ReplResendAllToClient(int32_t row) {
  if (row >= 0) replication_.ResendAllToClient(static_cast<uint32_t>(row));
}

bool CServerRuntime::ReplClientNeedsUpdate(int32_t row) {
  return row >= 0 && replication_.ClientNeedsUpdate(static_cast<uint32_t>(row));
}

bool CServerRuntime::ReplWriteClientUpdate(int32_t row, CMessageWriter& writer, uint32_t budgetBits) {
  return row >= 0 && replication_.WriteClientUpdate(static_cast<uint32_t>(row), writer, budgetBits);
}

// Pending flags belong to a pair of client row and object handle. If either is missing nothing can
// be pending, so the answer is 0, and SetClientPendingFlags drops the write for the same reason.
uint32_t CServerRuntime::GetClientPendingFlags(CClientLink& client, CEngineObject& object) {
  if (client.replicationRow < 0 || object.stateHandle < 0) return 0;
  return replication_.GetClientHandleFlags(static_cast<uint32_t>(client.replicationRow),
                                           static_cast<uint32_t>(object.stateHandle));
}

void CServerRuntime::SetClientPendingFlags(CClientLink& client, CEngineObject& object, uint32_t flags) {
  if (client.replicationRow < 0 || object.stateHandle < 0) return;
  replication_.SetClientHandleFlags(static_cast<uint32_t>(client.replicationRow),
                                    static_cast<uint32_t>(object.stateHandle), flags);
}

// Passes the same row mask that a new game instance's listener starts with, so older and newer
// objects go by the same set of clients.
void CServerRuntime::MaskObjectClientBits() {
  if (CObjectMgr* manager = server_.GetObjectMgr()) manager->MaskClientBits(GetClientMask());
}

// The update list in object index order, so equal priorities rank the same way every pass.
void CServerRuntime::CollectUpdateObjects(std::vector<CEngineObject*>& out) {
  for (CEngineObject* object : server_.GetObjectsByIndex()) {
    // One flag of the update set is enough. Objects are appended, so the caller must empty out
    // beforehand if it wants this pass alone.
    if (object != nullptr && (GetNodeFlags(object) & kUpdateListReplicationFlags) != 0) out.push_back(object);
  }
}

CEngineObject* CServerRuntime::FindObjectById(uint16_t objectId) {
  return server_.FindObjectByIndex(objectId);
}

// ---- client messages ----

int32_t CServerRuntime::OnObjectMessage(const ServerMessageSource&, CEngineObject* object,
                                        const CMessageReader& message) {
  DeliverToServerInstance(object, message);
  // Zero counts as handled; a non-zero answer would make DispatchMessages report a failed handler.
  return 0;
}

int32_t CServerRuntime::OnRateCode(const ServerMessageSource& source, uint16_t code) {
  // The code counts units of kRateCodeUnit, so code 3 asks for three times that constant. It is
  // widened to 32 bits to give the product room. A source without a client record changes nothing.
  if (source.client != nullptr)
    clients_.SetRequestedRate(source.client, static_cast<uint32_t>(code) * kRateCodeUnit);
  return 0;
}

int32_t CServerRuntime::OnConsoleLine(const ServerMessageSource&, const char* line) {
  if (CConsoleState* console = GetConsoleState()) ExecuteConsoleLine(*console, line);
  return 0;
}

int32_t CServerRuntime::OnClientMessage(const ServerMessageSource& source, bool withPlayer,
                                        const CMessageReader& payload) {
  IServerShell* shell = server_.GetServerShell();
  // The shell receives the message and the client names its sender; if either is missing the
  // message is dropped but still counts as handled.
  if (shell == nullptr || source.client == nullptr) return 0;
  // The shell gets a null player when the message is not meant for one, so it must test the
  // pointer before use.
  PlayerEntry* player = withPlayer ? clients_.FindPlayer(source.client, 0) : nullptr;
  WithServerMessage(
      payload, [&](CNetMessageRead* message) { shell->OnClientMessage(source.client, player, message); });
  return 0;
}

int32_t CServerRuntime::OnBundleReady(const ServerMessageSource& source, uint32_t nameHash, bool flag) {
  GetResourceBundleMgr().SetClientBundleFlag(source.client, nameHash, flag);
  return 0;
}

bool CServerRuntime::AddBundleToReplication(uint32_t bundleKey) { return server_.AddBundleToReplication(bundleKey); }

bool CServerRuntime::RemoveBundleFromReplication(uint32_t bundleKey) {
  return server_.RemoveBundleFromReplication(bundleKey);
}

void CServerRuntime::SetClientBundleFlag(CClientLink* client, uint32_t bundleKey, bool loaded) {
  // OnBundleReady passes its client on untested, so null is handled here; a client without a row
  // has nowhere to keep the flag.
  if (client == nullptr || client->replicationRow < 0) return;
  replication_.SetClientBundleFlag(static_cast<uint32_t>(client->replicationRow), bundleKey, loaded);
}

bool CServerRuntime::AnyClientHasBundle(CClientLink* client) {
  if (client == nullptr || client->replicationRow < 0) return false;
  return replication_.AnyClientHasBundle(static_cast<uint32_t>(client->replicationRow));
}

}  // namespace qv
