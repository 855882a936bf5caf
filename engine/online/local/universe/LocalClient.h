// LocalClient: the engine's OnlinePlatform over a LocalUniverse, signed in as one user. Init signs
// the user in (false when the universe does not know the user); Shutdown signs out and drops the
// sub-interfaces; RunCallbacks takes the user's queued items and delivers them on the calling
// thread (ClientDispatch). IsRunning answers true: the service is this process's universe.
//
// Threads: any thread (OnlinePlatform.h); handlers run only inside RunCallbacks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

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
  // The implementer's own state follows (interface objects, present flag, game server).
};

}  // namespace qv
