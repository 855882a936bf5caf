// The engine's platform over the daemon: sign-in, the pump and the sub-interfaces' lifetime.
#include "engine/online/local/daemon/client/RemoteClient.h"

#include <cstdio>
#include <vector>

#include "engine/online/local/daemon/client/RemoteInterfaces.h"

namespace qv {

// Serves the engine's platform calls from a daemon over one connection: Init connects, asks what
// the daemon serves and makes those sub-interfaces, leaving the others null. mutex_ guards the
// connection, the sub-interfaces and present_, while pumpMutex_ keeps pumps apart and makes
// Shutdown wait for a running one. Shutdown and RunCallbacks take pumpMutex_ first, then mutex_.
// RunCallbacks hands the items the connection has gathered to dispatch_.
RemoteClient::RemoteClient(RemoteClientConfig config) : config_(std::move(config)) {}

RemoteClient::~RemoteClient() { Shutdown(); }

// Init's own error comes first; the connection's reason shows when the link broke after a good
// Init.
std::string RemoteClient::InitError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initError_.empty()) return initError_;
  return connection_ ? connection_->BrokenReason() : std::string();
}

bool RemoteClient::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  // present_ stays true until Shutdown, even over a broken connection, so connecting anew takes
  // Shutdown first.
  if (present_) return true;
  const bool ok = Connect();
  // The reason names the file or the port, never the token.
  if (!ok) std::fprintf(stderr, "online: no daemon service: %s\n", initError_.c_str());
  return ok;
}

bool RemoteClient::Connect() {
  initError_.clear();
  DaemonToken token = config_.token;
  if (!config_.tokenFile.empty() && !ReadDaemonTokenFile(config_.tokenFile, token, initError_)) return false;
  // Held in a local until the daemon has answered: a failure below destroys it, which closes the
  // socket, and present_ stays false.
  auto connection = std::make_unique<RemoteConnection>();
  if (!connection->Connect(token, config_.personaName, config_.wantedId, initError_)) return false;
  uint32_t bits = 0;
  if (!connection->Call(DaemonMessage::kHasInterfaces, nullptr,
                        [&](DaemonReader& r) { bits = r.GetU32(); })) {
    initError_ = "the daemon did not say what it serves: " + connection->BrokenReason();
    return false;
  }
  connection_ = std::move(connection);
  const remote::Link link{*connection_, dispatch_};
  // One bit per interface, counted from the lowest: with bits = 5 (binary 101) the interfaces
  // numbered 0 and 2 are made and number 1 is not.
  auto has = [bits](DaemonInterface i) { return (bits & (1u << static_cast<uint32_t>(i))) != 0; };
  if (has(DaemonInterface::kUser)) user_ = remote::MakeUser(link);
  if (has(DaemonInterface::kFriends)) friends_ = remote::MakeFriends(link);
  if (has(DaemonInterface::kUtils)) utils_ = remote::MakeUtils(link);
  if (has(DaemonInterface::kApps)) apps_ = remote::MakeApps(link);
  if (has(DaemonInterface::kUserStats)) userStats_ = remote::MakeUserStats(link);
  if (has(DaemonInterface::kMatchmaking)) matchmaking_ = remote::MakeMatchmaking(link);
  if (has(DaemonInterface::kServerBrowser)) serverBrowser_ = remote::MakeServerBrowser(link);
  if (has(DaemonInterface::kNetworking)) networking_ = remote::MakeNetworking(link);
  if (has(DaemonInterface::kRemoteStorage)) remoteStorage_ = remote::MakeRemoteStorage(link);
  present_ = true;
  return true;
}

void RemoteClient::Shutdown() {
  // A pump running on another thread finishes before the connection goes.
  std::lock_guard<std::mutex> pump(pumpMutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) return;
  present_ = false;
  // The sub-interfaces were made over *connection_, so they are destroyed before it is.
  gameServer_.reset();
  user_.reset();
  friends_.reset();
  utils_.reset();
  apps_.reset();
  userStats_.reset();
  matchmaking_.reset();
  serverBrowser_.reset();
  networking_.reset();
  remoteStorage_.reset();
  connection_->Close();
  connection_.reset();
}

