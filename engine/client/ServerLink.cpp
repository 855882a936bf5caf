/*
 * Keeps the client's single server link and carries traffic both ways over it. Connecting creates
 * a link object, installs it as the net manager's listener and then starts the loopback or UDP
 * connection, which the link records once it is reported. Outgoing messages are written to a
 * buffer and pass through one send routine that checks connection and size. Incoming ones are
 * dispatched through a message table to handlers that call the client shell, the stream reader or
 * a game instance; a non-zero handler result means failure.
 */
#include "engine/client/ServerLink.h"

#include "engine/app/gamemodule/ClientShell.h"
#include "engine/client/EngineClient.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/TextConvert.h"
#include "engine/net/mgr/NetMgr.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

// Looks up the engine client on every call instead of storing it, so it keeps working when the
// client is created later or goes away. Without a client it gives a null shell and an empty error
// text, and FormatError does nothing.
class CCurrentClientForLink final : public IServerLinkClient {
 public:
  IClientShell* GetShell() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr ? client->GetClientShell() : nullptr;
  }
  std::string GetErrorText() override {
    CZTClient* client = GetCurrentEngineClient();
    return client != nullptr ? client->GetErrorText() : std::string();
  }
  void FormatError(int code, std::initializer_list<ErrorInsert> inserts) override {
    if (CZTClient* client = GetCurrentEngineClient()) client->FormatError(code, inserts);
  }
  uint32_t GetFrameStamp() override { return GetMillisecondsSinceStart(); }
};

}  // namespace

// The object is built on first use and holds no state, so all links can share it.
IServerLinkClient& GetCurrentClientForLink() {
  static CCurrentClientForLink client;
  return client;
}

// ---- CServerLink ----

CServerLink::CServerLink(CClientServerLink& owner, uint32_t stamp) : owner_(owner), stamp_(stamp) {}

// Returning false refuses the connection, and the one already held stays untouched.
bool CServerLink::OnConnectionAdded(CNetDriverConnection* connection, bool /*local*/) {
  if (connection_ != nullptr) return false;
  connection_ = connection;
  // This is the starting limit; OnNetVersion may lower it once the server has told its own rate.
  connection->SetMaxRate(owner_.GetClientRate());
  if (owner_.streamReader_ != nullptr) owner_.streamReader_->SetRemoteLink(IsRemote());
  return true;
}

void CServerLink::OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) {
  // Only the link's own connection (or the one it just dropped) is reported.
  if (connection_ != nullptr && connection != connection_) return;
  // Cleared before the shell is told, so IsConnected() is already false inside OnDisconnected, and
  // cleared even when there is no shell.
  connection_ = nullptr;
  IClientShell* shell = owner_.GetClient().GetShell();
  if (shell == nullptr) return;
  // Lives until the function returns, so the shell's callback runs inside the client-side scope.
  CClientSideScope scope;
  const std::string text = owner_.GetClient().GetErrorText();
  // UTF-16 never needs more units than UTF-8 needs bytes (a four-byte character becomes two
  // units), so the byte count plus one for the terminator is always enough.
  std::u16string wide(text.size() + 1, u'\0');
  Utf8ToUtf16(text.c_str(), wide.data(), wide.size());
  shell->OnDisconnected(reason == kCloseReasonRefused ? kDisconnectRefused : 0, wide.c_str());
}

int32_t CServerLink::Connect(NetMgr& netMgr, const char* addressText, ConnectProgressCallback progress,
                             void* userData) {
  local_ = false;
  CNetDriver* driver = netMgr.FindOrCreateDriver(kNetDriverUdp);
  if (driver == nullptr) return kNoUdpDriver;
  return driver->Connect(addressText, progress, stamp_, userData);
}

// Consumes the 32 bits even without a shell, so the reader stands behind the time either way. 1500
// ms reaches the shell as 1.5 seconds.
void CServerLink::HandleServerTime(CMessageReader& reader) {
  const uint32_t ms = reader.ReadBits(32);
  if (IClientShell* shell = owner_.GetClient().GetShell())
    shell->SetServerTime(static_cast<double>(ms) / 1000.0);
}

// ---- CClientServerLink ----

CClientServerLink::CClientServerLink(NetMgr& netMgr, INetConnectionListener* clientListener,
                                     IServerLinkClient* client)
    : netMgr_(netMgr),
      clientListener_(clientListener),
      client_(client != nullptr ? client : &GetCurrentClientForLink()),
      clientRate_(kDefaultClientRate) {
  // The table is given this object as its message sink, so the object has to outlive any dispatch
  // that uses the table.
  FillClientMessageTable(table_, this);
}

CClientServerLink::~CClientServerLink() { DeleteLink(); }

bool CClientServerLink::IsConnected() const { return link_ != nullptr && link_->GetConnection() != nullptr; }

