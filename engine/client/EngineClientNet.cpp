/*
 * Passes calls about messages, servers, sockets, content and the entered world on to the object
 * that does the work: the current client, its server link, its content packages or its world. That
 * object is looked up again on each call, and if it is missing the call ends with an error code,
 * null, false or no action. An object message is first copied into a bit reader. It then goes
 * either straight to a game instance found through the client object slots, or through the server
 * link. The UDP calls reach their driver through the net manager of the link, so they find none
 * without a link.
 */
#include "engine/client/ClientContent.h"
#include "engine/client/ClientNet.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/client/ServerLink.h"
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/mesh/Mesh.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessage.h"
#include "engine/net/netmessage/NetMessageBits.h"
#include "engine/net/udpdriver/UdpDriver.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"

namespace qv {
namespace {

// Shared by several causes: an object of the wrong kind, bits that could not be copied, no
// instance to deliver to, and a socket that did not open. A caller cannot tell them apart.
constexpr int32_t kRefused = 1;
constexpr int32_t kNoUdpSocket = 61;
// Marks both an object without an id and an object without a client object slot, so 0xFFFF can be
// neither a real id nor a usable slot.
constexpr uint16_t kNoObjectId = 0xFFFF;

// Null means either no client or a client without a link; the callers treat both alike.
CClientServerLink* CurrentServerLink() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetServerLink() : nullptr;
}

// The object sharing the client object slot of `object` (first: the server's half), or null.
CEngineObject* SlotPartner(const CEngineObject* object, bool first) {
  const IClientObjectSlots* slots = GetClientObjectSlots();
  if (slots == nullptr) return nullptr;
  const uint16_t slot = slots->GetObjectSlot(object);
  // The marker is tested before the range, so an object without a slot is turned away whatever the
  // count is. With a count of 4, slots 0 to 3 pass and 4 is refused, which keeps the lookup below
  // within the table.
  if (slot == kNoObjectId || slot >= slots->GetSlotCount()) return nullptr;
  return slots->GetSlotObject(slot, first);
}

// The instance gets a client-kind read message of the bits for the length of the call.
template <class Call>
bool DeliverToInstance(CEngineObject* target, const CMessageReader& bits, Call call) {
  // An object may exist without a game instance; the false here becomes a refusal in both callers.
  if (target == nullptr || target->gameInstance == nullptr) return false;
  CNetMessageReadClient* read = CNetMessageReadClient::Make(bits);
  if (read == nullptr) return false;
  // This reference keeps the message alive while the instance reads it. It is given back right
  // after the call, so an instance that wants the message for longer must take a reference of its
  // own.
  read->AddRef();
  call(target->gameInstance, read);
  read->Release();
  return true;
}

}  // namespace

// 14
// Only for an object made on this client alone: the message goes to the game instance of the
// first object of its client object slot.
int32_t CEngineClientInterface::SendObjectMessageToClients(CEngineObject* object, CNetMessageWrite* message,
                                                           uint32_t /*flags*/) {
  if (object == nullptr || message == nullptr) return kHelperNullArgument;
  // Either mark is enough to refuse. A replicated object is turned away even with id 0xFFFF, and
  // so is an unreplicated one with id 7; only an unreplicated object without an id goes on.
  if (object->HasState(kObjectStateReplicated) || object->objectId != kNoObjectId) return kRefused;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  // Passing true picks the server's half of the slot. That half receives the message through
  // OnClientMessage, while the opposite direction in SendObjectMessageToServer uses OnMessage.
  const bool delivered = DeliverToInstance(
      SlotPartner(object, true), bits,
      [](IGameInstance* instance, CNetMessageRead* read) { instance->OnClientMessage(read); });
  return delivered ? kHelperOk : kRefused;
}

// 15
// Only for replicated objects: one without an object id hands the message to the instance of the
// second object of its client object slot; one with an id sends message 6 to the server.
int32_t CEngineClientInterface::SendObjectMessageToServer(CEngineObject* object, CNetMessageWrite* message,
                                                          uint32_t flags) {
  if (object == nullptr || message == nullptr) return kHelperNullArgument;
  if (!object->HasState(kObjectStateReplicated)) return kRefused;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  // This branch returns before the link is looked up, so local delivery works without any server
  // link.
  if (object->objectId == kNoObjectId) {
    const bool delivered =
        DeliverToInstance(SlotPartner(object, false), bits,
                          [](IGameInstance* instance, CNetMessageRead* read) { instance->OnMessage(read); });
    return delivered ? kHelperOk : kRefused;
  }
  CClientServerLink* link = CurrentServerLink();
  if (link == nullptr) return kNoConnection;
  return link->SendObjectMessageToServer(object, bits, flags);
}

