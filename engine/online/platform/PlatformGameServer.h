// The game server this process runs for the platform (OnlinePlatform::InitGameServer).
// Contract: texts are UTF-8. The server is known to the platform by its id and by (address, game
// port); the ports given to InitGameServer name it and bind nothing.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

class PlatformGameServer {
 public:
  virtual ~PlatformGameServer() = default;
  virtual void SetProduct(const char* product) = 0;
  virtual void SetGameDescription(const char* description) = 0;
  virtual void LogOnAnonymous() = 0;
  virtual void LogOff() = 0;
  virtual void SetModDir(const char* dir) = 0;
  virtual void SetMaxPlayerCount(uint32_t count) = 0;
  virtual void SetBotPlayerCount(uint32_t count) = 0;
  virtual void SetServerName(const char* name) = 0;
  virtual void SetPasswordProtected(bool protectedFlag) = 0;
  virtual void EnableHeartbeats(bool enable) = 0;
  virtual void SetKeyValue(const char* key, const char* value) = 0;
  // IPv4, host order; 0 while unknown.
  virtual uint32_t GetPublicIp() = 0;
  virtual OnlineId GetServerId() = 0;
  virtual BeginAuthResult BeginAuthSession(const void* ticket, uint32_t size, OnlineId user) = 0;
  virtual void EndAuthSession(OnlineId user) = 0;
};

}  // namespace qv
