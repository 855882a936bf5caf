/*
 * Serves a game module's requests about messages, clients, players, connection rates and whole
 * worlds by finding the current server at call time and passing the work to its runtime, network
 * manager or drivers. A message for clients takes one path: its written bits are copied, wrapped
 * by a fresh writer, tested against the target connections and only then sent. A message for an
 * object or the server shell skips the network and reaches its handler as a counted read message.
 * Where a client or player record is read or changed here, its pointer is first looked up among
 * the live records, because a record can vanish while the module still holds it.
 */
#include <cstring>

#include "engine/app/gamemodule/ServerShell.h"
#include "engine/core/platform/Platform.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/netmessage/NetMessage.h"
#include "engine/net/netmessage/NetMessageBits.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/udpdriver/UdpDriver.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/server/WorldSave.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kNoUdpSocket = 61;

// The server is looked up anew on each call and no pointer is kept, so the answer follows a server
// that has been replaced or has gone. Null means there is no current server.
CServerClients* CurrentClients() {
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? &server->GetRuntime().GetClients() : nullptr;
}

// The record behind a game module's pointer, or null when it names none of the live records.
CClientLink* KnownClient(CClientLink* client) {
  // The pointer is only compared here, not read, so a stale one can be passed in. A null client
  // gives null whatever the lookup says, which lets callers use this as their null test as well. A
  // non-null answer also proves that a server exists.
  CServerClients* clients = CurrentClients();
  return clients != nullptr && clients->IsClient(client) ? client : nullptr;
}

// Works as KnownClient does, for player records: null comes back for a null pointer, for a player
// that has left and when there is no server.
PlayerEntry* KnownPlayer(PlayerEntry* player) {
  CServerClients* clients = CurrentClients();
  return clients != nullptr && clients->IsPlayer(player) ? player : nullptr;
}

// Sends the writer's message to one record, or to every record for null. A message that does not
// fit one of the connections whole goes to none of them (1).
int32_t SendToRecords(CZTServer& server, CMessageWriter& writer, CClientLink* client, uint32_t flags) {
  // The whole target list is tested before the first send, which is what keeps an oversized
  // message from reaching some clients and not others. With three targets and a message too big
  // for the third, the first loop returns 1 and the send loop never starts. With no records at
  // all, both loops are empty and the answer is kHelperOk.
  const bool guaranteed = (flags & kNetSendGuaranteed) != 0;
  const uint64_t bits = writer.GetBitCount();
  const CMessageReader message(writer);
  std::vector<CClientLink*> targets;
  if (client != nullptr) {
    targets.push_back(client);
  } else {
    for (const auto& record : server.GetRuntime().GetClients().GetClients()) targets.push_back(record.get());
  }
  for (CClientLink* target : targets) {
    // One target without a connection stops the whole send with kHelperMissing, even when the
    // others could take the message.
    if (target->connection == nullptr) return kHelperMissing;
    if (!FitsOnConnection(*target->connection, bits, guaranteed)) return kRefused;
  }
  int32_t result = kHelperOk;
  for (CClientLink* target : targets) {
    // A failed send does not end the loop: the remaining targets still get the message and the
    // failure is remembered in the result. A return of 1 from here can therefore mean that some
    // clients did receive it.
    if (!server.GetNetMgr().SendMessage(target->connection, message, flags)) result = kRefused;
  }
  return result;
}

// The game module's message as a counted server-kind read message for the length of the call.
template <class Call>
bool WithReadMessage(CNetMessageWrite* message, Call call) {
  CMessageReader bits;
  // False means the handler was never called, either because the written bits could not be copied
  // or because no read message could be made.
  if (!CopyWrittenBits(message, &bits)) return false;
  CNetMessageReadServer* read = CNetMessageReadServer::Make(bits);
  if (read == nullptr) return false;
  // This reference keeps the message alive while the handler runs, and the matching Release gives
  // it up. A handler that wants the message after the call must hold a reference of its own.
  read->AddRef();
  call(read);
  read->Release();
  return true;
}

}  // namespace