// 68
int32_t CEngineClientInterface::OpenClientSocket(int32_t* socket) {
  CClientServerLink* link = CurrentServerLink();
  CUDPDriver* driver = link != nullptr ? FindUdpDriver(link->GetNetMgr(), true) : nullptr;
  if (driver == nullptr) return kHelperMissing;
  // A non-zero answer from the driver is its error; it is reduced to the general refusal and the
  // driver's own code is lost.
  if (driver->OpenClientSocket(nullptr) != 0) return kRefused;
  if (socket != nullptr) *socket = driver->GetSocketDescriptor();
  return kHelperOk;
}

// 112
bool CEngineClientInterface::StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                                               uint32_t maxConnections) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->StartHostedServer(createData, port, bindAddress, maxConnections);
}

// 113
bool CEngineClientInterface::StartLocalServer(void* createData) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->StartLocalServer(createData);
}

// 114
void CEngineClientInterface::DestroyLocalServer() {
  if (CZTClient* client = GetCurrentEngineClient()) client->DestroyLocalServer();
}

// 115
bool CEngineClientInterface::ConnectToLocalServer() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->ConnectToLocalServer();
}

// 116
int32_t CEngineClientInterface::ConnectToServer(const char* address, ConnectProgressCallback progress,
                                                void* userData) {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->ConnectToServer(address, progress, userData) : kHelperMissing;
}

// 117
int32_t CEngineClientInterface::GetClientId(uint32_t playerIndex, uint8_t* id) {
  CClientServerLink* link = CurrentServerLink();
  return link != nullptr ? link->GetClientId(playerIndex, id) : kHelperMissing;
}

// 118
// The rate goes to the server with the next frame's rate notice while in a world; a connection
// made later starts with it as its maximum, and a UDP connection request asks for it.
int32_t CEngineClientInterface::SetBandwidth(uint32_t bitsPerSecond) {
  CZTClient* client = GetCurrentEngineClient();
  if (client == nullptr) return kHelperMissing;
  // Stored in the client before the link is looked at, so the rate is kept even when there is no
  // link yet.
  client->SetRate(bitsPerSecond);
  if (CClientServerLink* link = client->GetServerLink()) {
    link->SetClientRate(bitsPerSecond);
    // The driver is told separately from the link, because the connection request is made by the
    // driver. Without a UDP driver this step is skipped and the call still succeeds.
    if (CUDPDriver* driver = FindUdpDriver(link->GetNetMgr(), false)) driver->SetRequestRate(bitsPerSecond);
  }
  return kHelperOk;
}

// 119
void CEngineClientInterface::Disconnect() {
  if (CZTClient* client = GetCurrentEngineClient()) client->Disconnect();
}

// 120
bool CEngineClientInterface::IsConnected() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->IsConnected();
}

// 121
void CEngineClientInterface::RequestQuit() {
  if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuit();
}

// 122
void CEngineClientInterface::RequestQuitWithCode(int32_t code) {
  if (CZTClient* client = GetCurrentEngineClient()) client->RequestQuitWithCode(code);
}

// 129
int32_t CEngineClientInterface::SendToServer(CNetMessageWrite* message, uint32_t flags) {
  // Checked ahead of the link, so a null message is reported as such even when there is no
  // connection.
  if (message == nullptr) return kHelperNullArgument;
  CClientServerLink* link = CurrentServerLink();
  if (link == nullptr) return kNoConnection;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  return link->SendToServer(bits, flags);
}

// 130
int32_t CEngineClientInterface::SendToServerWithObject(CNetMessageWrite* message, uint32_t playerIndex,
                                                       uint32_t flags) {
  if (message == nullptr || playerIndex != 0) return kHelperNullArgument;
  CClientServerLink* link = CurrentServerLink();
  if (link == nullptr) return kNoConnection;
  CMessageReader bits;
  if (!CopyWrittenBits(message, &bits)) return kRefused;
  return link->SendToServerWithObject(bits, playerIndex, flags);
}

// 131
int32_t CEngineClientInterface::GetServerAddress(uint8_t* address, uint16_t* port) {
  CClientServerLink* link = CurrentServerLink();
  return link != nullptr ? link->GetServerAddress(address, port) : kHelperMissing;
}

