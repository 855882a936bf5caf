// The universe's lobbies: creation and joining with their results, ownership, data, the search
// filters and chat, driven through the universe's lock as its clients drive it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/platform/PlatformCallbacks.h"

namespace qv {
namespace {

// Checks the lobby rules of a local universe by calling its lobbies directly, with no client or
// pump between. Three signed-in users act in the tests: each call goes through With, which holds
// the universe's lock, and what the call sends back waits in the per-user queue that Items
// empties. Create and Join wrap that cycle and hand back the one value a test needs, a lobby id or
// an enter response. Many checks count queue items exactly, so a test must drain what earlier
// steps left before it counts.
class Lobbies : public ::testing::Test {
 protected:
  Lobbies() {
    // The loop runs over pointers, so each new id lands in its member. All three users share one
    // display name, so only the ids tell them apart.
    for (OnlineId* user : {&host_, &guest_, &third_}) {
      *user = universe_.CreateUser("user");
      universe_.SignIn(*user);
    }
  }

  // Runs f on the lobbies while the universe's lock is held and passes f's result through,
  // including void. The decltype(auto) on both levels keeps the exact type. Calls made inside one
  // f happen under a single lock, which the search tests use to add filters and request the list
  // together.
  template <typename F>
  decltype(auto) With(F&& f) {
    return universe_.Locked([&](UniverseState& state, auto&) -> decltype(auto) { return f(state.lobbies); });
  }
  // Taking the items also removes them, so a second call returns only what arrived in between.
  // Tests call it with the result ignored to clear a queue.
  std::vector<UniverseItem> Items(OnlineId user) {
    std::vector<UniverseItem> items;
    universe_.TakeItems(user, items);
    return items;
  }
  // Copies the bytes out with memcpy because the payload is a plain byte buffer with no promise of
  // T's alignment. The size check is an EXPECT since a function that returns a value cannot use
  // ASSERT. T must be the struct that belongs to the item's kind and id.
  template <typename T>
  static T Payload(const UniverseItem& item) {
    T value;
    EXPECT_EQ(item.payload.size(), sizeof(T));
    std::memcpy(&value, item.payload.data(), sizeof(T));
    return value;
  }
  // Creates a lobby (dropping what waited for the creator before) and takes its result.
  OnlineId Create(OnlineId owner, LobbyType type = LobbyType::kPublic, uint32_t limit = 4) {
    Items(owner);
    With([&](UniverseLobbies& lobbies) { return lobbies.Create(owner, type, limit); });
    auto items = Items(owner);
    // Exactly one item is expected, the create result, as the creator gets no separate enter
    // result. When nothing came, the helper answers a default id, so the calling test goes on and
    // fails in its own checks.
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? OnlineId{} : Payload<LobbyCreatedResult>(items.back()).lobby;
  }
  // Joins (dropping what waited for the joiner before) and answers the enter response.
  uint32_t Join(OnlineId user, OnlineId lobby) {
    Items(user);
    const PlatformCallHandle handle =
        With([&](UniverseLobbies& lobbies) { return lobbies.Join(user, lobby); });
    auto items = Items(user);
    EXPECT_EQ(items.size(), 1u);
    if (items.empty()) return 0;
    EXPECT_EQ(items[0].kind, UniverseItem::Kind::kCallResult);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallResultId::kLobbyEntered)) << "504 only";
    EXPECT_EQ(items[0].handle, handle);
    const auto entered = Payload<LobbyEnteredResult>(items[0]);
    // Ties the id to the response in both directions: a successful join names the lobby asked for,
    // and a refused one must not name it.
    EXPECT_EQ(entered.lobby.Equals(lobby), entered.enterResponse == kLobbyEnterSuccess);
    return entered.enterResponse;
  }
  bool SetData(OnlineId user, OnlineId lobby, const char* key, const char* value) {
    return With([&](UniverseLobbies& lobbies) { return lobbies.SetData(user, lobby, key, value); });
  }
  std::string GetData(OnlineId lobby, const char* key, uint32_t capacity = 64) {
    // Filled with '#' instead of zeros, so the string ends in the right place only if GetData
    // itself wrote the terminator. A zeroed buffer would hide a missing one.
    std::vector<char> value(capacity + 1, '#');
    const bool found =
        With([&](UniverseLobbies& lobbies) { return lobbies.GetData(lobby, key, value.data(), capacity); });
    return found ? std::string(value.data()) : "<none>";
  }

