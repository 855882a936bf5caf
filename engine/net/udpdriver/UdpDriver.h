// The UDP driver (net-manager driver type 1): one non-blocking IPv4 UDP socket, a receive thread
// "UDPDriver", and the CUDPConnections made over that socket. A server hosts on a port and
// accepts connection requests; a client opens a socket on any port and connects to a server with
// a modal handshake. Datagrams from known peers go to their connection; connectionless packets
// (the handshake, ConnectionlessPackets.h) start with MeshProtocolWord; anything else from an
// unknown sender is queued for the online service.
//
// Threads
// - Every CNetDriver operation runs on the main thread (the net manager's thread). Connect runs
//   the handshake on the calling thread and parks the receive thread meanwhile.
// - The receive thread receives datagrams, answers connection requests, feeds connections and,
//   when idle, updates them. It never calls the owner: new connections wait in a queue that the
//   main-thread Update (and ReceiveMessage) hands to the net manager.
// - The diagnostics below may be called from any thread, except GetLocalEndpoint (main thread).
//
// Locks (taken in this order, never the other way round)
// - list lock (recursive: closing a connection calls the net manager, whose listener may send or
//   close again on this driver) guards the connection list and every call into a connection;
// - then one of: new-connection queue lock, unconnected-packet queue lock, settings lock, farewell
//   lock, thread-control lock. None of those is held while another lock is taken.
//
// Lifecycle
// - Created by the net manager, then Init; then Host (server) or OpenClientSocket / Connect
//   (client). The receive thread runs from the bind until the socket is closed. Shutdown (also
//   run by the destructor) tells every peer, closes every connection and the socket.
// - A closed connection's disconnect notice goes out 4 times, 100 ms apart, from the farewell
//   timer served by Update and the receive thread; nothing sleeps. Copies still owed when the
//   socket closes (Shutdown, Host, OpenClientSocket, Connect) go out at once, back to back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/thread/Thread.h"
#include "engine/net/driver/NetDriver.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/message/Message.h"
#include "engine/net/reliable/ReliableCore.h"
#include "engine/net/udpdriver/RequestLimiter.h"

namespace qv {

class CUDPConnection;

inline constexpr uint16_t kDefaultUdpPort = 27888;
inline constexpr int32_t kHostBindFailed = 80;
inline constexpr uint32_t kDefaultRequestRate = 256000;  // bits per second
inline constexpr uint32_t kUdpReceiveBufferSize = 8192;
// The rate a peer asks for is raised to at least this (bits per second, 2 KB/s): a request with
// rate 0 would otherwise hold a slot for a connection that can never send a ping.
inline constexpr uint32_t kMinPeerRate = 16000;

// Results of CUDPDriver::Connect.
enum ConnectResult : int32_t {
  kConnectOk = 0,
  kConnectCancelled = 1,
  kConnectProtocolDiffers = 2,
  kConnectServerFull = 3,
  kConnectNoReply = 4,
  kConnectDriverStopping = 5,
  kConnectBadAddress = 6,
  kConnectNoSocket = 7,
};

// Handshake timing (milliseconds).
inline constexpr uint32_t kConnectTimeoutMs = 10000;
inline constexpr uint32_t kConnectResendMs = 300;
inline constexpr uint32_t kConnectProgressMs = 50;
// A request with another connection value replaces a connection silent for longer than this.
inline constexpr uint32_t kReplaceSilenceMs = 9999;
// The disconnect notice: this many copies, this far apart.
inline constexpr uint32_t kFarewellCopies = 4;
inline constexpr uint32_t kFarewellSpacingMs = 100;

// Bounds on what senders can make the driver hold. Defaults suit a game server; tests narrow them.
struct UdpDriverLimits {
  // The unconnected-packet queue: packets beyond either cap are dropped.
  uint32_t unconnectedMaxPackets = 256;
  uint32_t unconnectedMaxBytes = 256 * 1024;
  // New connections (token buckets, see RequestLimiter.h).
  RequestLimiterConfig requests;
  // What each connection's peer can make it hold (ReliableCore.h).
  ReliableLimits connection;
};

class CUDPDriver final : public CNetDriver {
 public:
  explicit CUDPDriver(INetDriverOwner* owner);
  ~CUDPDriver() override;