// The new rate is stored even when nothing is sent, so the next connection starts with it. The
// code is remembered only after a successful send; a notice that fails, for example while not
// connected, is tried again on the next call.
void CClientServerLink::SendRateNotice(uint32_t bitsPerSecond) {
  clientRate_ = bitsPerSecond;
  const uint16_t code = RateCodeFromBitsPerSecond(bitsPerSecond);
  if (rateSent_ && code == lastRateCode_) return;
  CMessageWriter writer;
  WriteRateCode(writer, code);
  if (Send(writer, kNetSendGuaranteed) != 0) return;
  lastRateCode_ = code;
  rateSent_ = true;
}

int32_t CClientServerLink::RunLocalServerFrame() {
  return localServer_ != nullptr ? localServer_->RunLocalServerFrame() : 0;
}

int32_t CClientServerLink::DispatchServerMessages() { return qv::DispatchServerMessages(netMgr_, table_); }

// Only forgets the connection and keeps the link object, so a new connect attempt is still refused
// until Delete runs.
void CClientServerLink::DropConnection() {
  if (link_ != nullptr) link_->ForgetConnection();
}

void CClientServerLink::Delete() { DeleteLink(); }

// Callers check first that no link exists. Clearing rateSent_ makes the next rate notice go out
// even if its code equals the one sent on the previous link.
CServerLink* CClientServerLink::MakeLink() {
  link_ = std::make_unique<CServerLink>(*this, client_->GetFrameStamp());
  rateSent_ = false;
  netMgr_.SetListener(link_.get());
  return link_.get();
}

void CClientServerLink::DeleteLink() {
  if (link_ == nullptr) return;
  // The net manager holds a plain pointer to the link, so it must let go before the link is
  // destroyed. A listener installed by someone else is left in place.
  if (netMgr_.GetListener() == link_.get()) netMgr_.SetListener(nullptr);
  link_.reset();
}

// Both loopback drivers are checked before MakeLink, so a failure here leaves no link and the
// listener unchanged.
bool CClientServerLink::ConnectToLocalServer() {
  if (localServer_ == nullptr || link_ != nullptr) return false;
  CNetDriver* serverDriver = localServer_->GetLoopbackDriver();
  CNetDriver* clientDriver = netMgr_.FindOrCreateDriver(kNetDriverLoopback);
  if (serverDriver == nullptr || clientDriver == nullptr) return false;
  CServerLink* link = MakeLink();
  clientDriver->Pair(serverDriver);
  // Set before the update, so a connection reported during it is treated as local and not as
  // remote.
  link->SetLocal(true);
  netMgr_.Update();
  return true;
}

// The link has to exist before connecting, because it is the listener the new connection is
// reported to. On failure it is deleted again, and the client's own listener returns if none is
// installed.
int32_t CClientServerLink::ConnectToServer(const char* addressText, ConnectProgressCallback progress,
                                           void* userData) {
  if (link_ != nullptr) return kLinkExists;
  CServerLink* link = MakeLink();
  const int32_t result = link->Connect(netMgr_, addressText, progress, userData);
  if (result != 0) {
    DeleteLink();
    if (netMgr_.GetListener() == nullptr) netMgr_.SetListener(clientListener_);
  }
  return result;
}

// A link whose id has not arrived yet counts as not connected, and *id is written only on success.
int32_t CClientServerLink::GetClientId(uint32_t playerIndex, uint8_t* id) const {
  if (playerIndex != 0 || id == nullptr) return kNullArgument;
  if (link_ == nullptr || link_->GetClientId() == kNoClientId) return kNotConnected;
  *id = link_->GetClientId();
  return 0;
}

int32_t CClientServerLink::GetServerAddress(uint8_t* address, uint16_t* port) const {
  if (address == nullptr || port == nullptr) return kNullArgument;
  if (!IsConnected()) return kNotConnected;
  return link_->GetConnection()->GetAddress(address, port) ? 0 : 1;
}

// A null pointer is allowed; the result then only tells whether a link exists.
int32_t CClientServerLink::IsServerLinkLocal(bool* local) const {
  if (link_ == nullptr) return 1;
  if (local != nullptr) *local = link_->IsLocal();
  return 0;
}

// All outgoing client messages pass through here. The size is checked before the net manager sees
// the message, so one that does not fit gives 1 and no part of it is sent.
int32_t CClientServerLink::Send(CMessageWriter& writer, uint32_t flags) {
  if (!IsConnected()) return kNoConnection;
  CNetDriverConnection* connection = link_->GetConnection();
  if (!FitsOnConnection(*connection, writer.GetBitCount(), (flags & kNetSendGuaranteed) != 0)) return 1;
  const CMessageReader message(writer);
  return netMgr_.SendMessage(connection, message, flags) ? 0 : 1;
}