  // Each test gets a fresh fixture and so a fresh universe, with no lobbies, filters or queued
  // items carried over from another test.
  LocalUniverse universe_;
  OnlineId host_, guest_, third_;
};

TEST_F(Lobbies, CreateAnswersOnlyItsOwnResultAndTheCreatorIsTheFirstMember) {
  const PlatformCallHandle handle =
      With([&](UniverseLobbies& lobbies) { return lobbies.Create(host_, LobbyType::kPublic, 4); });
  // The handle is compared with the one in the queued item below, since that match is how a caller
  // pairs a result with its request.
  EXPECT_NE(handle, kInvalidPlatformCall);
  auto items = Items(host_);
  ASSERT_EQ(items.size(), 1u) << "no join result for the creator";
  EXPECT_EQ(items[0].kind, UniverseItem::Kind::kCallResult);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallResultId::kLobbyCreated));
  EXPECT_EQ(items[0].handle, handle);
  const auto created = Payload<LobbyCreatedResult>(items[0]);
  EXPECT_EQ(created.result, PlatformResult::kOk);
  const OnlineId lobby = created.lobby;
  EXPECT_TRUE(lobby.IsValid());
  EXPECT_TRUE(lobby.IsLobby());
  EXPECT_EQ(lobby.GetUniverse(), 1u);
  EXPECT_EQ(lobby.GetAccountType(), 8u);

  With([&](UniverseLobbies& lobbies) {
    EXPECT_EQ(lobbies.MemberCount(lobby), 1u);
    EXPECT_TRUE(lobbies.MemberByIndex(lobby, 0).Equals(host_));
    EXPECT_TRUE(lobbies.Owner(lobby).Equals(host_));
    EXPECT_EQ(lobbies.MemberLimit(lobby), 4u);
  });
}

TEST_F(Lobbies, CreateWithBadArgumentsFailsThroughItsResult) {
  // The first case has a limit that other tests create lobbies with, so its type is what gets
  // refused. The other two keep type 2 and step just outside the limits on either side: 0 and one
  // more than kLobbyMaxMembers.
  const std::pair<uint32_t, uint32_t> cases[] = {{4, 4}, {2, 0}, {2, kLobbyMaxMembers + 1}};
  for (auto [type, limit] : cases) {
    SCOPED_TRACE(testing::Message() << "type " << type << " limit " << limit);
    With(
        [&](UniverseLobbies& lobbies) { return lobbies.Create(host_, static_cast<LobbyType>(type), limit); });
    auto items = Items(host_);
    // A refused creation still queues one result, so a caller waiting on its handle gets an answer
    // and reads the failure there.
    ASSERT_EQ(items.size(), 1u);
    const auto created = Payload<LobbyCreatedResult>(items[0]);
    EXPECT_EQ(created.result, PlatformResult::kFail);
    EXPECT_FALSE(created.lobby.IsValid());
  }
}

