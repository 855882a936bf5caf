// The net manager: the transport front of one engine side. The engine client owns one (role
// kClient) and the engine server owns one (role kServer). It creates drivers on demand (type 0
// loopback, type 1 UDP), keeps the live connections in the order they were added, tells its
// listener when connections come and go, sends messages on a connection through its driver and
// polls the drivers for received messages. It holds the 16-byte driver settings every driver
// receives and shows connection statistics on the console ("Net.ShowStats",
// "NetworkStats.ShowConnStatsCustom").
//
// Contract
// - Every operation runs on the main thread; drivers call AddConnection and RemoveConnection from
//   their main-thread Update.
// - AddConnection answers kQueued when no listener is set: the connection stays owned by its
//   driver and is offered, oldest first, when SetListener installs one. A driver destroys a
//   connection only after RemoveConnection, which also drops it from that queue. A connection
//   the listener refuses is not listed; when that happens to a queued connection during
//   SetListener, the manager closes it through its driver (reason 6), as the driver would have.
// - The live managers of each role are known to the "NetworkStats.ShowConnStatsCustom" command,
//   which acts on the newest server manager, else the newest client manager.
// - Tests replace the driver kinds with SetDriverFactory.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/environment/NetEnvironment.h"

namespace qv {

class CMessageReader;
class CUDPDriver;
class NetMgr;

enum class NetMgrRole { kClient, kServer };

// SendMessage flags.
inline constexpr uint32_t kNetSendGuaranteed = 1;

// Largest custom statistics history; larger requests are clamped.
inline constexpr int32_t kMaxConnStatsHistory = 4096;

// A snapshot of one connection's statistics (or a sum of snapshots).
struct ConnStats {
  float windowRates[4] = {};
  uint32_t sendRate = 0;
  uint32_t receiveRate = 0;
  bool hasCustomHistory = false;
  float customRates[4] = {};  // 0 without custom windows
};

// Makes the driver of a type, or null for a type it does not know.
using NetDriverFactory = std::function<std::unique_ptr<CNetDriver>(uint32_t type, INetDriverOwner* owner)>;

// The manager's UDP driver (made when missing and `create` is set), or null: none, or the driver
// of type 1 is not a CUDPDriver (a test's stand-in).
CUDPDriver* FindUdpDriver(NetMgr& manager, bool create);

// The engine's driver kinds: CLocalNetDriver for 0, CUDPDriver for 1, null otherwise.
std::unique_ptr<CNetDriver> CreateDefaultNetDriver(uint32_t type, INetDriverOwner* owner);

class NetMgr final : public INetDriverOwner {
 public:
  explicit NetMgr(NetMgrRole role, const NetEnvironment& environment = GetSystemNetEnvironment());
  // Destroys the drivers (last first) and drops the listener.
  ~NetMgr() override;
  NetMgr(const NetMgr&) = delete;
  NetMgr& operator=(const NetMgr&) = delete;

  NetMgrRole GetRole() const { return role_; }

  // The first driver of that type, or null.
  CNetDriver* FindDriver(uint32_t type) const;
  // An existing driver of the type, else a new one (Init, then the current settings); null for
  // an unknown type or a driver whose Init fails (it is destroyed).
  CNetDriver* FindOrCreateDriver(uint32_t type);
  // Stores the settings and hands them to every driver.
  void SetDriverSettings(const DriverSettings& settings);
  const DriverSettings& GetDriverSettings() const { return settings_; }
  // Stores the listener (null removes it); a listener is then offered every pending connection,
  // oldest first.
  void SetListener(INetConnectionListener* listener);
  INetConnectionListener* GetListener() const { return listener_; }

  // False without a connection. Bit 0 of flags (kNetSendGuaranteed) asks for guaranteed delivery
  // and is dropped on local connections; the connection's driver sends a copy of the message. An
  // empty message is taken and never delivered, by every driver.
  bool SendMessage(CNetDriverConnection* connection, const CMessageReader& message, uint32_t flags);
  // The first driver, in creation order, that has a message: the message rewound to its start
  // and its connection. False when no driver has one.
  bool ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection);
  // Once per frame: the statistics display when "Net.ShowStats" is set, then every driver's
  // Update in creation order.
  void Update();
  // Destroys every driver, last first.
  void DestroyDrivers();
  // DestroyDrivers, then no listener.
  void Shutdown();

  // Empties every statistics window of every connection.
  void ResetConnStats();
  // Gives every connection four custom windows of that capacity (clamped to
  // 0..kMaxConnStatsHistory); 0 removes them.
  void SetConnStatsHistory(int32_t historySize);
  // Prints the statistics of every connection to the console.
  void DisplayNetStats();
  static ConnStats GetConnStats(CNetDriverConnection* connection);

  const std::vector<CNetDriverConnection*>& GetConnections() const { return connections_; }
  size_t GetPendingCount() const { return pending_.size(); }
  size_t GetDriverCount() const { return drivers_.size(); }

  void SetOnlineService(INetOnlineService* service) { onlineService_ = service; }
  void SetHandshakeHooks(HandshakeHooks hooks) { hooks_ = std::move(hooks); }
  // Test seam: the kinds of driver FindOrCreateDriver makes; an empty factory restores the
  // engine's (CreateDefaultNetDriver).
  void SetDriverFactory(NetDriverFactory factory);

  // INetDriverOwner
  AddConnectionResult AddConnection(CNetDriverConnection* connection) override;
  void RemoveConnection(CNetDriverConnection* connection, uint32_t reason) override;
  bool HasListener() const override { return listener_ != nullptr; }
  INetOnlineService* GetOnlineService() override { return onlineService_; }
  const HandshakeHooks& GetHandshakeHooks() const override { return hooks_; }
  const NetEnvironment& GetEnvironment() const override { return environment_; }

  // The newest live manager of a role, or null. Main thread.
  static NetMgr* GetLive(NetMgrRole role);

 private:
  NetMgrRole role_;
  NetEnvironment environment_;
  std::vector<CNetDriverConnection*> connections_;
  std::vector<std::unique_ptr<CNetDriver>> drivers_;
  std::deque<CNetDriverConnection*> pending_;
  INetConnectionListener* listener_ = nullptr;
  DriverSettings settings_;
  INetOnlineService* onlineService_ = nullptr;
  HandshakeHooks hooks_;
  NetDriverFactory factory_;
};

}  // namespace qv
