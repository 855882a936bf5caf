// One UDP connection: the reliability core with the UDP rules, speaking the datagram format over
// a datagram socket owned by the UDP driver.
//
// A datagram starts with one checksum byte (the CRC-32 of the payload, its four bytes folded by
// XOR), followed by the payload: an ack section, then reliable and unreliable sections until the
// bits run out. The connection builds and parses these; the driver only moves bytes.
//
// Threads
// - The driver's receive thread calls HandleDatagram; the main thread calls QueueMessage, Update,
//   PopReceived and the CNetDriverConnection queries. Those take the connection lock (recursive).
// - GetCloseState/SetCloseState take a separate close-state lock and may be called from any
//   thread, also while the connection lock is held.
// - The driver takes its own list lock before either of these locks, never after.
// - Nothing here sleeps: the driver repeats the disconnect notice from its own timer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/reliable/ReliableCore.h"

namespace qv {

class CMessageReader;

// The wire bytes of a disconnect notice for `reason`: checksum byte, then {ack 1, kind 1, reason}.
std::vector<uint8_t> EncodeDisconnectNotice(uint32_t reason);

class CUDPConnection final : public CNetDriverConnection {
 public:
  CUDPConnection(CNetDriver* driver, uint32_t connectionValue, const Ipv4Endpoint& peer,
                 IDatagramSocket* socket, const NetEnvironment& environment,
                 const ReliableLimits& limits = ReliableLimits{});
  ~CUDPConnection() override;

  // CNetDriverConnection queries (main thread).
  bool IsTimedOut() override;
  void Close(uint32_t reason) override;
  uint32_t GetSendBudget(float seconds) override;
  uint32_t GetMaxRate() override;
  bool SetMaxRate(uint32_t bitsPerSecond) override;
  uint32_t GetSendRate() override;
  uint32_t GetReceiveRate() override;
  uint32_t GetReserved() override { return 0; }
  float GetLossRatio() override;
  float GetUnreliableDropRatio() override;
  float GetRoundTripTime() override;
  uint32_t GetTimeSinceReceive() override;
  bool GetAddress(uint8_t address[4], uint16_t* port) override;

  // The rate the peer asked for in the handshake; the send rate is the smaller of it and ours.
  void SetPeerRate(uint32_t bitsPerSecond);
  // Queues a copy of the message's range (whatever its position) for sending. An empty message
  // is dropped: the datagram format has no place for one.
  void QueueMessage(const CMessageReader& message, bool reliable);
  // A whole datagram from the peer, checksum byte first. Bad datagrams are ignored.
  void HandleDatagram(const CMessageReader& datagram);
  // Sends what the bucket allows, resends, pings and drops stale unreliable messages.
  void Update();
  // The next delivered message (position 0); false when none is waiting.
  bool PopReceived(CMessageReader* message);
  void GetCloseState(bool* closing, uint32_t* reason);
  void SetCloseState(bool closing, uint32_t reason);
  // The disconnect-notice datagram, charged to the bucket; false when the bucket refuses.
  bool BuildDisconnectNotice(uint32_t reason, std::vector<uint8_t>* bytes);

  uint32_t GetConnectionValue() const { return connectionValue_; }
  const Ipv4Endpoint& GetPeer() const { return peer_; }
  // Messages waiting in the received queue, and the memory they are charged (see ReliableLimits).
  uint32_t GetReceivedCount() const;
  uint64_t GetReceivedCost() const;

  // For tests and the fuzzer: the core (statistics, window and store sizes). Call it under no
  // other thread's use of the connection.
  CReliableCore& Core() { return *core_; }

 private:
  class SocketSink;
  // A disconnect notice or a limit the peer exceeded marks the connection closing.
  void TakeCoreCloseRequest();

  uint32_t connectionValue_;
  Ipv4Endpoint peer_;
  IDatagramSocket* socket_;
  NetEnvironment environment_;
  std::unique_ptr<SocketSink> sink_;
  std::unique_ptr<CReliableCore> core_;
  mutable std::recursive_mutex lock_;
  std::mutex closeLock_;
  bool closing_ = false;
  uint32_t closeReason_ = 0;
};

}  // namespace qv