TEST_F(Lobbies, JoinAnswersWhoMayEnter) {
  const OnlineId open = Create(host_, LobbyType::kPublic, 4);
  // The creator takes the only place, so with a limit of 1 the lobby is full from the start.
  const OnlineId full = Create(host_, LobbyType::kPublic, 1);
  const OnlineId invisible = Create(host_, LobbyType::kInvisible, 4);
  const OnlineId privateLobby = Create(host_, LobbyType::kPrivate, 4);
  const OnlineId friendsOnly = Create(host_, LobbyType::kFriendsOnly, 4);
  // Same type and limit as privateLobby. The invitation below is the only difference, so it alone
  // explains why guest_ gets in here and is refused there.
  const OnlineId invited = Create(host_, LobbyType::kPrivate, 4);
  With([&](UniverseLobbies& lobbies) { EXPECT_TRUE(lobbies.Invite(host_, invited, guest_)); });
  With([&](UniverseLobbies& lobbies) {
    EXPECT_FALSE(lobbies.Invite(third_, invited, guest_)) << "not a member";
  });
  const OnlineId ofAFriend = Create(third_, LobbyType::kFriendsOnly, 4);
  // The friendship is made after the lobby exists, so it has to count at the time of joining and
  // not at creation. host_ stays a stranger to guest_, which is why friendsOnly refuses.
  universe_.Locked([&](UniverseState& state, auto&) { state.users.Befriend(third_, guest_); });
  // Keeps the high half of a real lobby id and moves only the low half past the few ids created
  // here. The id still has a lobby's form but names none.
  const OnlineId missing{open.low + 100, open.high};

  struct Case {
    const char* name;
    OnlineId lobby;
    uint32_t response;
  };
  // The order matters for the first two rows: "again" repeats the join that "public" has just made
  // and must succeed without adding a member.
  const Case cases[] = {
      {"public", open, kLobbyEnterSuccess},
      {"again", open, kLobbyEnterSuccess},
      {"full", full, kLobbyEnterFull},
      {"invisible by id", invisible, kLobbyEnterSuccess},
      {"private", privateLobby, kLobbyEnterNotAllowed},
      {"friends-only", friendsOnly, kLobbyEnterNotAllowed},
      {"private, invited", invited, kLobbyEnterSuccess},
      {"friends-only, a member's friend", ofAFriend, kLobbyEnterSuccess},
      {"missing", missing, kLobbyEnterDoesNotExist},
      {"not a lobby", host_, kLobbyEnterDoesNotExist},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Join(guest_, c.lobby), c.response);
  }
  EXPECT_EQ(With([&](UniverseLobbies& lobbies) { return lobbies.MemberCount(open); }), 2u)
      << "joining twice adds nobody";
}

// guest_ is no friend of host_, and a friends-only lobby would refuse such a user, as the test of
// joining shows. The join at the end succeeds because raising the request also invites.
TEST_F(Lobbies, JoinRequestInvitesAndReachesTheUserWithTheFriend) {
  const OnlineId lobby = Create(host_, LobbyType::kFriendsOnly, 4);
  With([&](UniverseLobbies& lobbies) { EXPECT_TRUE(lobbies.RaiseJoinRequest(host_, lobby, guest_)); });
  auto items = Items(guest_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kLobbyJoinRequested));
  const auto request = Payload<LobbyJoinRequested>(items[0]);
  EXPECT_TRUE(request.lobby.Equals(lobby));
  EXPECT_TRUE(request.friendId.Equals(host_));
  EXPECT_EQ(Join(guest_, lobby), kLobbyEnterSuccess);
}