// 14
int32_t CEngineServerInterface::SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                                           uint32_t flags) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (message == nullptr) return kHelperNullArgument;
  // The module's bits are copied out first and then written, together with the object, into a new
  // message. The null client passed to SendToRecords addresses it to every record.
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  CMessageWriter writer;
  WriteServerObjectMessage(writer, object, bits);
  return SendToRecords(*server, writer, nullptr, flags);
}

// 15
int32_t CEngineServerInterface::SendObjectMessageToServer(CEngineObject* /*object*/,
                                                          CNetMessageWrite* /*message*/, uint32_t /*flags*/) {
  // The server side has no use for this slot, so it answers 1 whatever the arguments are.
  return kRefused;
}

// 68
int32_t CEngineServerInterface::OpenClientSocket(int32_t* socket) {
  CZTServer* server = GetCurrentEngineServer();
  CUDPDriver* driver = server != nullptr ? FindUdpDriver(server->GetNetMgr(), true) : nullptr;
  if (driver == nullptr) return kHelperMissing;
  if (driver->OpenClientSocket(nullptr) != 0) return kRefused;
  // The descriptor is optional and is written only after the socket has opened, so on a failure
  // the caller's variable keeps its old value.
  if (socket != nullptr) *socket = driver->GetSocketDescriptor();
  return kHelperOk;
}

// 103
int32_t CEngineServerInterface::SendToObject(CNetMessageWrite* message, uint32_t value, CEngineObject* object,
                                             uint32_t /*unused*/) {
  if (object == nullptr || message == nullptr) return kHelperNullArgument;
  IGameInstance* instance = object->gameInstance;
  // An object without a game instance has nobody to receive the message, which is a refusal and
  // not an argument error.
  if (instance == nullptr) return kRefused;
  const bool delivered =
      WithReadMessage(message, [&](CNetMessageRead* read) { instance->OnServerObjectMessage(value, read); });
  return delivered ? kHelperOk : kRefused;
}

// 104
int32_t CEngineServerInterface::SendToServerShell(CNetMessageWrite* message, CClientLink* client,
                                                  uint32_t /*unused*/) {
  if (client == nullptr || message == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  IServerShell* shell = server != nullptr ? server->GetServerShell() : nullptr;
  if (shell == nullptr) return kHelperMissing;
  // The result tells only that the shell's handler was called; what the handler made of the
  // message is not reported back.
  const bool delivered =
      WithReadMessage(message, [&](CNetMessageRead* read) { shell->OnEngineMessage(client, read); });
  return delivered ? kHelperOk : kRefused;
}

// 105
// The bits become the object's class data, sent with its creation. Data larger than the node
// holds is refused, never cut.
int32_t CEngineServerInterface::SetObjectCreateMessage(CEngineObject* object, CNetMessageWrite* message) {
  if (object == nullptr || message == nullptr) return kHelperNullArgument;
  ReplicationNode* node = GetReplicationNode(object);
  if (node == nullptr) return kRefused;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  const uint32_t count = bits.GetLength();
  // The length is in bits and the node's capacity in bytes, hence the factor of 8. The test stands
  // before the first write to the node, so refused data leaves the earlier class data and its
  // length in place.
  if (count > kReplNodeClassDataBytes * 8) return kRefused;
  // Clearing first removes what a longer earlier message left behind. If 13 bits replace 40, only
  // the first 13 are written and the old bits after them would otherwise stay in the buffer.
  std::memset(node->classData, 0, sizeof(node->classData));
  bits.ReadData(node->classData, count);
  node->classDataBits = static_cast<uint16_t>(count);
  return kHelperOk;
}

// 106
int32_t CEngineServerInterface::SendToClientOf(CNetMessageWrite* message, PlayerEntry* player,
                                               uint32_t flags) {
  // A null player means all clients, as a null client does in SendToClient. A non-null player must
  // be a live record before its client is read.
  if (player == nullptr) return SendToClient(message, nullptr, flags);
  if (KnownPlayer(player) == nullptr) return kHelperNullArgument;
  return SendToClient(message, player->client, flags);
}

// 107
int32_t CEngineServerInterface::SendToClient(CNetMessageWrite* message, CClientLink* client, uint32_t flags) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (message == nullptr) return kHelperNullArgument;
  // Null is let through because it addresses everyone. An unknown pointer has to stop here, since
  // SendToRecords reads the target's connection without checking the record again.
  if (client != nullptr && KnownClient(client) == nullptr) return kHelperNullArgument;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  CMessageWriter writer;
  WriteServerMessage(writer, bits);
  return SendToRecords(*server, writer, client, flags);
}

