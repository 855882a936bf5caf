// The client's lobby interface: every call locks the universe and works on its lobbies part as
// the client's own user.
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

namespace {

// Forwards lobby calls to the universe's lobbies part, adding the signed-in user where the result
// depends on who acts. The object keeps no lobby state itself: filters, search results and
// memberships live in the lobbies part. A search therefore runs over several calls: add the
// filters, call RequestLobbyList, and read the results with GetLobbyByIndex once the request has
// completed. The lock is released between calls, so counts and indexes can go out of date.
class LocalMatchmaking final : public PlatformMatchmaking {
 public:
  explicit LocalMatchmaking(const LocalClientLink& link) : universe_(link.universe), user_(link.user) {}

 private:
  // Runs `f` on the lobbies part with the universe's lock held.
  template <typename F>
  decltype(auto) With(F&& f) {
    // The return type is deduced, so With has to be defined above the methods that call it; moved
    // below them, the class would not compile. decltype(auto) also passes on void results, which
    // LeaveLobby and the filter calls rely on.
    return universe_.Locked([&](UniverseState& state, auto&) -> decltype(auto) { return f(state.lobbies); });
  }

 public:
  // The handle identifies the pending call; register a call result under it to receive the outcome
  // from the client's pump. JoinLobby and RequestLobbyList follow the same pattern.
  PlatformCallHandle CreateLobby(LobbyType type, uint32_t maxMembers) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.Create(user_, type, maxMembers); });
  }
  PlatformCallHandle JoinLobby(OnlineId lobby) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.Join(user_, lobby); });
  }
  void LeaveLobby(OnlineId lobby) override {
    With([&](UniverseLobbies& lobbies) { lobbies.Leave(user_, lobby); });
  }
  bool SetLobbyData(OnlineId lobby, const char* key, const char* value) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.SetData(user_, lobby, key, value); });
  }
  // No user is passed, so the answer cannot depend on who asks. The other lobby getters without
  // user_ work the same way.
  bool GetLobbyData(OnlineId lobby, const char* key, char* value, uint32_t capacity) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.GetData(lobby, key, value, capacity); });
  }
  uint32_t GetLobbyDataCount(OnlineId lobby) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.DataCount(lobby); });
  }
  // Pairs with GetLobbyDataCount, but under a separate lock. If a key is removed after a count of
  // 4, index 3 no longer names an entry.
  bool GetLobbyDataByIndex(OnlineId lobby, uint32_t index, char* key, uint32_t keyCapacity, char* value,
                           uint32_t valueCapacity) override {
    return With([&](UniverseLobbies& lobbies) {
      return lobbies.DataByIndex(lobby, index, key, keyCapacity, value, valueCapacity);
    });
  }
  void SetLobbyGameServer(OnlineId lobby, uint32_t ip, uint16_t port, OnlineId server) override {
    With([&](UniverseLobbies& lobbies) { lobbies.SetGameServer(user_, lobby, ip, port, server); });
  }
  bool GetLobbyGameServer(OnlineId lobby, uint32_t* ip, uint16_t* port, OnlineId* server) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.GetGameServer(lobby, ip, port, server); });
  }
  bool SetLobbyMemberLimit(OnlineId lobby, uint32_t limit) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.SetMemberLimit(user_, lobby, limit); });
  }
  uint32_t GetLobbyMemberLimit(OnlineId lobby) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.MemberLimit(lobby); });
  }
  uint32_t GetNumLobbyMembers(OnlineId lobby) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.MemberCount(lobby); });
  }
  // Members can join or leave after GetNumLobbyMembers, so an index below that count may no longer
  // match the same member.
  OnlineId GetLobbyMemberByIndex(OnlineId lobby, uint32_t index) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.MemberByIndex(lobby, index); });
  }
  // Takes no filters as arguments; the ones that should shape this search must already have been
  // added for the same user.
  PlatformCallHandle RequestLobbyList() override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.RequestList(user_); });
  }
  // Files the filter under user_ in the lobbies part, so searches set up by different users of one
  // universe are kept apart.
  void AddRequestLobbyListNumericalFilter(const char* key, int32_t value,
                                          LobbyComparison comparison) override {
    With([&](UniverseLobbies& lobbies) { lobbies.AddNumericalFilter(user_, key, value, comparison); });
  }
  void AddRequestLobbyListStringFilter(const char* key, const char* value,
                                       LobbyComparison comparison) override {
    With([&](UniverseLobbies& lobbies) { lobbies.AddStringFilter(user_, key, value, comparison); });
  }
  void AddRequestLobbyListNearValueFilter(const char* key, int32_t value) override {
    With([&](UniverseLobbies& lobbies) { lobbies.AddNearValueFilter(user_, key, value); });
  }
  void AddRequestLobbyListResultCountFilter(uint32_t count) override {
    With([&](UniverseLobbies& lobbies) { lobbies.AddResultCountFilter(user_, count); });
  }
  // Indexes the list kept for this user, not all lobbies of the universe, so it has meaning only
  // after this user's own request.
  OnlineId GetLobbyByIndex(uint32_t index) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.ListedByIndex(user_, index); });
  }
  bool RequestLobbyData(OnlineId lobby) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.RequestData(user_, lobby); });
  }
  bool SendLobbyChatMsg(OnlineId lobby, const void* data, uint32_t size) override {
    return With([&](UniverseLobbies& lobbies) { return lobbies.SendChat(user_, lobby, data, size); });
  }
  // Unlike the lobby data getters this passes user_, so the lobbies part can answer according to
  // who is reading.
  uint32_t GetLobbyChatEntry(OnlineId lobby, uint32_t index, OnlineId* sender, void* data, uint32_t capacity,
                             ChatEntryType* type) override {
    return With([&](UniverseLobbies& lobbies) {
      return lobbies.ChatEntry(user_, lobby, index, sender, data, capacity, type);
    });
  }

 private:
  LocalUniverse& universe_;
  const OnlineId user_;
};

}  // namespace

// The link is needed only during construction: the object takes its universe reference and a copy
// of the user id.
std::unique_ptr<PlatformMatchmaking> MakeLocalMatchmakingInterface(const LocalClientLink& link) {
  return std::make_unique<LocalMatchmaking>(link);
}

}  // namespace qv