TEST_F(Lobbies, LeavingPassesOwnershipOnAndTheLastOneOutRemovesTheLobby) {
  const OnlineId lobby = Create(host_);
  ASSERT_EQ(Join(guest_, lobby), kLobbyEnterSuccess);
  ASSERT_EQ(Join(third_, lobby), kLobbyEnterSuccess);
  // Clears guest_'s queue of the notice about third_ joining.
  Items(guest_);

  With([&](UniverseLobbies& lobbies) { lobbies.Leave(host_, lobby); });
  With([&](UniverseLobbies& lobbies) {
    // guest_ joined before third_, so ownership passes to guest_ when host_ leaves.
    EXPECT_TRUE(lobbies.Owner(lobby).Equals(guest_)) << "the longest-staying member";
    EXPECT_EQ(lobbies.MemberCount(lobby), 2u);
  });
  EXPECT_FALSE(SetData(host_, lobby, "k", "v")) << "a former owner changes nothing";
  EXPECT_TRUE(SetData(guest_, lobby, "k", "v"));
  // Join has already taken third_'s enter result, so the first item left is the notice of host_
  // leaving. The data change by guest_ comes after it in the queue, hence "at least one" and not
  // exactly one.
  auto items = Items(third_);
  ASSERT_GE(items.size(), 1u);
  EXPECT_TRUE(Payload<LobbyDataUpdated>(items[0]).member.Equals(host_)) << "members hear who left";

  With([&](UniverseLobbies& lobbies) {
    lobbies.Leave(guest_, lobby);
    lobbies.Leave(third_, lobby);
    EXPECT_FALSE(lobbies.Exists(lobby));
  });
  EXPECT_EQ(Join(host_, lobby), kLobbyEnterDoesNotExist);
}

TEST_F(Lobbies, OnlyTheOwnerChangesDataAndEveryMemberHearsOfIt) {
  const OnlineId lobby = Create(host_);
  ASSERT_EQ(Join(guest_, lobby), kLobbyEnterSuccess);
  // Drops the notice of guest_ arriving. Without this, host_ would hold two items below and the
  // exact count would fail. guest_ needs no such step, as Join emptied its queue.
  Items(host_);

  // The refused change must also stay silent: a notice for it would make two items in each
  // member's queue below instead of one.
  EXPECT_FALSE(SetData(guest_, lobby, "name", "mine"));
  EXPECT_TRUE(SetData(host_, lobby, "name", "arena"));
  for (OnlineId member : {host_, guest_}) {
    auto items = Items(member);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallbackId::kLobbyDataUpdated));
    const auto updated = Payload<LobbyDataUpdated>(items[0]);
    EXPECT_TRUE(updated.lobby.Equals(lobby));
    // The member field tells what changed: the lobby's own id means the lobby's data, while a
    // user's id means that member, as in the notice about a leaver.
    EXPECT_TRUE(updated.member.Equals(lobby));
    EXPECT_TRUE(updated.success);
  }
  EXPECT_TRUE(Items(third_).empty());

  // third_ is not a member, so it heard nothing of the change above, yet it may ask for the data
  // and gets one notice of its own.
  EXPECT_TRUE(With([&](UniverseLobbies& lobbies) { return lobbies.RequestData(third_, lobby); }));
  EXPECT_EQ(Items(third_).size(), 1u) << "the asker alone";
  EXPECT_TRUE(Items(host_).empty());
  EXPECT_EQ(GetData(lobby, "name"), "arena") << "anyone reads lobby data";

  EXPECT_TRUE(SetData(host_, lobby, "name", ""));
  EXPECT_EQ(GetData(lobby, "name"), "<none>") << "an empty value removes the key";
}

TEST_F(Lobbies, DataMustBeBoundedWellFormedText) {
  const OnlineId lobby = Create(host_);
  const std::string longKey(kLobbyKeyMaxBytes + 1, 'k');
  // The limits count bytes of text without the terminator: a value of exactly kLobbyValueMaxBytes
  // is accepted and one byte more is refused. The key is tried only above its limit.
  const std::string longValue(kLobbyValueMaxBytes + 1, 'v');
  const std::string maxValue(kLobbyValueMaxBytes, 'v');
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    bool accepted;
  };
  // The refused byte sequences each break UTF-8 in a different way: a lead byte with nothing after
  // it, a character written in more bytes than it needs, and a surrogate code point. The
  // replacement character is itself well formed, so a check that decodes bad input to that
  // character and then looks for it would wrongly refuse this row.
  const Case cases[] = {
      {"plain", "k", "v", true},
      {"longest value", "k", maxValue.c_str(), true},
      {"value too long", "k", longValue.c_str(), false},
      {"key too long", longKey.c_str(), "v", false},
      {"empty key", "", "v", false},
      {"null key", nullptr, "v", false},
      {"null value", "k", nullptr, false},
      {"cut sequence", "k", "\xC3", false},
      {"overlong form", "k", "\xC0\xAF", false},
      {"surrogate", "k", "\xED\xA0\x80", false},
      {"replacement character", "k", "\xEF\xBF\xBD", true},
      {"multibyte", "cl\xC3\xA9", "\xE2\x82\xAC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetData(host_, lobby, c.key, c.value), c.accepted);
  }
}

