// The client's link to its server: CServerLink, the client's record of its one server connection
// (the net manager's listener while it exists), and CClientServerLink, the client service that
// owns the link, connects it (to the local server through the loopback driver, or to a server
// over UDP), sends the client's messages and the rate notice, and dispatches the server's
// messages (EngineMessages.h) to the client shell, the client replication and game instances.
//
// Contract
// - CServerLink accepts one connection (a second is refused), sets that connection's maximum
//   rate to the client's rate, and when the connection goes tells the client shell
//   (OnDisconnected with 81 for reason 6, else 0, and the client's error text) inside a
//   client-side scope. Its client id for player index 0 is 255 (none) until server message 9.
// - CClientServerLink results: ConnectToServer 9 when a link exists, 8 without a UDP driver, else
//   the driver's answer (the link is kept only on 0). GetClientId 60 for a non-zero player index,
//   63 without a link or while the id is 255. GetServerAddress 60 for null arguments, 63 when not
//   connected, 1 when the connection has no address. IsServerLinkLocal 1 without a link. Sends
//   answer 73 without a connection, 1 when the send fails or the message does not fit the
//   connection whole (FitsOnConnection: it is refused, never cut), 60 for a non-zero player
//   index (nothing is sent).
// - Server message 4 with a version other than 7 formats error 78 ("INVALIDNETVERSION", inserts 7
//   and the received value) into the client's error text and fails the dispatch with 78; the
//   client frame then drops the connection on the next frame. A server rate below the
//   connection's maximum lowers the maximum; a higher one leaves it.
// - A replication message (7) or movement message (8) that the client replication refuses
//   fails the dispatch with kBrokenReplicationMessage: the mirror no longer matches the server,
//   so the connection is dropped on the next frame.
// - The rate notice (message 7, guaranteed) goes out only when the code (bits per second / 8000)
//   differs from the last one sent on this link; a new link starts with no code sent, so every
//   server hears the client's rate at least once.
// - The local server is what the client's local-server steps install (ILocalServerHost); the
//   client replication is installed as an IServerStreamReader. Without one, messages 7 and 8
//   are read and dropped.
// - "NetworkStats.ResetConnStats" resets the statistics of the server's net manager when a
//   server exists, else of the client's.
//
// Threads: main thread only, every operation (the client frame and the IEngineClient operations).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientServices.h"
#include "engine/net/enginemsg/EngineMessages.h"

namespace qv {

class CClientServerLink;
class CEngineObject;
class CNetDriver;
class IClientShell;
class NetMgr;

inline constexpr int32_t kLinkExists = 9;
inline constexpr int32_t kNoUdpDriver = 8;
inline constexpr int32_t kNullArgument = 60;
inline constexpr int32_t kNotConnected = 63;
inline constexpr int32_t kNoConnection = 73;
inline constexpr int32_t kInvalidNetVersionError = 78;
inline constexpr uint32_t kDisconnectRefused = 81;
inline constexpr int32_t kBrokenReplicationMessage = 1;

// What the link needs of the engine client.
class IServerLinkClient {
 public:
  virtual ~IServerLinkClient() = default;
  // Null while no client shell exists.
  virtual IClientShell* GetShell() = 0;
  // The client's error text (UTF-8).
  virtual std::string GetErrorText() = 0;
  virtual void FormatError(int code, std::initializer_list<ErrorInsert> inserts) = 0;
  // The client's frame stamp in ms (the connection value a new link hands the driver).
  virtual uint32_t GetFrameStamp() = 0;
};

// The process's engine client (GetCurrentEngineClient) as the link sees it.
IServerLinkClient& GetCurrentClientForLink();

// The local server, as the client's local-server steps provide it.
class ILocalServerHost {
 public:
  virtual ~ILocalServerHost() = default;
  // 0, or the frame error code the client reports.
  virtual int32_t RunLocalServerFrame() = 0;
  // The server's loopback driver; null when it has none.
  virtual CNetDriver* GetLoopbackDriver() = 0;
};

// The client replication, as the link feeds it.
class IServerStreamReader {
 public:
  virtual ~IServerStreamReader() = default;
  // Message 7's records (after the leading server time); false: the message is broken.
  virtual bool ReadServerBatch(CMessageReader& reader) = 0;
  // Message 8's whole body; false: the message is broken.
  virtual bool ReadObjectUpdates(CMessageReader& reader) = 0;
  // Told on every new connection and by server message 9.
  virtual void SetRemoteLink(bool remote) = 0;
};

class CServerLink final : public INetConnectionListener {
 public:
  CServerLink(CClientServerLink& owner, uint32_t stamp);
  ~CServerLink() override = default;
  CServerLink(const CServerLink&) = delete;
  CServerLink& operator=(const CServerLink&) = delete;

  bool OnConnectionAdded(CNetDriverConnection* connection, bool local) override;
  void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) override;