// 132
INetMesh* CEngineClientInterface::CreateNetMesh() {
  if (GetCurrentEngineClient() == nullptr) return nullptr;
  // The qualified name is needed: inside this member function a plain CreateNetMesh would find the
  // member, which takes no arguments, and hide the free function. CreateNetGroup below needs it
  // for the same reason, and there the plain name would also find only the member.
  return ::qv::CreateNetMesh(0, 0, GetSystemMeshEnvironment(ClientOnlineService()));
}

// 133
INetGroup* CEngineClientInterface::CreateNetGroup() {
  if (GetCurrentEngineClient() == nullptr) return nullptr;
  return ::qv::CreateNetGroup(GetSystemMeshEnvironment(ClientOnlineService()));
}

// 136
int32_t CEngineClientInterface::GetUdpSocket(int32_t* socket) {
  if (socket == nullptr) return kHelperNullArgument;
  CClientServerLink* link = CurrentServerLink();
  CUDPDriver* driver = link != nullptr ? FindUdpDriver(link->GetNetMgr(), false) : nullptr;
  // A missing driver is turned into -1, so the single test below covers both no driver and a
  // driver without an open socket. A descriptor of 0 counts as valid.
  const int descriptor = driver != nullptr ? driver->GetSocketDescriptor() : -1;
  if (descriptor < 0) return kNoUdpSocket;
  *socket = descriptor;
  return kHelperOk;
}

// 137
int32_t CEngineClientInterface::IsServerLinkLocal(bool* local) {
  CClientServerLink* link = CurrentServerLink();
  return link != nullptr ? link->IsServerLinkLocal(local) : kHelperMissing;
}

// 138-141: the client's content packages (ClientContent.h).
namespace {
// Adds the content lookup to the same unnamed namespace as the helpers at the top. Null covers a
// missing client as well as a client without content packages.
CClientContent* CurrentContentPackages() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr ? client->GetContentPackages() : nullptr;
}
}  // namespace

// 138
int32_t CEngineClientInterface::StartContentScan(uint32_t kind, bool force) {
  CClientContent* content = CurrentContentPackages();
  return content != nullptr ? content->StartContentScan(kind, force) : kHelperMissing;
}

// 139
bool CEngineClientInterface::IsContentReady(uint32_t flag) {
  const CClientContent* content = CurrentContentPackages();
  return content != nullptr && content->IsContentReady(flag);
}

// 140
int32_t CEngineClientInterface::MountContentPackages(uint32_t value) {
  CClientContent* content = CurrentContentPackages();
  return content != nullptr ? content->MountContentPackages(value) : kHelperMissing;
}

// 141
int32_t CEngineClientInterface::UnmountContentPackages() {
  CClientContent* content = CurrentContentPackages();
  return content != nullptr ? content->UnmountContentPackages() : kHelperMissing;
}

// 142
bool CEngineClientInterface::EnterWorld(const char* worldName, double serverTime) {
  CZTClient* client = GetCurrentEngineClient();
  // The client is tested first, so false can mean that there is no client as well as that the
  // client itself answered false.
  return client != nullptr && client->EnterWorld(worldName, serverTime);
}

// 143
void CEngineClientInterface::ExitWorld() {
  if (CZTClient* client = GetCurrentEngineClient()) client->ExitWorld();
}

// 144
bool CEngineClientInterface::IsInWorld() {
  CZTClient* client = GetCurrentEngineClient();
  return client != nullptr && client->IsInWorld();
}

// 145
int32_t CEngineClientInterface::SetBlockSystemKeys(bool block) {
  CZTClient* client = GetCurrentEngineClient();
  if (client == nullptr) return kHelperMissing;
  client->SetBlockSystemKeys(block);
  return kHelperOk;
}

// 146
int32_t CEngineClientInterface::GetBlockSystemKeys(bool* block) {
  // Comes before the client lookup, so a null pointer is reported as a null argument even while
  // there is no client.
  if (block == nullptr) return kHelperNullArgument;
  CZTClient* client = GetCurrentEngineClient();
  if (client == nullptr) return kHelperMissing;
  *block = client->BlocksSystemKeys();
  return kHelperOk;
}

// 147
void CEngineClientInterface::UpdateObjects() {
  // Needs a world and not just a client; between worlds the lookup may give null, and the pass is
  // then skipped.
  if (CClientWorld* world = CurrentClientWorld()) world->UpdateObjects();
}

}  // namespace qv
