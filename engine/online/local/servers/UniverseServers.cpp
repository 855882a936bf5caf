// Running game servers: start, stop, lookup and auth sessions.
#include "engine/online/local/servers/UniverseServers.h"

#include "engine/online/local/context/UniverseText.h"

namespace qv {
namespace {

constexpr uint32_t kLoopbackIp = 0x7F000001u;
constexpr uint32_t kGameServerHigh = (1u << 24) | (3u << 20);  // universe 1, type 3, instance 0

// Taking the array by reference lets the compiler supply its size, so the bound cannot disagree
// with the field.
template <size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
  CopyText(text, field, N);
}

}  // namespace

// Expects host byte order, with the first octet on top: 0xAC140105 gives a = 172 and b = 20, which
// is inside 16 to 31 and so local.
bool UniverseServer::IsLanAddress(uint32_t address) {
  const uint32_t a = address >> 24;
  const uint32_t b = (address >> 16) & 0xFFu;
  return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

// A server started with a specific ip matches that address only, even when both are local.
bool UniverseServer::AnswersAt(uint32_t address) const {
  return address == ip || (anyAddress && IsLanAddress(address));
}

OnlineId UniverseServers::Start(OnlineId owner, uint32_t appId, const GameServerParams& params) {
  if (nextAccount_ == 0) nextAccount_ = 1;  // after 2^32 servers: never the invalid account 0
  UniverseServer server;
  server.id = OnlineId{nextAccount_++, kGameServerHigh};
  while (servers_.count(server.id.ToU64()) != 0) server.id.low = nextAccount_++;
  server.owner = owner;
  server.appId = appId;
  server.ip = params.ip != 0 ? params.ip : kLoopbackIp;
  // Tested on the parameter, because server.ip has already been replaced by loopback and is no
  // longer 0.
  server.anyAddress = params.ip == 0;
  server.serverPort = params.serverPort;
  server.gamePort = params.gamePort;
  server.queryPort = params.queryPort;
  server.mode = params.mode;
  server.version = BoundedUtf8(params.version, kServerTextMaxBytes);
  // Age has its own 64-bit counter since account numbers can wrap and so do not show which server
  // is older.
  server.startOrder = nextStartOrder_++;
  const OnlineId id = server.id;
  servers_.emplace(id.ToU64(), std::move(server));
  return id;
}

// Rules and auth sessions go with the server, while LAN lists taken earlier keep their copies. An
// unknown id is ignored.
void UniverseServers::Stop(OnlineId server) { servers_.erase(server.ToU64()); }

// The pointer stays valid while other servers start or stop, as map entries do not move, but not
// past this server's own Stop.
UniverseServer* UniverseServers::Find(OnlineId server) {
  auto found = servers_.find(server.ToU64());
  return found != servers_.end() ? &found->second : nullptr;
}

// Scans all servers and compares startOrder, because the map is ordered by id.
const UniverseServer* UniverseServers::FindByAddress(uint32_t ip, uint16_t queryPort) const {
  const UniverseServer* first = nullptr;
  for (const auto& [key, server] : servers_) {
    if (server.queryPort != queryPort || !server.AnswersAt(ip)) continue;
    if (first == nullptr || server.startOrder < first->startOrder) first = &server;
  }
  return first;
}

bool UniverseServers::SetRule(OnlineId server, const char* key, const char* value) {
  UniverseServer* running = Find(server);
  if (running == nullptr || key == nullptr || key[0] == '\0') return false;
  // The key is cut before the lookup, so long keys that are equal after the cut name the same
  // rule.
  std::string name = BoundedUtf8(key, kServerRuleKeyMaxBytes);
  auto found = running->rules.find(name);
  // The limit applies to new keys only; a server with 128 rules can still change their values.
  if (found == running->rules.end() && running->rules.size() >= kServerMaxRules) return false;
  running->rules[std::move(name)] = BoundedUtf8(value, kServerRuleValueMaxBytes);
  return true;
}

BeginAuthResult UniverseServers::BeginAuthSession(OnlineId server, OnlineId user,
                                                  BeginAuthResult ticketVerdict) {
  UniverseServer* running = Find(server);
  if (running == nullptr) return BeginAuthResult::kInvalidTicket;
  // A refused ticket must return before the insert, otherwise the user would count as a player.
  if (ticketVerdict != BeginAuthResult::kOk) return ticketVerdict;
  if (!running->authenticated.insert(user.ToU64()).second) return BeginAuthResult::kDuplicateRequest;
  return BeginAuthResult::kOk;
}

void UniverseServers::EndAuthSession(OnlineId server, OnlineId user) {
  if (UniverseServer* running = Find(server)) running->authenticated.erase(user.ToU64());
}

// Returns a copy that owns its texts, which is what lets a LAN list outlive the servers in it.
ServerDetails UniverseServers::DetailsOf(const UniverseServer& server) {
  ServerDetails details;
  details.ip = server.ip;
  details.queryPort = server.queryPort;
  details.gamePort = server.gamePort;
  details.ping = kUniverseServerPingMs;
  details.appId = server.appId;
  CopyCut(details.name, server.name);
  CopyCut(details.gameDescription, server.description);
  CopyCut(details.gameDir, server.modDir);
  details.players = static_cast<uint32_t>(server.authenticated.size());
  details.maxPlayers = server.maxPlayers;
  details.botPlayers = server.botPlayers;
  details.password = server.password;
  details.secure = server.mode == GameServerMode::kAuthenticationAndSecure;
  details.server = server.id;
  return details;
}

}  // namespace qv