int32_t CClientServerLink::SendToServer(const CMessageReader& payload, uint32_t flags) {
  CMessageWriter writer;
  WriteClientMessage(writer, payload);
  return Send(writer, flags);
}

int32_t CClientServerLink::SendBundleReady(uint32_t nameHash, bool loaded) {
  CMessageWriter writer;
  WriteBundleReady(writer, nameHash, loaded);
  // Flag bit 0 asks for guaranteed delivery.
  return Send(writer, 1);
}

int32_t CClientServerLink::SendToServerWithObject(const CMessageReader& payload, uint32_t playerIndex,
                                                  uint32_t flags) {
  if (playerIndex != 0) return kNullArgument;
  CMessageWriter writer;
  WritePlayerMessage(writer, payload);
  return Send(writer, flags);
}

int32_t CClientServerLink::SendObjectMessageToServer(const CEngineObject* object,
                                                     const CMessageReader& message, uint32_t flags) {
  CMessageWriter writer;
  WriteClientObjectMessage(writer, object, message);
  return Send(writer, flags);
}

// ---- server messages ----

int32_t CClientServerLink::OnNetVersion(uint32_t version, uint32_t serverRate) {
  // On a mismatch both versions go into the client's error text, which OnConnectionRemoved later
  // reads for the shell. The rate is not touched in that case.
  if (version != kEngineNetVersion) {
    client_->FormatError(kInvalidNetVersionError, {kEngineNetVersion, version});
    return kInvalidNetVersionError;
  }
  CNetDriverConnection* connection = link_ != nullptr ? link_->GetConnection() : nullptr;
  // The rate can only go down here: with a maximum of 100000, a server rate of 64000 lowers it to
  // 64000, while 200000 changes nothing.
  if (connection != nullptr && serverRate < connection->GetMaxRate()) connection->SetMaxRate(serverRate);
  return 0;
}

int32_t CClientServerLink::OnServerSignal() {
  if (IClientShell* shell = client_->GetShell()) shell->OnServerSignal();
  return 0;
}

int32_t CClientServerLink::OnWorldInfo(const char* worldName, double gameTime) {
  if (IClientShell* shell = client_->GetShell()) shell->OnWorldInfo(worldName, gameTime);
  return 0;
}

int32_t CClientServerLink::OnServerTime(uint32_t ms) {
  if (IClientShell* shell = client_->GetShell()) shell->SetServerTime(static_cast<double>(ms) / 1000.0);
  return 0;
}

// Without a stream reader the records are ignored and 0 is returned, so the dispatch does not
// fail.
int32_t CClientServerLink::OnReplication(CMessageReader& records) {
  if (streamReader_ == nullptr) return 0;
  return streamReader_->ReadServerBatch(records) ? 0 : kBrokenReplicationMessage;
}

int32_t CClientServerLink::OnObjectUpdates(CMessageReader& records) {
  if (streamReader_ == nullptr) return 0;
  return streamReader_->ReadObjectUpdates(records) ? 0 : kBrokenReplicationMessage;
}

// Only player index 0 is supported; other indices are ignored without failing the dispatch. The
// local flag sent by the server replaces the one set while connecting, and the stream reader is
// told so that both agree.
int32_t CClientServerLink::OnClientId(uint32_t playerIndex, uint8_t clientId, bool local) {
  if (link_ == nullptr || playerIndex != 0) return 0;
  link_->SetClientId(clientId);
  link_->SetLocal(local);
  if (streamReader_ != nullptr) streamReader_->SetRemoteLink(!local);
  return 0;
}

int32_t CClientServerLink::OnServerMessage(const CMessageReader& payload) {
  IClientShell* shell = client_->GetShell();
  if (shell == nullptr) return 0;
  CNetMessageReadClient* message = CNetMessageReadClient::Make(payload);
  if (message == nullptr) return 0;
  // The reference held across the call keeps the message alive until OnMessage returns, even if
  // the shell takes and releases references of its own.
  message->AddRef();
  shell->OnMessage(message);
  message->Release();
  return 0;
}

int32_t CClientServerLink::OnObjectMessage(CEngineObject* object, const CMessageReader& message) {
  DeliverToClientInstance(object, message);
  return 0;
}

// ---- console ----

namespace {

// Resets one net manager only: the server's when it is live, else the client's. With neither, the
// command reports failure.
bool ResetConnStats(int /*argc*/, const char* const* /*argv*/) {
  NetMgr* manager = NetMgr::GetLive(NetMgrRole::kServer);
  if (manager == nullptr) manager = NetMgr::GetLive(NetMgrRole::kClient);
  if (manager == nullptr) return false;
  manager->ResetConnStats();
  return true;
}

}  // namespace

CConsoleCommand g_networkStatsResetConnStats("NetworkStats.ResetConnStats", &ResetConnStats,
                                             "Reset connection stats");

}  // namespace qv
