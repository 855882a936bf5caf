// The connection manager of one mesh: the main connection (the socket owner for the socket kind,
// the receive point for both kinds), the list of node connections, and the two queues that the
// mesh empties every frame: connectionless messages (join requests and replies, recognised by
// the protocol word) and datagrams from unknown senders.
//
// Limits against a flood: Poll reads at most kMeshPollDatagramLimit datagrams per call, and each
// queue keeps at most kMeshQueueLimit entries (further ones are dropped and counted).
//
// While it exists the manager holds one peer-to-peer session acceptor reference on the online
// service, so session requests from other users are accepted while any mesh exists.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/net/mesh/connection/NetConnection.h"

namespace qv {

inline constexpr uint32_t kMeshProtocolWord = 0x01337f10;
inline constexpr uint32_t kMeshPollDatagramLimit = 1024;
inline constexpr uint32_t kMeshQueueLimit = 256;

class CNetConnectionMgr {
 public:
  CNetConnectionMgr(uint32_t flags, int32_t channel, const MeshTransport& transport);
  ~CNetConnectionMgr();
  CNetConnectionMgr(const CNetConnectionMgr&) = delete;
  CNetConnectionMgr& operator=(const CNetConnectionMgr&) = delete;

  void SetProtocolWord(uint32_t word) { protocolWord_ = word; }
  const MeshTransport& GetTransport() const { return transport_; }

  // The main connection becomes a new socket-kind connection opened on `port`; the bound port is
  // stored. The open result.
  bool OpenSocket(uint16_t port);
  // The main connection becomes a new connection of the kind with that remote address, opened
  // with port 27888. A socket-kind one shares the socket already open instead, when there is
  // one, so the mesh keeps receiving where its peers send.
  bool OpenMainConnection(const MeshAddress& address, bool socketKind);
  // To {127.0.0.1, bound port} or to the local user's platform id.
  bool OpenLocalConnection(bool socketKind);
  CNetConnection* GetMainConnection() const { return main_; }
  uint16_t GetBoundPort() const { return boundPort_; }

  CNetConnection* FindConnection(const MeshAddress& address) const;
  // The listed connection for the address, or a new one (CreateConnection), listed.
  CNetConnection* FindOrCreateConnection(const MeshAddress& address, bool socketKind);
  // A new unlisted connection of the kind, given the address, sharing the main socket (socket
  // kind) or opened (peer-to-peer kind); with one reference for the caller.
  CNetConnection* CreateConnection(const MeshAddress& address, bool socketKind);
  // Appends it (a reference is taken); with `shareSocket` it first shares the main socket.
  void AddConnection(CNetConnection* connection, bool shareSocket);
  // Moves the last entry into its place and releases the list's reference; false when unlisted.
  bool RemoveConnection(CNetConnection* connection);
  const std::vector<CNetConnection*>& GetConnections() const { return connections_; }

  // Reads the main connection's datagrams: connectionless messages (the first unreliable or
  // first non-empty reliable message starts with the protocol word) to their queue, datagrams of
  // listed senders to their connection, the rest offered to the online service
  // (SendDatagram, with the sender's first 32 address bits as 4 bytes least significant
  // first and the next 16 as the port) and, unless it takes them, to the unknown-sender queue.
  void Poll();
  bool PopConnectionless(CMessageReader* message, MeshAddress* sender);
  bool PopUnknown(CMessageReader* datagram, MeshAddress* sender);
  // Datagrams dropped by Poll: a queue was full, the online service took them, or they could not
  // be read whole.
  uint64_t GetDroppedCount() const { return dropped_; }
  size_t GetConnectionlessCount() const { return connectionless_.size(); }
  size_t GetUnknownCount() const { return unknown_.size(); }

  // Releases the main connection and every listed connection; the queues are emptied.
  void Reset();

 private:
  struct Queued {
    CMessageReader reader;
    MeshAddress sender;
  };
  // Offers a datagram from an unknown sender to the online service; true when it took it.
  bool OfferToOnlineService(const CMessageReader& datagram, const MeshAddress& sender);
  // Appends unless the queue is full (then the entry is dropped and counted).
  void Enqueue(std::deque<Queued>& queue, CMessageReader reader, const MeshAddress& sender);
  static bool Pop(std::deque<Queued>& queue, CMessageReader* reader, MeshAddress* sender);

  uint32_t flags_;
  int32_t channel_;
  MeshTransport transport_;
  uint32_t protocolWord_ = 0;
  CNetConnection* main_ = nullptr;
  uint16_t boundPort_ = 0;
  std::vector<CNetConnection*> connections_;
  std::deque<Queued> connectionless_;
  std::deque<Queued> unknown_;
  uint64_t dropped_ = 0;
  bool acceptorHeld_ = false;
};

}  // namespace qv
