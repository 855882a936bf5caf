// RemoteClient: the engine's OnlinePlatform over the loopback daemon "qv-onlined". Every
// sub-interface forwards its calls as requests over one connection and answers with the daemon's
// answer; the items the daemon sends for the user are kept and delivered by RunCallbacks through
// the client's own ClientDispatch, on the pumping thread, never inside a call.
//
// Contract
// - Init reads the token file (RemoteClientConfig::tokenFile; refused unless private to this user)
//   or takes the token given, connects to 127.0.0.1, proves itself with the token and signs in as
//   a user the daemon gives (InitError tells why not). The sub-interfaces are those the daemon's
//   client has. Shutdown closes the connection; registrations stay with the dispatch.
// - IsRunning: connected, or (before Init) the token file is there and private.
// - Server-browser responses stay in this process: they are registered here under the request or
//   query the daemon answered, before a later pump can deliver that request's items.
// - A broken connection (the daemon gone, a malformed message, no answer in time) makes every call
//   answer its failure value (false, 0, an invalid id, empty texts) and IsClientPresent false; the
//   sub-interfaces stay valid until Shutdown.
//
// Threads: any thread (calls take turns on the connection); handlers run only inside RunCallbacks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/online/local/daemon/client/RemoteConnection.h"
#include "engine/online/local/universe/ClientDispatch.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

struct RemoteClientConfig {
  // The daemon's token file; when empty, `token` is used as it stands.
  std::string tokenFile;
  DaemonToken token;
  std::string personaName = "player";
  // The id wanted (only a daemon in test mode grants it); invalid: any.
  OnlineId wantedId;
};

class RemoteClient : public OnlinePlatform {
 public:
  explicit RemoteClient(RemoteClientConfig config);
  ~RemoteClient() override;
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // Why the last Init failed or the connection broke (empty when neither).
  std::string InitError() const;
  ClientDispatch& Dispatch() { return dispatch_; }

  bool Init() override;
  void Shutdown() override;
  void RunCallbacks() override;
  bool IsRunning() override;
  bool IsClientPresent() override;
  void RegisterCallback(PlatformCallback* callback) override;
  void UnregisterCallback(PlatformCallback* callback) override;
  void RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) override;
  void UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) override;
  bool InitGameServer(const GameServerParams& params) override;
  void ShutdownGameServer() override;
  PlatformUser* User() override;
  PlatformFriends* Friends() override;
  PlatformUtils* Utils() override;
  PlatformApps* Apps() override;
  PlatformUserStats* UserStats() override;
  PlatformMatchmaking* Matchmaking() override;
  PlatformServerBrowser* ServerBrowser() override;
  PlatformNetworking* Networking() override;
  PlatformRemoteStorage* RemoteStorage() override;
  PlatformGameServer* GameServer() override;

 private:
  // Init's work (mutex_ held).
  bool Connect();

  RemoteClientConfig config_;
  ClientDispatch dispatch_;
  mutable std::mutex mutex_;
  std::unique_ptr<RemoteConnection> connection_;
  std::string initError_;
  bool present_ = false;
  std::unique_ptr<PlatformUser> user_;
  std::unique_ptr<PlatformFriends> friends_;
  std::unique_ptr<PlatformUtils> utils_;
  std::unique_ptr<PlatformApps> apps_;
  std::unique_ptr<PlatformUserStats> userStats_;
  std::unique_ptr<PlatformMatchmaking> matchmaking_;
  std::unique_ptr<PlatformServerBrowser> serverBrowser_;
  std::unique_ptr<PlatformNetworking> networking_;
  std::unique_ptr<PlatformRemoteStorage> remoteStorage_;
  std::unique_ptr<PlatformGameServer> gameServer_;
  std::mutex pumpMutex_;
  std::atomic<std::thread::id> pumpThread_{};
};

}  // namespace qv