  // Asks the UDP driver (made when missing) to connect with the stamp as the connection value;
  // kNoUdpDriver when there is none. Clears the local flag.
  int32_t Connect(NetMgr& netMgr, const char* addressText, ConnectProgressCallback progress, void* userData);
  // Reads the u32 ms and gives the client shell ms / 1000 seconds.
  void HandleServerTime(CMessageReader& reader);

  bool IsRemote() const { return !local_; }
  // Remote and bit 1 of flags clear: vectors and rotations go compressed.
  bool UseCompression(uint32_t flags) const { return IsRemote() && (flags & 2) == 0; }

  CNetDriverConnection* GetConnection() const { return connection_; }
  void ForgetConnection() { connection_ = nullptr; }
  uint32_t GetStamp() const { return stamp_; }
  uint8_t GetClientId() const { return clientId_; }
  void SetClientId(uint8_t id) { clientId_ = id; }
  bool IsLocal() const { return local_; }
  void SetLocal(bool local) { local_ = local; }

 private:
  CClientServerLink& owner_;
  uint32_t stamp_;
  CNetDriverConnection* connection_ = nullptr;
  uint8_t clientId_ = kNoClientId;
  bool local_ = false;
};

class CClientServerLink final : public IClientServerLink, private IClientMessageSink {
 public:
  // `clientListener` is the client's own listener (what the net manager gets back when the link
  // goes). Null `client`: the process's engine client.
  CClientServerLink(NetMgr& netMgr, INetConnectionListener* clientListener,
                    IServerLinkClient* client = nullptr);
  ~CClientServerLink() override;
  CClientServerLink(const CClientServerLink&) = delete;
  CClientServerLink& operator=(const CClientServerLink&) = delete;

  // IClientServerLink
  bool IsConnected() const override;
  void SendRateNotice(uint32_t bitsPerSecond) override;
  bool HasLocalServer() const override { return localServer_ != nullptr; }
  int32_t RunLocalServerFrame() override;
  int32_t DispatchServerMessages() override;
  void DropConnection() override;
  void Delete() override;
  CClientServerLink* AsClientServerLink() override { return this; }

  // Connecting (the IEngineClient operations).
  bool ConnectToLocalServer();
  int32_t ConnectToServer(const char* addressText, ConnectProgressCallback progress, void* userData);
  int32_t GetClientId(uint32_t playerIndex, uint8_t* id) const;
  // address: 4 bytes, least significant first; port in host order.
  int32_t GetServerAddress(uint8_t* address, uint16_t* port) const;
  int32_t IsServerLinkLocal(bool* local) const;

  // Sending (the IEngineClient operations). flags bit 0 asks for guaranteed delivery.
  int32_t SendToServer(const CMessageReader& payload, uint32_t flags);
  int32_t SendToServerWithObject(const CMessageReader& payload, uint32_t playerIndex, uint32_t flags);
  // Message 6: the object's reference (client kind) and the message.
  int32_t SendObjectMessageToServer(const CEngineObject* object, const CMessageReader& message,
                                    uint32_t flags);
  // Message 12, guaranteed: the bundle of that name hash is loaded (or no longer loaded) here.
  int32_t SendBundleReady(uint32_t nameHash, bool loaded);

  void SetLocalServer(ILocalServerHost* host) { localServer_ = host; }
  void SetStreamReader(IServerStreamReader* reader) { streamReader_ = reader; }
  CServerLink* GetLink() const { return link_.get(); }
  // The rate the client asks of the server (what a new connection's maximum is set to).
  uint32_t GetClientRate() const { return clientRate_; }
  void SetClientRate(uint32_t bitsPerSecond) { clientRate_ = bitsPerSecond; }
  const ClientMessageTable& GetMessageTable() const { return table_; }
  NetMgr& GetNetMgr() const { return netMgr_; }
  IServerLinkClient& GetClient() const { return *client_; }

 private:
  friend class CServerLink;

  int32_t Send(CMessageWriter& writer, uint32_t flags);
  // A new link as the net manager's listener.
  CServerLink* MakeLink();
  void DeleteLink();

  // IClientMessageSink
  int32_t OnNetVersion(uint32_t version, uint32_t serverRate) override;
  int32_t OnServerSignal() override;
  int32_t OnWorldInfo(const char* worldName, double gameTime) override;
  int32_t OnReplication(CMessageReader& records) override;
  int32_t OnObjectUpdates(CMessageReader& records) override;
  int32_t OnServerTime(uint32_t ms) override;
  int32_t OnClientId(uint32_t playerIndex, uint8_t clientId, bool local) override;
  int32_t OnServerMessage(const CMessageReader& payload) override;
  int32_t OnObjectMessage(CEngineObject* object, const CMessageReader& message) override;

  NetMgr& netMgr_;
  INetConnectionListener* clientListener_;
  IServerLinkClient* client_;
  std::unique_ptr<CServerLink> link_;
  ClientMessageTable table_;
  ILocalServerHost* localServer_ = nullptr;
  IServerStreamReader* streamReader_ = nullptr;
  uint32_t clientRate_;
  uint16_t lastRateCode_ = 0;
  bool rateSent_ = false;
};

}  // namespace qv
