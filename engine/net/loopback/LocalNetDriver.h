// The loopback driver (type 0): joins a client and a server that run in the same process. The
// engine pairs the client's and the server's loopback drivers (Pair); each then has one local
// connection, offered to its net manager at the next Update, and a send puts a copy of the
// message straight into the other driver's receive queue: in order, without loss and without
// encoding.
//
// Contract
// - Main thread only; client and server run their frames on the same thread.
// - Pairing is refused (nothing happens) unless both drivers are loopback drivers, distinct and
//   unpaired.
// - Unpairing (CloseConnection, Shutdown, destruction of either side, or a net manager refusing
//   its connection) removes the connections of both sides: RemoveConnection with reason 1 on
//   each side that did not ask for the close, then the connection is destroyed and the
//   messages queued for it are released. A connection that its net manager queued (no listener
//   yet) stays alive until then and is offered by the manager when its listener is set.
// - Messages sent to this side before its connection was offered stay queued and are received,
//   in order, once it has been offered.
// - An empty message is taken (true while paired) and never queued, as on every driver.
// - Queue nodes are reused; they are freed with the driver.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/message/Message.h"

namespace qv {

class CLocalNetDriver final : public CNetDriver {
 public:
  explicit CLocalNetDriver(INetDriverOwner* owner);
  // Shutdown, then frees the queue nodes.
  ~CLocalNetDriver() override;

  bool Init() override { return true; }
  // When paired, unpairs both drivers; then releases every queued message.
  void Shutdown() override;
  // Offers a connection made by pairing to the net manager; a refusal unpairs both sides.
  void Update() override;
  void Pair(CNetDriver* peer) override;
  int32_t Host(uint16_t port, const char* addressText, uint32_t maxConnections) override;
  int32_t Connect(const char* addressText, ConnectProgressCallback progress, uint32_t connectionValue,
                  void* userData) override;
  int32_t OpenClientSocket(uint16_t* port) override;
  void SetDriverSettings(const DriverSettings& settings) override;
  // RemoveConnection(connection, reason), then Shutdown.
  void CloseConnection(CNetDriverConnection* connection, uint32_t reason) override;
  // False when unpaired; else a copy goes to the peer's queue (an empty message goes nowhere).
  bool SendMessage(const CMessageReader& message, CNetDriverConnection* connection, bool reliable) override;
  // The oldest queued message and the own connection; false without an offered connection or
  // with an empty queue.
  bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) override;

  CLocalNetDriver* GetPeer() const { return peer_; }
  CNetDriverConnection* GetConnection() const { return connection_.get(); }
  bool IsConnectionPending() const { return pending_; }
  size_t GetQueuedCount() const { return queuedCount_; }
  size_t GetFreeNodeCount() const { return freeCount_; }

 private:
  struct Node {
    CMessageReader message;
    Node* next = nullptr;
  };

  // This side only: tells its net manager, destroys the connection, forgets the peer and the
  // queued messages.
  void Unpair();
  void Enqueue(const CMessageReader& message);
  void ReleaseQueued();

  bool pending_ = false;
  CLocalNetDriver* peer_ = nullptr;
  std::unique_ptr<CNetDriverConnection> connection_;
  Node* head_ = nullptr;  // oldest queued message
  Node* tail_ = nullptr;
  Node* free_ = nullptr;  // emptied nodes kept for reuse
  size_t queuedCount_ = 0;
  size_t freeCount_ = 0;
};

}  // namespace qv
