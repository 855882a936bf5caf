// Running game servers: start, stop, lookup and auth sessions.
#include "engine/online/local/servers/UniverseServers.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

constexpr uint32_t kLoopbackIp = 0x7F000001u;
constexpr uint32_t kGameServerHigh = (1u << 24) | (3u << 20);  // universe 1, type 3, instance 0

template <size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

bool UniverseServer::IsLan() const {
  const uint32_t a = ip >> 24;
  const uint32_t b = (ip >> 16) & 0xFFu;
  return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

OnlineId UniverseServers::Start(OnlineId owner, uint32_t appId, const GameServerParams& params) {
  if (nextAccount_ == 0) nextAccount_ = 1;  // after 2^32 servers: never the invalid account 0
  UniverseServer server;
  server.id = OnlineId{nextAccount_++, kGameServerHigh};
  while (servers_.count(server.id.ToU64()) != 0) server.id.low = nextAccount_++;
  server.owner = owner;
  server.appId = appId;
  server.ip = params.ip != 0 ? params.ip : kLoopbackIp;
  server.serverPort = params.serverPort;
  server.gamePort = params.gamePort;
  server.queryPort = params.queryPort;
  server.mode = params.mode;
  server.version = params.version != nullptr ? params.version : "";
  server.startOrder = nextStartOrder_++;
  const OnlineId id = server.id;
  servers_.emplace(id.ToU64(), std::move(server));
  return id;
}

void UniverseServers::Stop(OnlineId server) { servers_.erase(server.ToU64()); }

UniverseServer* UniverseServers::Find(OnlineId server) {
  auto found = servers_.find(server.ToU64());
  return found != servers_.end() ? &found->second : nullptr;
}

const UniverseServer* UniverseServers::FindByAddress(uint32_t ip, uint16_t queryPort) const {
  const UniverseServer* first = nullptr;
  for (const auto& [key, server] : servers_) {
    if (server.ip != ip || server.queryPort != queryPort) continue;
    if (first == nullptr || server.startOrder < first->startOrder) first = &server;
  }
  return first;
}

BeginAuthResult UniverseServers::BeginAuthSession(OnlineId server, OnlineId user,
                                                  BeginAuthResult ticketVerdict) {
  UniverseServer* running = Find(server);
  if (running == nullptr) return BeginAuthResult::kInvalidTicket;
  if (ticketVerdict != BeginAuthResult::kOk) return ticketVerdict;
  if (!running->authenticated.insert(user.ToU64()).second) return BeginAuthResult::kDuplicateRequest;
  return BeginAuthResult::kOk;
}

void UniverseServers::EndAuthSession(OnlineId server, OnlineId user) {
  if (UniverseServer* running = Find(server)) running->authenticated.erase(user.ToU64());
}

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