// 108
bool CEngineServerInterface::IsObjectOnClient(CEngineObject* object, CClientLink* client) {
  CZTServer* server = GetCurrentEngineServer();
  // A negative handle means there is no state to look up. It must be ruled out before the cast
  // below, which would turn -1 into 4294967295.
  if (server == nullptr || object == nullptr || object->stateHandle < 0) return false;
  CServerRuntime& runtime = server->GetRuntime();
  // The handle has to belong to this very object in the current runtime; a handle value alone
  // could name a different object.
  if (!runtime.IsHandleOf(object->stateHandle, object)) return false;
  const auto handle = static_cast<uint32_t>(object->stateHandle);
  const auto isOn = [&](const CClientLink& record) {
    // A record with a negative row has no place in the replication tables yet, so nothing counts
    // as being on that client.
    return record.replicationRow >= 0 &&
           runtime.GetReplication().IsHandleOnClient(static_cast<uint32_t>(record.replicationRow), handle);
  };
  // With a client given, only that client is asked. With null, the object must be on every client,
  // and one that lacks it makes the answer false.
  if (client != nullptr) return KnownClient(client) != nullptr && isOn(*client);
  const auto& records = runtime.GetClients().GetClients();
  // Without this test the loop below would run zero times and report an object as present on all
  // of no clients.
  if (records.empty()) return false;
  for (const auto& record : records)
    if (!isOn(*record)) return false;
  return true;
}

// 109
uint32_t CEngineServerInterface::GetPlayerId(PlayerEntry* player) {
  return KnownPlayer(player) != nullptr ? player->id : kNoPlayerId;
}

// 110
bool CEngineServerInterface::IsPlayerLocal(PlayerEntry* player) {
  return KnownPlayer(player) != nullptr && player->client != nullptr && player->client->local;
}

// 111
bool CEngineServerInterface::IsClientLocal(CClientLink* client) {
  return KnownClient(client) != nullptr && client->local;
}

// 112
int32_t CEngineServerInterface::GetClientRoundTripTime(CClientLink* client, float* milliseconds) {
  if (client == nullptr || milliseconds == nullptr) return kHelperNullArgument;
  // An unknown client is answered with kHelperMissing here, the same as a known one without a
  // connection. The output is left alone in both cases.
  if (KnownClient(client) == nullptr || client->connection == nullptr) return kHelperMissing;
  *milliseconds = client->connection->GetRoundTripTime();
  return kHelperOk;
}

// 113
bool CEngineServerInterface::GetClientMaxRate(CClientLink* client, uint32_t* bitsPerSecond) {
  // All three failures share the answer false and leave the caller's value unwritten.
  if (bitsPerSecond == nullptr || KnownClient(client) == nullptr || client->connection == nullptr)
    return false;
  *bitsPerSecond = client->connection->GetMaxRate();
  return true;
}

// 114
bool CEngineServerInterface::SetClientMaxRate(CClientLink* client, uint32_t bitsPerSecond) {
  if (KnownClient(client) == nullptr || client->connection == nullptr) return false;
  return client->connection->SetMaxRate(bitsPerSecond);
}

// 115
int32_t CEngineServerInterface::SetTotalRate(uint32_t bitsPerSecond) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  server->SetTotalRate(bitsPerSecond);
  return kHelperOk;
}

// 116
PlayerEntry* CEngineServerInterface::AddPlayerOp(CClientLink* client, uint32_t index, uint32_t /*unused*/) {
  // The index is stored in eight bits, so larger values are refused before the cast: 256 would
  // otherwise become player 0.
  if (KnownClient(client) == nullptr || index > 0xFF) return nullptr;
  // CurrentClients cannot be null here, because KnownClient has just found the record through it.
  return CurrentClients()->AddPlayer(client, static_cast<uint8_t>(index));
}