  bool Init() override;
  void Shutdown() override;
  void Update() override;
  void Pair(CNetDriver* /*peer*/) override {}
  // 0, or kHostBindFailed. Port 0 means kDefaultUdpPort; empty or null text binds every address.
  int32_t Host(uint16_t port, const char* addressText, uint32_t maxConnections) override;
  // A ConnectResult. The address text is "host" or "host:port" (port 1..65535, default
  // kDefaultUdpPort); dotted addresses are read first, other hosts are looked up by name.
  int32_t Connect(const char* addressText, ConnectProgressCallback progress, uint32_t connectionValue,
                  void* userData) override;
  int32_t OpenClientSocket(uint16_t* port) override;
  void SetDriverSettings(const DriverSettings& settings) override;
  void CloseConnection(CNetDriverConnection* connection, uint32_t reason) override;
  bool SendMessage(const CMessageReader& message, CNetDriverConnection* connection, bool reliable) override;
  bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) override;

  // The rate this side asks for in its connection requests (the engine client's rate setting).
  void SetRequestRate(uint32_t bitsPerSecond);
  // Main thread, before hosting or connecting.
  void SetLimits(const UdpDriverLimits& limits);

  // Diagnostics.
  bool GetLocalEndpoint(Ipv4Endpoint* local) const;
  // The system descriptor of the driver's open socket, or -1 (main thread).
  int GetSocketDescriptor() const;
  size_t GetConnectionCount() const;
  size_t GetUnconnectedPacketCount() const;
  size_t GetPendingFarewellCount() const;
  bool IsReceiveThreadRunning() const;
  // Datagrams dropped because they were longer than the receive buffer.
  uint64_t GetTruncatedDrops() const;

 private:
  struct Record;
  struct UnconnectedPacket {
    std::vector<uint8_t> bytes;
    Ipv4Endpoint from;
  };
  struct Farewell {
    std::vector<uint8_t> bytes;
    Ipv4Endpoint peer;
    uint32_t copiesLeft = 0;
    uint32_t dueMs = 0;
  };

  static int ThreadEntry(void* self);
  int ThreadMain();
  bool StartThread();
  void StopThread();
  // True when parked; false when the thread is stopping (or not running).
  bool PauseThread();
  void ResumeThread();

  bool OpenSocket(const Ipv4Endpoint& local);
  void CloseAll();
  void CloseSocketAndThread();

  void HandleReceived(const uint8_t* bytes, size_t size, const Ipv4Endpoint& from);
  void HandleRequest(const uint8_t* bytes, size_t size, const Ipv4Endpoint& from);
  void SendReply(const Ipv4Endpoint& to, bool accepted, bool serverFull);
  void UpdateAllConnections();

  void OfferNewConnections();
  void CloseMarkedConnections();
  void ForwardUnconnectedPackets();
  void DestroyRecord(CUDPConnection* connection);

  void AddFarewell(CUDPConnection* connection, uint32_t reason);
  // Sends the copies that are due; returns ms until the next one (kNoFarewell when none).
  uint32_t ServeFarewells();
  void FlushFarewells();

  Record* FindByPeer(const Ipv4Endpoint& peer);
  Record* FindByConnection(const CNetDriverConnection* connection);
  uint32_t NowMs() const;
  Guid GetProtocol() const;
  ReliableLimits GetConnectionLimits() const;

  static constexpr uint32_t kNoFarewell = 0xFFFFFFFFu;

  const NetEnvironment* environment_;
  bool started_ = false;

  std::unique_ptr<IDatagramSocket> socket_;

  mutable std::recursive_mutex listLock_;
  std::vector<std::unique_ptr<Record>> connections_;

  mutable std::mutex newLock_;
  std::deque<CUDPConnection*> newConnections_;

  mutable std::mutex unconnectedLock_;
  std::deque<UnconnectedPacket> unconnected_;
  size_t unconnectedBytes_ = 0;

  mutable std::mutex settingsLock_;
  DriverSettings settings_;
  uint32_t maxConnections_ = 0;
  uint32_t requestRate_ = kDefaultRequestRate;
  UdpDriverLimits limits_;
  CRequestLimiter limiter_;

  mutable std::mutex farewellLock_;
  std::vector<Farewell> farewells_;

  CThread thread_;
  mutable std::mutex controlLock_;
  std::condition_variable control_;
  bool threadStarted_ = false;
  bool threadExited_ = false;
  bool stopRequested_ = false;
  bool pauseRequested_ = false;
  bool paused_ = false;
  std::atomic<uint64_t> truncatedDrops_{0};
};

}  // namespace qv
