// LocalClient: the engine's OnlinePlatform over a LocalUniverse, signed in as one user. Init signs
// the user in (false when the universe does not know the user); Shutdown signs out and drops the
// sub-interfaces; RunCallbacks takes the user's queued items and delivers them on the calling
// thread (ClientDispatch); a pump started from inside one of its own handlers returns at once.
// IsRunning answers true: the service is this process's universe. Registrations are not ended by
// Shutdown: their owners end them (ClientDispatch::GetRegistrationCount shows what is left).
//
// Threads: any thread (OnlinePlatform.h); handlers run only inside RunCallbacks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/online/local/universe/ClientDispatch.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class LocalClient : public OnlinePlatform {
 public:
  // Both borrowed: `universe` outlives the client.
  LocalClient(LocalUniverse& universe, OnlineId user);
  ~LocalClient() override;
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  OnlineId GetUser() const { return user_; }
  LocalUniverse& Universe() { return universe_; }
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
  LocalUniverse& universe_;
  OnlineId user_;
  ClientDispatch dispatch_;
  // Guards the present flag and the interface objects; the pump runs without it.
  std::mutex mutex_;
  bool present_ = false;
  std::unique_ptr<PlatformUser> user_interface_;
  std::unique_ptr<PlatformFriends> friends_;
  std::unique_ptr<PlatformUtils> utils_;
  std::unique_ptr<PlatformApps> apps_;
  std::unique_ptr<PlatformUserStats> userStats_;
  std::unique_ptr<PlatformMatchmaking> matchmaking_;
  std::unique_ptr<PlatformServerBrowser> serverBrowser_;
  std::unique_ptr<PlatformNetworking> networking_;
  std::unique_ptr<PlatformRemoteStorage> remoteStorage_;
  std::unique_ptr<PlatformGameServer> gameServer_;
  // One pump at a time; the thread pumping now (none: default id).
  std::mutex pumpMutex_;
  std::atomic<std::thread::id> pumpThread_{};
};

}  // namespace qv
