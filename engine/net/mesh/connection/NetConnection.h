// A mesh connection: the reliable link between two nodes of a session mesh (core/NetMesh.h).
//
// It speaks the engine's datagram format through the reliability core (engine/net/reliable) with
// the mesh rules (kMeshReliablePolicy): no pacing bucket, no statistics, no disconnect notice
// (an acknowledgement of kind 1 is read with no reason byte), 8800 payload bits at most per
// datagram, a 1184-byte receive buffer, and a timeout 12000 ms after the last datagram of any
// kind (a bad checksum counts; the first send starts the clock). On top of the core's rules:
// - no new reliable node is opened while 9 or more sent nodes are unacknowledged, so one large
//   message cannot blast hundreds of datagrams that the peer's 8-slot store would drop;
// - on the socket kind, an unreliable message that can never fit a datagram is dropped when it
//   is queued instead of blocking the messages behind it until it goes stale; on the
//   peer-to-peer kind it is sent reliably instead.
//
// Two transports:
// - socket kind: a UDP socket shared by all connections of a mesh (CSocketHolder, counted); the
//   peer is an IPv4 address and port.
// - peer-to-peer kind: the online service's peer-to-peer packets on one channel (CP2PPeer); the
//   peer is a platform id. Opening sends the 18 bytes "InitConnectRequest" on channel 5.
//
// Trust: the socket kind has no authentication, and any datagram, even garbage from a forged
// source address, refreshes the receive time; the peer-to-peer kind's sender ids are the
// platform's.
//
// Threads: main thread only; no locks. AddRef/Release are not atomic.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/message/Message.h"
#include "engine/net/online/NetOnlineService.h"
#include "engine/net/reliable/ReliableCore.h"

namespace qv {

inline constexpr uint32_t kMeshReceiveBufferBytes = 1184;
inline constexpr uint32_t kMeshConnectionTimeoutMs = 12000;
inline constexpr int32_t kMeshOpenRequestChannel = 5;
inline constexpr uint16_t kMeshDefaultPort = 27888;

// What a connection needs of the machine: the clock and socket factory, and the online service
// for the peer-to-peer kind (may be null: then no peer-to-peer connection is ever connected).
struct MeshTransport {
  NetEnvironment net;
  INetOnlineService* online = nullptr;
};

// A counted box around one UDP socket; the last release closes it.
class CSocketHolder {
 public:
  explicit CSocketHolder(std::unique_ptr<IDatagramSocket> socket);
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();
  IDatagramSocket* Get() const { return socket_.get(); }
  bool IsOpen() const { return socket_ != nullptr && socket_->IsOpen(); }

 private:
  ~CSocketHolder();
  uint32_t refs_ = 0;
  std::unique_ptr<IDatagramSocket> socket_;
};

// The peer-to-peer end of a connection.
class CP2PPeer {
 public:
  explicit CP2PPeer(INetOnlineService* online) : online_(online) {}
  // Stores the id; a valid id gets "InitConnectRequest" (18 bytes, no terminator) on channel 5.
  void Open(OnlineId peer);
  // The local user, or a session that is active or connecting without error 1 or 2.
  bool IsSessionUsable();
  // The session's error is 3 or 4.
  bool IsSessionFailed();
  void Close(int32_t channel);
  // Reported as sent whatever the platform answers.
  bool Send(const void* bytes, uint32_t size, int32_t channel);
  // One packet of `channel` from any sender, into a 1184-byte buffer.
  bool Receive(CMessageReader* packet, OnlineId* sender, int32_t channel);
  OnlineId GetPeer() const { return peer_; }

 private:
  INetOnlineService* online_;
  OnlineId peer_{};
};

class CNetConnection {
 public:
  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();
  uint32_t GetRefCount() const { return refs_; }

  bool IsSocketKind() const { return peer_ == nullptr; }
  uint32_t GetFlags() const { return flags_; }
  int32_t GetChannel() const { return channel_; }

  // Stores the address; the socket kind also builds its socket address from it.
  void SetRemoteAddress(const MeshAddress& address);
  const MeshAddress& GetRemoteAddress() const { return address_; }
  bool MatchesAddress(const MeshAddress& address) const { return address_ == address; }
  // Socket kind: a new socket bound to any address and `port` (0: the system picks); the bound
  // port (host order) goes to `boundPort`. Peer-to-peer kind: opens the peer (the open request)
  // and answers whether the stored id is valid.
  bool Open(uint16_t port, uint16_t* boundPort);
  // Takes a reference to `socket` (the manager's main connection's), replacing its own.
  void ShareSocket(CSocketHolder* socket);
  CSocketHolder* GetSocketHolder() const { return socket_; }
  // Drops the socket reference; the peer-to-peer kind clears the peer and closes the channel.
  bool Close();
  bool IsConnected();
  bool IsTimedOut();
  uint32_t GetTimeSinceReceive();
  uint32_t GetTimeSinceSend();
  // The average round trip as of the previous Update (ms), and the time of the last pong
  // (0 before the first).
  float GetRoundTripTime() const;
  uint32_t GetLastPongTime() const;

  // Queues the message's range (shares its bits). Always true; see the header block for the
  // oversize rules.
  bool QueueMessage(const CMessageReader& message, bool reliable);
  // Resends and sends what is queued; false when a datagram could not be sent or the connection
  // is not connected.
  bool SendPending();
  // SendPending, gives up a ping unanswered for 1500 ms, and takes the new round-trip average.
  void Update();
  // One datagram from the transport and its sender (socket kind: a shared socket's datagrams
  // come from every peer, so the caller routes them). False when none. True with an empty
  // datagram for one that was read but cannot be used (longer than the 1184-byte buffer, or no
  // bytes): the caller drops it, and a flood of them still counts against its read limit.
  bool ReadPacket(CMessageReader* datagram, MeshAddress* sender);
  // A received datagram of this peer, checksum byte first.
  void HandleDatagram(const CMessageReader& datagram);
  // The oldest received message; false (and an empty reader) when none.
  bool PopReceived(CMessageReader* message);
  uint32_t GetReceivedCount() const;

  // Tests and fuzzing.
  CReliableCore& Core() { return *core_; }
  const CReliableCore& Core() const { return *core_; }

 private:
  friend CNetConnection* CreateNetConnection(uint32_t, int32_t, bool, const MeshTransport&);
  class Sink;
  CNetConnection(uint32_t flags, int32_t channel, bool socketKind, const MeshTransport& transport);
  ~CNetConnection();
  bool SendDatagram(const uint8_t* bytes, size_t size);

  uint32_t refs_ = 0;
  uint32_t flags_;
  int32_t channel_;
  MeshTransport transport_;
  std::unique_ptr<CP2PPeer> peer_;  // null for the socket kind
  CSocketHolder* socket_ = nullptr;
  MeshAddress address_{};
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<CReliableCore> core_;
};

// A new connection with no reference yet (the caller adds the first). The peer-to-peer kind
// unless `socketKind`.
CNetConnection* CreateNetConnection(uint32_t flags, int32_t channel, bool socketKind,
                                    const MeshTransport& transport);

// Finds a join request or reply carried in a datagram: the bits of the first unreliable message
// and everything after them, or of the first reliable message with a nonzero length. Empty when
// the checksum byte is wrong or no such message is there.
CMessageReader ExtractConnectionlessMessage(const CMessageReader& datagram);

}  // namespace qv
