// The driver layer under the net manager: an abstract transport (CNetDriver: type 0 loopback,
// type 1 UDP), the base of every connection a driver makes (CNetDriverConnection), the listener
// a side installs to hear of connections (INetConnectionListener), and what a driver needs of its
// net manager (INetDriverOwner).
//
// Threads
// - Every CNetDriver operation is called on the main thread. A driver may run its own threads
//   (the UDP receive thread); those never call the owner — new connections are queued and handed
//   over by the driver's main-thread Update.
// - INetDriverOwner and INetConnectionListener are called on the main thread only.
// - CNetDriverConnection queries may be called on the main thread; a driver with its own thread
//   guards its connections with its own lock.
//
// Empty messages
// - A message without bits carries nothing, and the datagram format has no way to tell one from
//   the end of a section. Every driver takes it (SendMessage answers as for any message) and
//   delivers nothing for it, reliable or not; the messages around it are delivered as usual.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/net/driver/DriverSettings.h"
#include "engine/net/driver/StatsWindow.h"

namespace qv {

class CMessageReader;
class CNetDriver;
class INetOnlineService;
struct NetEnvironment;

inline constexpr uint32_t kNetDriverLoopback = 0;
inline constexpr uint32_t kNetDriverUdp = 1;

// Close reasons known to the transport; other values come from callers of Close and from peers.
inline constexpr uint32_t kCloseReasonUnpaired = 1;
inline constexpr uint32_t kCloseReasonTimedOut = 3;  // also: replaced by a new request
inline constexpr uint32_t kCloseReasonDriverClosing = 4;
inline constexpr uint32_t kCloseReasonRefused = 6;

inline constexpr uint32_t kUnlimitedRate = 2147483647;

class CNetDriverConnection {
 public:
  static constexpr uint32_t kFlagLocal = 1;
  static constexpr uint32_t kStandardHistory = 15;

  explicit CNetDriverConnection(CNetDriver* driver);
  virtual ~CNetDriverConnection();
  CNetDriverConnection(const CNetDriverConnection&) = delete;
  CNetDriverConnection& operator=(const CNetDriverConnection&) = delete;

  virtual bool IsTimedOut() { return false; }
  virtual void Close(uint32_t /*reason*/) {}
  // Bits new messages may use within `seconds`.
  virtual uint32_t GetSendBudget(float /*seconds*/) { return kUnlimitedRate; }
  virtual uint32_t GetMaxRate() { return kUnlimitedRate; }
  virtual bool SetMaxRate(uint32_t /*bitsPerSecond*/) { return false; }
  virtual uint32_t GetSendRate() { return 0; }
  virtual uint32_t GetReceiveRate() { return 0; }
  virtual uint32_t GetReserved() { return 0; }  // answers 0 in every connection
  virtual float GetLossRatio() { return 0.0f; }
  virtual float GetUnreliableDropRatio() { return 0.0f; }
  virtual float GetRoundTripTime() { return 0.0f; }
  virtual uint32_t GetTimeSinceReceive() { return 0; }
  // The peer's IPv4 address (4 bytes, least significant first) and port in host order.
  virtual bool GetAddress(uint8_t /*address*/[4], uint16_t* /*port*/) { return false; }

  CNetDriver* GetDriver() const { return driver_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsLocal() const { return (flags_ & kFlagLocal) != 0; }
  void SetLocal(bool local) { flags_ = local ? (flags_ | kFlagLocal) : (flags_ & ~kFlagLocal); }

  // The four standard statistics windows and the optional four custom-history ones.
  std::array<CStatsWindow, 4>& StandardWindows() { return windows_; }
  std::array<CStatsWindow, 4>* CustomWindows() { return custom_.get(); }
  // 0 removes the custom windows.
  void SetCustomHistory(uint32_t historySize);

 private:
  CNetDriver* driver_;
  uint32_t flags_ = 0;
  std::array<CStatsWindow, 4> windows_;
  std::unique_ptr<std::array<CStatsWindow, 4>> custom_;
};

class INetConnectionListener {
 public:
  virtual ~INetConnectionListener() = default;
  // True accepts the connection.
  virtual bool OnConnectionAdded(CNetDriverConnection* connection, bool local) = 0;
  virtual void OnConnectionRemoved(CNetDriverConnection* connection, uint32_t reason) = 0;
};

// What NetMgr::AddConnection did with a connection. A queued connection stays owned by its
// driver, which must call RemoveConnection before destroying it.
enum class AddConnectionResult { kAccepted, kQueued, kRefused };

// The connecting step of the modal UDP handshake: pump the window messages and hand queued key
// events to the game, then ask whether the game wants to quit (which cancels the connect).
struct HandshakeHooks {
  std::function<void()> pumpAndDispatch;
  std::function<bool()> quitRequested;
};

// Progress callback of CNetDriver::Connect; false cancels.
using ConnectProgressCallback = bool (*)(void* userData);

// What a driver needs of its net manager.
class INetDriverOwner {
 public:
  virtual ~INetDriverOwner() = default;
  virtual AddConnectionResult AddConnection(CNetDriverConnection* connection) = 0;
  // Tells the listener (when listed) or drops the connection from the pending queue.
  virtual void RemoveConnection(CNetDriverConnection* connection, uint32_t reason) = 0;
  virtual bool HasListener() const = 0;
  // Null when no online service is installed: unknown packets are then dropped.
  virtual INetOnlineService* GetOnlineService() = 0;
  virtual const HandshakeHooks& GetHandshakeHooks() const = 0;
  virtual const NetEnvironment& GetEnvironment() const = 0;
};

class CNetDriver {
 public:
  CNetDriver(uint32_t type, INetDriverOwner* owner) : type_(type), owner_(owner) {}
  virtual ~CNetDriver() = default;
  CNetDriver(const CNetDriver&) = delete;
  CNetDriver& operator=(const CNetDriver&) = delete;

  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual void Update() = 0;
  virtual void Pair(CNetDriver* peer) = 0;
  // 0 on success; 80 when the port cannot be bound (UDP); 1 for the loopback driver.
  virtual int32_t Host(uint16_t port, const char* addressText, uint32_t maxConnections) = 0;
  // The handshake's result code 0..7 (UDP); 0 for the loopback driver.
  virtual int32_t Connect(const char* addressText, ConnectProgressCallback progress, uint32_t connectionValue,
                          void* userData) = 0;
  // 0 on success (the bound local endpoint's port in *port when not null), 1 on failure.
  virtual int32_t OpenClientSocket(uint16_t* port) = 0;
  virtual void SetDriverSettings(const DriverSettings& settings) = 0;
  virtual void CloseConnection(CNetDriverConnection* connection, uint32_t reason) = 0;
  // False when the connection is not this driver's live connection. An empty message is taken
  // and never delivered (see the contract above).
  virtual bool SendMessage(const CMessageReader& message, CNetDriverConnection* connection, bool reliable) = 0;
  virtual bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) = 0;

  uint32_t GetType() const { return type_; }
  INetDriverOwner* GetOwner() const { return owner_; }

 private:
  uint32_t type_;
  INetDriverOwner* owner_;
};

}  // namespace qv