TEST_F(Lobbies, DataIsCopiedCutAtACharacterBoundaryAndTerminated) {
  const OnlineId lobby = Create(host_);
  ASSERT_TRUE(SetData(host_, lobby, "k", "ab\xE2\x82\xAC"));  // "ab€": 5 bytes
  // The capacity includes the terminator. With 6, all 5 bytes fit. With 5, only 4 are left for
  // text, which would split the 3-byte character after "ab", so the copy stops at "ab". With 3,
  // "ab" fits exactly, and with 1 there is room for the terminator alone.
  EXPECT_EQ(GetData(lobby, "k", 6), "ab\xE2\x82\xAC");
  EXPECT_EQ(GetData(lobby, "k", 5), "ab") << "the euro sign does not fit whole";
  EXPECT_EQ(GetData(lobby, "k", 3), "ab");
  EXPECT_EQ(GetData(lobby, "k", 1), "");

  char key[4], value[4];
  // The second key takes index 1, after "k" at index 0. With a capacity of 4, both key and value
  // are cut to 3 characters and a terminator. Index 2 is past the end and answers false, which is
  // how a caller walking the data knows to stop.
  ASSERT_TRUE(SetData(host_, lobby, "long key", "long value"));
  ASSERT_TRUE(
      With([&](UniverseLobbies& lobbies) { return lobbies.DataByIndex(lobby, 1, key, 4, value, 4); }));
  EXPECT_STREQ(key, "lon");
  EXPECT_STREQ(value, "lon");
  EXPECT_FALSE(
      With([&](UniverseLobbies& lobbies) { return lobbies.DataByIndex(lobby, 2, key, 4, value, 4); }));
}

