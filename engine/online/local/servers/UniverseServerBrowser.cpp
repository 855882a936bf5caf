// What the server browser sees: LAN lists (snapshots) and rules and ping queries.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/online/local/servers/UniverseServers.h"

namespace qv {

ServerListRequest UniverseServers::RequestLanList(OnlineId user, uint32_t appId) {
  // The pointers refer to entries of servers_ and are used only within this call; the list itself
  // keeps copies of the details.
  std::vector<const UniverseServer*> found;
  for (const auto& [key, server] : servers_) {
    if (server.appId == appId && server.loggedOn && server.IsLan()) found.push_back(&server);
  }
  // Oldest first, so a list reads the same whatever the ids are.
  std::sort(found.begin(), found.end(),
            [](const UniverseServer* a, const UniverseServer* b) { return a->startOrder < b->startOrder; });
  ServerList list;
  list.user = user;
  for (const UniverseServer* server : found) list.servers.push_back(DetailsOf(*server));
  const ServerListRequest request = context_.NewCallHandle();
  lists_.emplace(request, std::move(list));
  auto& kept = listsOfUser_[user.ToU64()];
  kept.push_back(request);
  // The new request sits at the back, so the oldest go first: with 16 lists kept, a 17th request
  // drops the first one.
  while (kept.size() > kServerListsKeptPerUser) {
    lists_.erase(kept.front());
    kept.pop_front();
  }
  return request;
}

// Each item carries just the request and a position in the snapshot, which the user passes to
// GetListDetails. A cancelled or released request posts nothing here, not even the completion.
void UniverseServers::PostListItems(ServerListRequest request) {
  auto found = lists_.find(request);
  if (found == lists_.end() || found->second.cancelled) return;
  const ServerList& list = found->second;
  for (uint32_t index = 0; index < list.servers.size(); ++index) {
    UniverseItem item;
    item.kind = UniverseItem::Kind::kServerListResponded;
    item.handle = request;
    item.index = index;
    context_.Post(list.user, std::move(item));
  }
  UniverseItem complete;
  // In the completion item `index` holds the result code, not a position.
  complete.kind = UniverseItem::Kind::kServerListComplete;
  complete.handle = request;
  complete.index = static_cast<uint32_t>(list.servers.empty() ? ServerListResult::kNoServersListed
                                                              : ServerListResult::kResponded);
  context_.Post(list.user, std::move(complete));
}

// An unknown request and one of another user both give null, so users can reach only their own
// lists.
const UniverseServers::ServerList* UniverseServers::FindList(OnlineId user, ServerListRequest request) const {
  auto found = lists_.find(request);
  if (found == lists_.end() || !found->second.user.Equals(user)) return nullptr;
  return &found->second;
}

bool UniverseServers::GetListDetails(OnlineId user, ServerListRequest request, uint32_t index,
                                     ServerDetails* details) const {
  const ServerList* list = FindList(user, request);
  if (list == nullptr || index >= list->servers.size() || details == nullptr) return false;
  *details = list->servers[index];
  return true;
}

uint32_t UniverseServers::GetListCount(OnlineId user, ServerListRequest request) const {
  const ServerList* list = FindList(user, request);
  return list != nullptr ? static_cast<uint32_t>(list->servers.size()) : 0;
}

void UniverseServers::CancelList(OnlineId user, ServerListRequest request) {
  // The lookup comes first because operator[] would create an empty list for an unknown request.
  // Details of a cancelled list stay readable.
  if (FindList(user, request) != nullptr) lists_[request].cancelled = true;
}

void UniverseServers::ReleaseList(OnlineId user, ServerListRequest request) {
  if (FindList(user, request) == nullptr) return;
  lists_.erase(request);
  // The request must leave the user's history too, or it would still count towards the limit and
  // push out live lists early.
  auto& kept = listsOfUser_[user.ToU64()];
  kept.erase(std::remove(kept.begin(), kept.end(), request), kept.end());
  if (kept.empty()) listsOfUser_.erase(user.ToU64());
}

ServerQuery UniverseServers::NewQuery(OnlineId user, uint32_t ip, uint16_t queryPort, bool rules) {
  ServerQuery query = nextQuery_;
  // Skips ids of queries still pending. The maximum is tested before adding 1, so the signed id
  // goes back to 1 instead of overflowing.
  while (query <= 0 || queries_.count(query) != 0) {
    query = query == std::numeric_limits<ServerQuery>::max() || query <= 0 ? 1 : query + 1;
  }
  nextQuery_ = query == std::numeric_limits<ServerQuery>::max() ? 1 : query + 1;
  queries_[query] = PendingQuery{user, ip, queryPort, rules};
  return query;
}

void UniverseServers::PostQueryItems(ServerQuery query) {
  auto found = queries_.find(query);
  if (found == queries_.end()) return;
  // Copied because the entry is erased next; a second call for the same query then posts nothing.
  const PendingQuery pending = found->second;
  queries_.erase(found);
  // The server is looked up now, not in NewQuery, so one that stopped in between counts as a
  // failure.
  const UniverseServer* server = FindByAddress(pending.ip, pending.queryPort);
  const auto post = [&](UniverseItem::Kind kind, std::vector<uint8_t> payload = {}) {
    UniverseItem item;
    item.kind = kind;
    item.handle = static_cast<uint64_t>(query);
    item.payload = std::move(payload);
    context_.Post(pending.user, std::move(item));
  };
  if (!pending.rules) {
    if (server == nullptr) return post(UniverseItem::Kind::kPingFailed);
    const ServerDetails details = DetailsOf(*server);
    // The payload is the raw bytes of the struct, which requires ServerDetails to stay trivially
    // copyable.
    std::vector<uint8_t> payload(sizeof(details));
    std::memcpy(payload.data(), &details, sizeof(details));
    return post(UniverseItem::Kind::kPingResponded, std::move(payload));
  }
  if (server == nullptr) return post(UniverseItem::Kind::kRulesFailed);
  // Each rule is one item holding key and value, both zero-terminated: "map" with "dust" makes 3 +
  // 1 + 4 + 1 = 9 bytes. A server without rules sends only the completion.
  for (const auto& [key, value] : server->rules) {
    std::vector<uint8_t> payload(key.begin(), key.end());
    payload.push_back(0);
    payload.insert(payload.end(), value.begin(), value.end());
    payload.push_back(0);
    post(UniverseItem::Kind::kRulesResponded, std::move(payload));
  }
  post(UniverseItem::Kind::kRulesComplete);
}

}  // namespace qv