// 117
int32_t CEngineServerInterface::RemovePlayerOp(CClientLink* client, uint32_t index) {
  if (client == nullptr) return kHelperNullArgument;
  // Removal is lenient: an unknown client or an index above 255 removes nothing and still answers
  // kHelperOk. Only a null client is an error.
  if (KnownClient(client) != nullptr && index <= 0xFF)
    CurrentClients()->RemovePlayer(client, static_cast<uint8_t>(index));
  return kHelperOk;
}

// 118
int32_t CEngineServerInterface::AdmitClient(CClientLink* client) {
  CZTServer* server = GetCurrentEngineServer();
  // Without a server a null client is still reported as a bad argument, and only a real pointer
  // gets kHelperMissing.
  if (server == nullptr) return client == nullptr ? kHelperNullArgument : kHelperMissing;
  // A record that went with its connection is answered as for no client.
  if (KnownClient(client) == nullptr) return kHelperNullArgument;
  return server->GetRuntime().GetClients().AdmitClient(client);
}

// 119
// A remote client's connection is closed with reason 6: the record (and its players) goes at
// once, so the game module's pointer names nothing afterwards. A local client shares the
// process: closing its loopback connection would leave the client waiting for a server that is
// still there, so it is refused (1) and the local client leaves through its own Disconnect.
int32_t CEngineServerInterface::DisconnectClient(CClientLink* client) {
  if (client == nullptr || KnownClient(client) == nullptr) return kHelperNullArgument;
  if (client->local) return kRefused;
  CNetDriverConnection* connection = client->connection;
  if (connection == nullptr || connection->GetDriver() == nullptr) return kHelperMissing;
  // This is the last use of the record and its connection, since closing takes the record away.
  // Code added after it must not read either pointer.
  connection->GetDriver()->CloseConnection(connection, kCloseReasonRefused);
  return kHelperOk;
}

// 120
int32_t CEngineServerInterface::SetPlayerPosition(PlayerEntry* player, const Vec3& position) {
  if (KnownPlayer(player) == nullptr) return kHelperNullArgument;
  player->position = position;
  return kHelperOk;
}

// 128: a save refuses a stream it cannot seek and reports write failures through the stream's
// sticky error.
int32_t CEngineServerInterface::SaveWorld(IStreamOut* stream, uint32_t flags) {
  if (stream == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  // The qv:: prefix is needed, as the plain name would find this member function and not the free
  // one that does the saving.
  qv::SaveWorld(*server, *stream, flags);
  return kHelperOk;
}

// 129
int32_t CEngineServerInterface::RestoreWorld(IStreamIn* stream, uint32_t flags) {
  // A null stream is answered with 1 here, unlike in SaveWorld, which reports a null argument.
  if (stream == nullptr) return kRefused;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  // The result of the restore is handed back unchanged, so callers can see codes beyond those
  // named in this function.
  return qv::RestoreWorld(*server, *stream, flags);
}

// 130
int32_t CEngineServerInterface::LoadWorld(const char* name) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (name == nullptr) return kHelperNullArgument;
  CServerSideScope scope;
  return server->LoadWorld(name, GetMillisecondsSinceStart());
}

// 131
int32_t CEngineServerInterface::UnloadWorld() {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  server->UnloadWorld();
  return kHelperOk;
}

// 132
int32_t CEngineServerInterface::RunWorld() {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->RunWorld();
}

// 133
int32_t CEngineServerInterface::GetUdpSocket(int32_t* socket) {
  if (socket == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  CUDPDriver* driver = server != nullptr ? FindUdpDriver(server->GetNetMgr(), false) : nullptr;
  // A missing server, a missing driver and a driver without an open socket all end as a negative
  // descriptor, so the one test below answers 61 for each of them.
  const int descriptor = driver != nullptr ? driver->GetSocketDescriptor() : -1;
  if (descriptor < 0) return kNoUdpSocket;
  *socket = descriptor;
  return kHelperOk;
}

// 135
int32_t CEngineServerInterface::SetClientReady(CClientLink* client) {
  if (KnownClient(client) == nullptr) return kHelperNullArgument;
  CurrentClients()->SetClientReady(client);
  return kHelperOk;
}

}  // namespace qv