void RemoteClient::RunCallbacks() {
  // One pump at a time, and never from inside one of its own handlers.
  if (pumpThread_.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
  std::lock_guard<std::mutex> pump(pumpMutex_);
  RemoteConnection* connection = nullptr;
  {
    // mutex_ is let go before delivery, so that a handler can call User() or another member that
    // locks it. The bare pointer stays valid because Shutdown needs pumpMutex_, held here, before
    // it can reset connection_.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return;
    connection = connection_.get();
  }
  // Stored with pumpMutex_ held, so a nested call from a handler finds its own thread and returns
  // before locking pumpMutex_ twice; a pump on another thread waits its turn.
  pumpThread_.store(std::this_thread::get_id(), std::memory_order_release);
  std::vector<UniverseItem> items;
  connection->TakeItems(items);
  dispatch_.Deliver(items);
  // Without this reset the thread's next pump would take itself for a nested one and deliver
  // nothing.
  pumpThread_.store(std::thread::id{}, std::memory_order_release);
}

bool RemoteClient::IsRunning() {
  // IsClientPresent locks mutex_ itself, so it is asked before the lock below is taken.
  if (IsClientPresent()) return true;
  // Before Init: a daemon has published its token file here (it is not contacted).
  std::lock_guard<std::mutex> lock(mutex_);
  if (present_) return false;  // connected once, broken since
  if (config_.tokenFile.empty()) return config_.token.port != 0;
  DaemonToken token;
  std::string error;
  return ReadDaemonTokenFile(config_.tokenFile, token, error);
}

bool RemoteClient::IsClientPresent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_ && !connection_->Broken();
}

void RemoteClient::RegisterCallback(PlatformCallback* callback) { dispatch_.RegisterCallback(callback); }
void RemoteClient::UnregisterCallback(PlatformCallback* callback) { dispatch_.UnregisterCallback(callback); }
void RemoteClient::RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  dispatch_.RegisterCallResult(result, handle);
}
void RemoteClient::UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  dispatch_.UnregisterCallResult(result, handle);
}

bool RemoteClient::InitGameServer(const GameServerParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) return false;
  if (gameServer_) return true;
  bool started = false;
  // Both lambdas run inside Call, so capturing by reference holds. started stays false when the
  // request goes unserved, and no game server is made then.
  connection_->Call(
      DaemonMessage::kInitGameServer,
      [&](DaemonWriter& w) {
        w.PutU32(params.ip);
        w.PutU16(params.serverPort);
        w.PutU16(params.gamePort);
        w.PutU16(params.queryPort);
        w.PutU32(static_cast<uint32_t>(params.mode));
        w.PutText(remote::OrEmpty(params.version));
      },
      [&](DaemonReader& r) { started = r.GetBool(); });
  if (started) gameServer_ = remote::MakeGameServer(remote::Link{*connection_, dispatch_});
  return started;
}

void RemoteClient::ShutdownGameServer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!gameServer_) return;
  // The local object goes whatever the daemon answers; on a broken connection Call returns at
  // once.
  gameServer_.reset();
  connection_->Call(DaemonMessage::kShutdownGameServer, nullptr, nullptr);
}

// Null before Init, after Shutdown, or when the daemon does not serve it; the client keeps
// ownership.
PlatformUser* RemoteClient::User() {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_.get();
}
PlatformFriends* RemoteClient::Friends() {
  std::lock_guard<std::mutex> lock(mutex_);
  return friends_.get();
}
PlatformUtils* RemoteClient::Utils() {
  std::lock_guard<std::mutex> lock(mutex_);
  return utils_.get();
}
PlatformApps* RemoteClient::Apps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return apps_.get();
}
PlatformUserStats* RemoteClient::UserStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return userStats_.get();
}
PlatformMatchmaking* RemoteClient::Matchmaking() {
  std::lock_guard<std::mutex> lock(mutex_);
  return matchmaking_.get();
}
PlatformServerBrowser* RemoteClient::ServerBrowser() {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverBrowser_.get();
}
PlatformNetworking* RemoteClient::Networking() {
  std::lock_guard<std::mutex> lock(mutex_);
  return networking_.get();
}
PlatformRemoteStorage* RemoteClient::RemoteStorage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remoteStorage_.get();
}
// Null until InitGameServer succeeds. ShutdownGameServer destroys the object, so a pointer kept
// from here ends with it.
PlatformGameServer* RemoteClient::GameServer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return gameServer_.get();
}

}  // namespace qv
