// The sub-interfaces of a LocalClient, one maker per interface, each in its own file. A maker
// answers the interface object for the client's user; every call of it locks the universe, does
// its work on the parts, and queues what comes later for the user's pump.
#pragma once

#include <memory>

#include "engine/online/local/universe/ClientDispatch.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

// What an interface object of one client knows.
struct LocalClientLink {
  LocalUniverse& universe;
  OnlineId user;
  ClientDispatch& dispatch;
};

std::unique_ptr<PlatformUser> MakeLocalUserInterface(const LocalClientLink& link);
std::unique_ptr<PlatformFriends> MakeLocalFriendsInterface(const LocalClientLink& link);
std::unique_ptr<PlatformUtils> MakeLocalUtilsInterface(const LocalClientLink& link);
std::unique_ptr<PlatformApps> MakeLocalAppsInterface(const LocalClientLink& link);
std::unique_ptr<PlatformRemoteStorage> MakeLocalRemoteStorageInterface(const LocalClientLink& link);
std::unique_ptr<PlatformNetworking> MakeLocalNetworkingInterface(const LocalClientLink& link);
std::unique_ptr<PlatformMatchmaking> MakeLocalMatchmakingInterface(const LocalClientLink& link);
std::unique_ptr<PlatformUserStats> MakeLocalUserStatsInterface(const LocalClientLink& link);
std::unique_ptr<PlatformServerBrowser> MakeLocalServerBrowserInterface(const LocalClientLink& link);
// The game server this client runs (null when it cannot start).
std::unique_ptr<PlatformGameServer> MakeLocalGameServerInterface(const LocalClientLink& link,
                                                                 const GameServerParams& params);

}  // namespace qv
