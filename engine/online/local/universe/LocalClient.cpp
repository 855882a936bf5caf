// The in-process client: sign-in, the pump and the sub-interfaces' lifetime.
#include "engine/online/local/universe/LocalClient.h"

#include <thread>
#include <vector>

#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

// Ties one user's session in the universe to the lifetime of the interface objects the engine
// calls. Init signs the user in and builds the objects, the accessors lend them out, and Shutdown
// destroys them before signing out. mutex_ guards that state and is taken before the universe's
// lock. RunCallbacks is serialized by pumpMutex_ and lets go of mutex_ before delivering, so
// handlers can call back into the client.
LocalClient::LocalClient(LocalUniverse& universe, OnlineId user) : universe_(universe), user_(user) {}

LocalClient::~LocalClient() { Shutdown(); }

bool LocalClient::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated Init keeps the existing objects, so pointers already handed out stay valid.
  if (present_) return true;
  const bool known =
      universe_.Locked([&](UniverseState& state, UniverseContext&) { return state.users.Exists(user_); });
  if (!known) return false;
  universe_.SignIn(user_);
  // The link carries references to universe_ and dispatch_, so the objects built from it must not
  // outlive this client.
  const LocalClientLink link{universe_, user_, dispatch_};
  user_interface_ = MakeLocalUserInterface(link);
  friends_ = MakeLocalFriendsInterface(link);
  utils_ = MakeLocalUtilsInterface(link);
  apps_ = MakeLocalAppsInterface(link);
  userStats_ = MakeLocalUserStatsInterface(link);
  matchmaking_ = MakeLocalMatchmakingInterface(link);
  serverBrowser_ = MakeLocalServerBrowserInterface(link);
  networking_ = MakeLocalNetworkingInterface(link);
  remoteStorage_ = MakeLocalRemoteStorageInterface(link);
  present_ = true;
  return true;
}

void LocalClient::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) return;
  present_ = false;
  // The game server goes first: its destructor removes the server from the universe, which here
  // happens before the user signs out.
  gameServer_.reset();
  user_interface_.reset();
  friends_.reset();
  utils_.reset();
  apps_.reset();
  userStats_.reset();
  matchmaking_.reset();
  serverBrowser_.reset();
  networking_.reset();
  remoteStorage_.reset();
  universe_.SignOut(user_);
}

void LocalClient::RunCallbacks() {
  // One pump at a time, and never from inside one of its own handlers: a handler that pumps
  // would otherwise run later items before its own has finished.
  if (pumpThread_.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
  // std::mutex is not recursive, so the thread check above has to come before this lock; a pump
  // from another thread waits here.
  std::lock_guard<std::mutex> pump(pumpMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return;
  }
  pumpThread_.store(std::this_thread::get_id(), std::memory_order_release);
  std::vector<UniverseItem> items;
  // Items are taken once per pump, so those a handler causes to be queued wait for the next
  // RunCallbacks.
  universe_.TakeItems(user_, items);
  dispatch_.Deliver(items);
  pumpThread_.store(std::thread::id{}, std::memory_order_release);
}

bool LocalClient::IsRunning() { return true; }

bool LocalClient::IsClientPresent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_;
}

// Registration neither checks present_ nor takes mutex_, so it also works before Init and after
// Shutdown.
void LocalClient::RegisterCallback(PlatformCallback* callback) { dispatch_.RegisterCallback(callback); }
void LocalClient::UnregisterCallback(PlatformCallback* callback) { dispatch_.UnregisterCallback(callback); }
void LocalClient::RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  dispatch_.RegisterCallResult(result, handle);
}
void LocalClient::UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  dispatch_.UnregisterCallResult(result, handle);
}

bool LocalClient::InitGameServer(const GameServerParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!present_) return false;
  // A running server is kept as it is and the new params are ignored.
  if (gameServer_) return true;
  gameServer_ = MakeLocalGameServerInterface(LocalClientLink{universe_, user_, dispatch_}, params);
  return gameServer_ != nullptr;
}

void LocalClient::ShutdownGameServer() {
  std::lock_guard<std::mutex> lock(mutex_);
  gameServer_.reset();
}

// The lock covers reading the pointer, not its later use: the client keeps ownership and Shutdown
// destroys the object. Null before Init and after Shutdown, as with the accessors below.
PlatformUser* LocalClient::User() {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_interface_.get();
}
PlatformFriends* LocalClient::Friends() {
  std::lock_guard<std::mutex> lock(mutex_);
  return friends_.get();
}
PlatformUtils* LocalClient::Utils() {
  std::lock_guard<std::mutex> lock(mutex_);
  return utils_.get();
}
PlatformApps* LocalClient::Apps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return apps_.get();
}
PlatformUserStats* LocalClient::UserStats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return userStats_.get();
}
PlatformMatchmaking* LocalClient::Matchmaking() {
  std::lock_guard<std::mutex> lock(mutex_);
  return matchmaking_.get();
}
PlatformServerBrowser* LocalClient::ServerBrowser() {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverBrowser_.get();
}
PlatformNetworking* LocalClient::Networking() {
  std::lock_guard<std::mutex> lock(mutex_);
  return networking_.get();
}
PlatformRemoteStorage* LocalClient::RemoteStorage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remoteStorage_.get();
}
PlatformGameServer* LocalClient::GameServer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return gameServer_.get();
}

}  // namespace qv