TEST_F(Lobbies, SearchFiltersSelectPublicLobbies) {
  // "full" has room for its owner alone: full lobbies are listed.
  struct Seed {
    const char* name;
    LobbyType type;
    uint32_t limit;
    const char* level;
    const char* mode;
  };
  // The three lobbies that are not public carry level 20 and mode "dm", so they would match
  // several of the filters below. Their type alone must keep them out.
  const Seed seeds[] = {
      {"ten", LobbyType::kPublic, 4, "10", "ctf"},       {"twenty", LobbyType::kPublic, 4, "20", "dm"},
      {"thirty", LobbyType::kPublic, 4, "30", "ctf"},    {"full", LobbyType::kPublic, 1, "20", "dm"},
      {"words", LobbyType::kPublic, 4, "high", nullptr}, {"hidden", LobbyType::kInvisible, 4, "20", "dm"},
      {"private", LobbyType::kPrivate, 4, "20", "dm"},   {"friends", LobbyType::kFriendsOnly, 4, "20", "dm"},
  };
  std::map<uint64_t, std::string> names;
  for (const Seed& seed : seeds) {
    const OnlineId lobby = Create(host_, seed.type, seed.limit);
    // Search results are ids, so this map turns them back into names that a failed comparison can
    // print.
    names[lobby.ToU64()] = seed.name;
    SetData(host_, lobby, "level", seed.level);
    // "words" gets no mode at all, to show how a string filter treats a lobby without the key.
    if (seed.mode) SetData(host_, lobby, "mode", seed.mode);
    SetData(host_, lobby, "name", seed.name);
  }
  struct Filter {
    const char* key;
    int32_t number;
    const char* text;  // a string filter when set
    LobbyComparison comparison;
  };
  struct Case {
    std::vector<Filter> filters;
    std::vector<std::string> expected;
  };
  using C = LobbyComparison;
  // Expected names stand in creation order. A "not equal" filter still needs a usable value:
  // "words" is missing from the level 20 row because "high" is no number, and from the "ctf" row
  // because it has no mode. Likewise the "absent" row lists nothing. Several filters must all
  // hold: "ctf" leaves ten and thirty, and a level above 15 then leaves only thirty.
  const Case cases[] = {
      {{}, {"ten", "twenty", "thirty", "full", "words"}},
      {{{"level", 20, nullptr, C::kEqual}}, {"twenty", "full"}},
      {{{"level", 20, nullptr, C::kNotEqual}}, {"ten", "thirty"}},
      {{{"level", 20, nullptr, C::kLessThan}}, {"ten"}},
      {{{"level", 20, nullptr, C::kEqualOrLessThan}}, {"ten", "twenty", "full"}},
      {{{"level", 20, nullptr, C::kGreaterThan}}, {"thirty"}},
      {{{"level", 20, nullptr, C::kEqualOrGreaterThan}}, {"twenty", "thirty", "full"}},
      {{{"mode", 0, "ctf", C::kEqual}}, {"ten", "thirty"}},
      {{{"mode", 0, "ctf", C::kNotEqual}}, {"twenty", "full"}},
      {{{"mode", 0, "ctf", C::kEqual}, {"level", 15, nullptr, C::kGreaterThan}}, {"thirty"}},
      {{{"absent", 0, nullptr, C::kNotEqual}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with " << c.filters.size() << " filters, first "
                                    << (c.filters.empty() ? "-" : c.filters[0].key));
    // Filters are collected per user until that user's RequestList uses them up, so each case
    // starts without those of the case before.
    With([&](UniverseLobbies& lobbies) {
      for (const Filter& f : c.filters) {
        if (f.text) {
          lobbies.AddStringFilter(third_, f.key, f.text, f.comparison);
        } else {
          lobbies.AddNumericalFilter(third_, f.key, f.number, f.comparison);
        }
      }
      lobbies.RequestList(third_);
    });
    auto items = Items(third_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, static_cast<uint32_t>(PlatformCallResultId::kLobbyMatchList));
    const uint32_t matching = Payload<LobbyMatchListResult>(items[0]).lobbiesMatching;
    std::vector<std::string> listed;
    With([&](UniverseLobbies& lobbies) {
      for (uint32_t i = 0; i < matching; ++i)
        listed.push_back(names[lobbies.ListedByIndex(third_, i).ToU64()]);
      // The first index past the count gives an invalid id, not a stale entry of an earlier,
      // longer list.
      EXPECT_FALSE(lobbies.ListedByIndex(third_, matching).IsValid());
    });
    EXPECT_EQ(listed, c.expected);
  }
}

TEST_F(Lobbies, NearValuesOrderTheResultsAndTheCountCutsThem) {
  std::map<uint64_t, std::string> names;
  for (const char* level : {"5", "40", "18", "none", "23"}) {
    const OnlineId lobby = Create(host_);
    names[lobby.ToU64()] = level;
    // This lobby has no level key, so it has no distance to the wanted value. It must come last,
    // not drop out.
    if (std::string(level) != "none") SetData(host_, lobby, "level", level);
  }
  // Runs one whole search for guest_: addFilters and the request share one lock, then the count is
  // read from the queued result and the ids by index. guest_ joins no lobby here, so no lobby
  // notices mix with its results.
  auto search = [&](auto addFilters) {
    std::vector<std::string> listed;
    With([&](UniverseLobbies& lobbies) {
      addFilters(lobbies);
      lobbies.RequestList(guest_);
    });
    auto items = Items(guest_);
    const uint32_t matching = items.empty() ? 0 : Payload<LobbyMatchListResult>(items.back()).lobbiesMatching;
    With([&](UniverseLobbies& lobbies) {
      for (uint32_t i = 0; i < matching; ++i)
        listed.push_back(names[lobbies.ListedByIndex(guest_, i).ToU64()]);
    });
    return listed;
  };
  // Distances from 20 are 2 for 18, 3 for 23, 15 for 5 and 20 for 40, which gives this order
  // whichever side of 20 a value lies on.
  EXPECT_EQ(search([&](UniverseLobbies& l) { l.AddNearValueFilter(guest_, "level", 20); }),
            (std::vector<std::string>{"18", "23", "5", "40", "none"}));
  // The count applies after the ordering. Cutting to two first would keep 5 and 40, the two oldest
  // lobbies.
  EXPECT_EQ(search([&](UniverseLobbies& l) {
              l.AddNearValueFilter(guest_, "level", 20);
              l.AddResultCountFilter(guest_, 2);
            }),
            (std::vector<std::string>{"18", "23"}));
  EXPECT_EQ(search([](UniverseLobbies&) {}), (std::vector<std::string>{"5", "40", "18", "none", "23"}))
      << "a search forgets the filters of the one before";
}

TEST_F(Lobbies, ChatReachesEveryMemberInOrderWithItsEntryIndex) {
  const OnlineId lobby = Create(host_);
  ASSERT_EQ(Join(guest_, lobby), kLobbyEnterSuccess);
  // Clears the notice of guest_ joining, so that host_'s queue holds chat only and item i below is
  // line i.
  Items(host_);
  const std::pair<OnlineId, std::string> lines[] = {{host_, "hello"}, {guest_, "hi"}, {host_, "go"}};
  for (const auto& [sender, text] : lines) {
    ASSERT_TRUE(With(
        [&](UniverseLobbies& lobbies) { return lobbies.SendChat(sender, lobby, text.data(), text.size()); }));
  }
  EXPECT_FALSE(With([&](UniverseLobbies& lobbies) { return lobbies.SendChat(third_, lobby, "x", 1); }))
      << "only members chat";
  // Empty text is refused even from a member. Neither refused line may take an entry index or
  // reach a queue, or the count of three below would be wrong.
  EXPECT_FALSE(With([&](UniverseLobbies& lobbies) { return lobbies.SendChat(host_, lobby, "", 0); }));

  for (OnlineId member : {host_, guest_}) {
    auto items = Items(member);
    ASSERT_EQ(items.size(), 3u) << "the sender hears its own lines too";
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(items[i].id, static_cast<uint32_t>(PlatformCallbackId::kLobbyChatMessage));
      const auto message = Payload<LobbyChatMessage>(items[i]);
      EXPECT_EQ(message.entryIndex, i);
      EXPECT_TRUE(message.sender.Equals(lines[i].first));
      EXPECT_EQ(message.entryType, ChatEntryType::kChatMessage);

      // Smaller than "hello" on purpose: the copy is cut to "hel", while "hi" and "go" fit whole.
      // Chat is bytes with a length and not a terminated string, so the text is built from the
      // returned count.
      char text[3] = {};
      OnlineId sender;
      ChatEntryType type = ChatEntryType::kInvalid;
      const uint32_t copied = With([&](UniverseLobbies& lobbies) {
        return lobbies.ChatEntry(member, lobby, message.entryIndex, &sender, text, sizeof text, &type);
      });
      EXPECT_EQ(std::string(text, copied), lines[i].second.substr(0, 3)) << "copied within the buffer";
      EXPECT_TRUE(sender.Equals(lines[i].first));
      EXPECT_EQ(type, ChatEntryType::kChatMessage);
    }
  }
  char text[8];
  EXPECT_EQ(With([&](UniverseLobbies& lobbies) {
              return lobbies.ChatEntry(third_, lobby, 0, nullptr, text, 8, nullptr);
            }),
            0u)
      << "outsiders read no chat";
  // Three lines were sent, so the indices run from 0 to 2 and 3 is the first one without an entry.
  // The null sender and type pointers show that a caller may skip those outputs.
  EXPECT_EQ(With([&](UniverseLobbies& lobbies) {
              return lobbies.ChatEntry(host_, lobby, 3, nullptr, text, 8, nullptr);
            }),
            0u);
}

