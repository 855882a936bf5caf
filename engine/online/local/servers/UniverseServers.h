// UniverseServers: the game servers the universe's clients run, and what the server browser sees
// of them (the LAN list, a server's rules and its ping).
//
// Contract
// - A server is started by one user's client (InitGameServer) and lives until that client stops it.
//   Its id is a game-server account (universe 1, type 3, instance 0) with a fresh nonzero account
//   number. It is known by its id and by (ip, query port); no socket is bound. A server started
//   with ip 0 listens on every address of its machine: it reports 127.0.0.1 (also its
//   GetPublicIp) and answers queries at any local-network address (the LAN rule below), since the
//   universe's clients all share one machine.
// - The LAN rule: a server is on the local network when its ip is loopback (127/8), private
//   (10/8, 172.16/12, 192.168/16) or link-local (169.254/16). The LAN list of an application holds
//   the LAN servers of that application that are logged on (LogOnAnonymous, until LogOff). Rules
//   and ping queries reach any running server, logged on or not, as a query to a real server's
//   port would; when several servers share an (ip, query port), the one started first answers.
//   Heartbeats would only announce a server to lists beyond the local network, which the universe
//   does not keep: the flag is recorded and changes nothing here.
// - Texts are UTF-8 kept within bounds (cut at a character boundary): server texts
//   kServerTextMaxBytes, rule keys kServerRuleKeyMaxBytes and values kServerRuleValueMaxBytes; a
//   server keeps at most kServerMaxRules rules (a further new key is refused). The browser's
//   details cut them again to their fields.
// - Auth sessions: BeginAuthSession takes the tickets part's verdict on the ticket; a user who
//   already has a session on the server answers kDuplicateRequest; EndAuthSession ends it. The
//   server's player count is the number of users with a session.
// - Server lists and queries answer through UniverseItem server-list, rules and ping kinds posted
//   to the asking user. A list is a snapshot taken when it was requested; its details stay
//   readable until it is released (or until the user has kServerListsKeptPerUser newer lists, so
//   lists nobody releases do not pile up). A cancelled list posts nothing more.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/platform/OnlinePlatform.h"
#include "engine/online/platform/PlatformServerBrowser.h"

namespace qv {

// One running game server.
struct UniverseServer {
  OnlineId id;
  OnlineId owner;  // the user whose client runs it
  uint32_t appId = 0;
  uint32_t ip = 0;          // host order, never 0
  bool anyAddress = false;  // started with ip 0
  uint16_t serverPort = 0;
  uint16_t gamePort = 0;
  uint16_t queryPort = 0;
  GameServerMode mode = GameServerMode::kInvalid;
  std::string version;
  std::string product;
  std::string description;
  std::string modDir;
  std::string name;
  uint32_t maxPlayers = 0;
  uint32_t botPlayers = 0;
  bool password = false;
  bool loggedOn = false;
  bool heartbeats = false;
  std::map<std::string, std::string> rules;
  std::set<uint64_t> authenticated;  // users with an auth session
  uint64_t startOrder = 0;

  bool IsLan() const { return IsLanAddress(ip); }
  // The server answers queries sent to `address`.
  bool AnswersAt(uint32_t address) const;

  static bool IsLanAddress(uint32_t address);
};

inline constexpr size_t kServerListsKeptPerUser = 16;
inline constexpr size_t kServerTextMaxBytes = 255;
inline constexpr size_t kServerRuleKeyMaxBytes = 127;
inline constexpr size_t kServerRuleValueMaxBytes = 255;
inline constexpr size_t kServerMaxRules = 128;

// The nominal round trip the universe reports for a server query, in milliseconds.
inline constexpr uint32_t kUniverseServerPingMs = 1;

class UniverseServers {
 public:
  explicit UniverseServers(UniverseContext& context) : context_(context) {}

  // ---- Running servers ----
  // A new server run by `owner` for `appId`; answers its id.
  OnlineId Start(OnlineId owner, uint32_t appId, const GameServerParams& params);
  void Stop(OnlineId server);
  // Null when no such server runs.
  UniverseServer* Find(OnlineId server);
  // The first-started running server at (ip, queryPort); null when none.
  const UniverseServer* FindByAddress(uint32_t ip, uint16_t queryPort) const;
  size_t GetServerCount() const { return servers_.size(); }

  // Sets one rule within the bounds above; false when refused.
  bool SetRule(OnlineId server, const char* key, const char* value);

  // The verdict on the ticket comes from the tickets part; kOk opens a session for `user`.
  BeginAuthResult BeginAuthSession(OnlineId server, OnlineId user, BeginAuthResult ticketVerdict);
  void EndAuthSession(OnlineId server, OnlineId user);

  // The details the browser shows of `server`, texts cut to their fields and terminated.
  static ServerDetails DetailsOf(const UniverseServer& server);

  // ---- Server browser ----
  // A new LAN list for `user` of the servers of `appId`; answers its request (never 0). Nothing is
  // posted until PostListItems, so the caller can register the response first.
  ServerListRequest RequestLanList(OnlineId user, uint32_t appId);
  // Posts ServerResponded per server then RefreshComplete (kNoServersListed when empty).
  void PostListItems(ServerListRequest request);
  bool GetListDetails(OnlineId user, ServerListRequest request, uint32_t index, ServerDetails* details) const;
  uint32_t GetListCount(OnlineId user, ServerListRequest request) const;
  void CancelList(OnlineId user, ServerListRequest request);
  void ReleaseList(OnlineId user, ServerListRequest request);
  size_t GetOpenListCount() const { return lists_.size(); }

  // A new rules or ping query for `user` at (ip, queryPort); answers its id (never
  // kInvalidServerQuery). Its items are posted by PostQueryItems.
  ServerQuery NewQuery(OnlineId user, uint32_t ip, uint16_t queryPort, bool rules);
  // Rules: RulesResponded per key then RulesComplete, or RulesFailed when no server answers.
  // Ping: PingResponded with the details, or PingFailed.
  void PostQueryItems(ServerQuery query);

 private:
  struct ServerList {
    OnlineId user;
    std::vector<ServerDetails> servers;
    bool cancelled = false;
  };
  struct PendingQuery {
    OnlineId user;
    uint32_t ip = 0;
    uint16_t queryPort = 0;
    bool rules = false;
  };

  const ServerList* FindList(OnlineId user, ServerListRequest request) const;

  UniverseContext& context_;
  std::map<uint64_t, UniverseServer> servers_;  // by id
  std::map<ServerListRequest, ServerList> lists_;
  std::map<ServerQuery, PendingQuery> queries_;
  std::map<uint64_t, std::deque<ServerListRequest>> listsOfUser_;
  uint32_t nextAccount_ = 1;
  uint64_t nextStartOrder_ = 1;
  ServerQuery nextQuery_ = 1;
};

}  // namespace qv
