// The server browser: the game servers of the local network, their rules and their ping.
// Contract
// - RequestLanServerList answers a list request (0: none) and reports through its list response:
//   ServerResponded or ServerFailedToRespond once per server, then RefreshComplete. The request
//   lives until ReleaseRequest; CancelQuery stops its refresh.
// - ServerRules and PingServer answer a query (kInvalidServerQuery: the query failed at once and
//   its response hears nothing); their responses hear the rules one by one then the end, or the
//   server's details.
// - Responses are called only inside OnlinePlatform::RunCallbacks; a response object must outlive
//   its request or query.
// - Servers are known by id and by (address, game port); a platform binds no socket and no fixed
//   port of its own for them.
// Threads: any thread (the layer is thread-safe).
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineRecords.h"

namespace qv {

using ServerListRequest = uint64_t;
using ServerQuery = int32_t;
inline constexpr ServerQuery kInvalidServerQuery = -1;

// One game server as the browser sees it.
struct ServerDetails {
  uint32_t ip = 0;  // IPv4, host order
  uint16_t queryPort = 0;
  uint16_t gamePort = 0;
  uint32_t ping = 0;  // milliseconds
  uint32_t appId = 0;
  char name[64] = {};
  char gameDescription[64] = {};
  char gameDir[32] = {};
  char map[32] = {};
  char tags[128] = {};
  uint32_t players = 0;
  uint32_t maxPlayers = 0;
  uint32_t botPlayers = 0;
  bool password = false;
  bool secure = false;
  OnlineId server;
};

enum class ServerListResult : uint32_t { kResponded = 0, kFailed = 1, kNoServersListed = 2 };

class IServerListResponse {
 public:
  virtual ~IServerListResponse() = default;
  virtual void ServerResponded(ServerListRequest request, uint32_t server) = 0;
  virtual void ServerFailedToRespond(ServerListRequest request, uint32_t server) = 0;
  virtual void RefreshComplete(ServerListRequest request, ServerListResult result) = 0;
};

class IServerRulesResponse {
 public:
  virtual ~IServerRulesResponse() = default;
  virtual void RulesResponded(const char* rule, const char* value) = 0;
  virtual void RulesFailedToRespond() = 0;
  virtual void RulesRefreshComplete() = 0;
};

class IServerPingResponse {
 public:
  virtual ~IServerPingResponse() = default;
  virtual void ServerResponded(const ServerDetails& server) = 0;
  virtual void ServerFailedToRespond() = 0;
};

class PlatformServerBrowser {
 public:
  virtual ~PlatformServerBrowser() = default;
  virtual ServerListRequest RequestLanServerList(uint32_t appId, IServerListResponse* response) = 0;
  // A copy of one server's details; false for an unknown request or index.
  virtual bool GetServerDetails(ServerListRequest request, uint32_t server, ServerDetails* details) = 0;
  virtual uint32_t GetServerCount(ServerListRequest request) = 0;
  virtual void ReleaseRequest(ServerListRequest request) = 0;
  virtual void CancelQuery(ServerListRequest request) = 0;
  virtual ServerQuery ServerRules(uint32_t ip, uint16_t queryPort, IServerRulesResponse* response) = 0;
  virtual ServerQuery PingServer(uint32_t ip, uint16_t queryPort, IServerPingResponse* response) = 0;
};

}  // namespace qv