TEST_F(Lobbies, ChatLogKeepsItsLastEntriesWithoutReusingIndices) {
  const OnlineId lobby = Create(host_);
  // The "<=" sends one line more than the log holds, so just the oldest, index 0, has to go. Each
  // text is its own index in digits, so the text read back shows which entry was found.
  for (uint32_t i = 0; i <= kLobbyChatLogEntries; ++i) {
    const std::string text = std::to_string(i);
    With([&](UniverseLobbies& lobbies) { return lobbies.SendChat(host_, lobby, text.data(), text.size()); });
  }
  auto items = Items(host_);
  ASSERT_EQ(items.size(), kLobbyChatLogEntries + 1);
  // The index keeps counting past the size of the log, so it is a running number and not a
  // position in the log.
  EXPECT_EQ(Payload<LobbyChatMessage>(items.back()).entryIndex, kLobbyChatLogEntries);
  char text[8];
  With([&](UniverseLobbies& lobbies) {
    EXPECT_EQ(lobbies.ChatEntry(host_, lobby, 0, nullptr, text, 8, nullptr), 0u) << "forgotten";
    const uint32_t copied = lobbies.ChatEntry(host_, lobby, kLobbyChatLogEntries, nullptr, text, 8, nullptr);
    EXPECT_EQ(std::string(text, copied), std::to_string(kLobbyChatLogEntries));
  });
}

