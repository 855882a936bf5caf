// AbsentPlatform: the online platform of a machine whose service client is not running. Init
// answers false, IsRunning and IsClientPresent false, InitGameServer false, every accessor null,
// RunCallbacks and registrations do nothing. Providers over it answer as without their services.
//
// GetAbsentPlatform answers the process's one instance (it holds no state). Tests derive scripted
// platforms from it and override what they need.
//
// Threads: any thread.
#pragma once

#include "engine/online/platform/OnlinePlatform.h"

namespace qv {

class AbsentPlatform : public OnlinePlatform {
 public:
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
};

AbsentPlatform& GetAbsentPlatform();

}  // namespace qv
