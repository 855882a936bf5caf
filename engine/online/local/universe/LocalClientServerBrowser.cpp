// The server browser of a LocalClient: LAN lists, rules and ping from the universe's servers
// part. Every answer reaches its response through the client's pump (ClientDispatch), never
// inside the call that asked for it.
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {
namespace {

class LocalServerBrowser final : public PlatformServerBrowser {
 public:
  explicit LocalServerBrowser(const LocalClientLink& link)
      : universe_(link.universe), user_(link.user), dispatch_(link.dispatch) {}

  ServerListRequest RequestLanServerList(uint32_t appId, IServerListResponse* response) override {
    if (response == nullptr) return 0;
    // The response is registered before anything is posted, so a pump on another thread cannot
    // take the list's items before it is known.
    const ServerListRequest request = universe_.Locked(
        [&](UniverseState& state, auto&) { return state.servers.RequestLanList(user_, appId); });
    dispatch_.RegisterServerListResponse(request, response);
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.PostListItems(request); });
    return request;
  }

  bool GetServerDetails(ServerListRequest request, uint32_t server, ServerDetails* details) override {
    return universe_.Locked([&](UniverseState& state, auto&) {
      return state.servers.GetListDetails(user_, request, server, details);
    });
  }

  uint32_t GetServerCount(ServerListRequest request) override {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.servers.GetListCount(user_, request); });
  }

  void ReleaseRequest(ServerListRequest request) override {
    dispatch_.ForgetServerListResponse(request);
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.ReleaseList(user_, request); });
  }

  void CancelQuery(ServerListRequest request) override {
    // Items already queued for the list are dropped by the pump once the response is forgotten;
    // the list's details stay readable until it is released.
    dispatch_.ForgetServerListResponse(request);
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.CancelList(user_, request); });
  }

  ServerQuery ServerRules(uint32_t ip, uint16_t queryPort, IServerRulesResponse* response) override {
    if (response == nullptr) return kInvalidServerQuery;
    const ServerQuery query = NewQuery(ip, queryPort, true);
    dispatch_.RegisterRulesResponse(query, response);
    PostQuery(query);
    return query;
  }

  ServerQuery PingServer(uint32_t ip, uint16_t queryPort, IServerPingResponse* response) override {
    if (response == nullptr) return kInvalidServerQuery;
    const ServerQuery query = NewQuery(ip, queryPort, false);
    dispatch_.RegisterPingResponse(query, response);
    PostQuery(query);
    return query;
  }

 private:
  ServerQuery NewQuery(uint32_t ip, uint16_t queryPort, bool rules) {
    return universe_.Locked(
        [&](UniverseState& state, auto&) { return state.servers.NewQuery(user_, ip, queryPort, rules); });
  }
  void PostQuery(ServerQuery query) {
    universe_.Locked([&](UniverseState& state, auto&) { state.servers.PostQueryItems(query); });
  }

  LocalUniverse& universe_;
  OnlineId user_;
  ClientDispatch& dispatch_;
};

}  // namespace

std::unique_ptr<PlatformServerBrowser> MakeLocalServerBrowserInterface(const LocalClientLink& link) {
  return std::make_unique<LocalServerBrowser>(link);
}

}  // namespace qv