TEST_F(Lobbies, OwnerSetsTheMemberLimitAndTheGameServer) {
  const OnlineId lobby = Create(host_, LobbyType::kPublic, 4);
  ASSERT_EQ(Join(guest_, lobby), kLobbyEnterSuccess);
  With([&](UniverseLobbies& lobbies) {
    EXPECT_FALSE(lobbies.SetMemberLimit(guest_, lobby, 8));
    EXPECT_FALSE(lobbies.SetMemberLimit(host_, lobby, 0));
    EXPECT_FALSE(lobbies.SetMemberLimit(host_, lobby, kLobbyMaxMembers + 1));
    // A limit equal to the current member count is accepted: host_ and guest_ fill both places, so
    // third_ is turned away right after.
    EXPECT_TRUE(lobbies.SetMemberLimit(host_, lobby, 2));
    EXPECT_EQ(lobbies.MemberLimit(lobby), 2u);
  });
  EXPECT_EQ(Join(third_, lobby), kLobbyEnterFull);

  const OnlineId server{77, (1u << 24) | (3u << 20)};
  uint32_t ip = 0;
  uint16_t port = 0;
  OnlineId named;
  // Before the owner names a server the getter answers false. A member who is not the owner cannot
  // name one, and the address comes back as the same number that was set.
  With([&](UniverseLobbies& lobbies) {
    EXPECT_FALSE(lobbies.GetGameServer(lobby, &ip, &port, &named)) << "none named yet";
    EXPECT_FALSE(lobbies.SetGameServer(guest_, lobby, 1, 2, server));
    EXPECT_TRUE(lobbies.SetGameServer(host_, lobby, 0x7F000001, 27015, server));
    EXPECT_TRUE(lobbies.GetGameServer(lobby, &ip, &port, &named));
  });
  EXPECT_EQ(ip, 0x7F000001u);
  EXPECT_EQ(port, 27015);
  EXPECT_TRUE(named.Equals(server));
}

}  // namespace
}  // namespace qv
