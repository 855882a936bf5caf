// The servers part alone: ids, the LAN rule and list, rules and ping answers, auth sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/online/local/servers/UniverseServers.h"
#include "tests/online/local/kit/RecordingContext.h"

namespace qv {
namespace {

using test::RecordingContext;
using test::TestUser;
using Kind = UniverseItem::Kind;

// Drives UniverseServers directly, with a RecordingContext standing in for delivery to users. The
// fixture starts servers, and requests then hand back a handle while posting nothing. A separate
// PostListItems or PostQueryItems call produces the items, and context.Take(user) removes and
// returns what that user was sent. The same server records also back address lookup, rules and
// auth sessions, so a change made through Find or ended by Stop shows in later lookups and
// queries, but not in a list already requested.
constexpr uint32_t kApp = 4200;

uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }

class ServersTest : public ::testing::Test {
 protected:
  // A server of `app` at `ip` (query port `port`), logged on unless told otherwise.
  OnlineId Run(uint32_t ip, uint16_t port = 27016, uint32_t app = kApp, bool logOn = true,
               const char* name = "srv") {
    GameServerParams params;
    params.ip = ip;
    params.queryPort = port;
    params.gamePort = 7777;
    const OnlineId id = servers.Start(host, app, params);
    // Start takes only the address and ports, so login state and name are written straight into
    // the record Find returns. The tests thus reach any state without going through a login.
    UniverseServer* server = servers.Find(id);
    server->loggedOn = logOn;
    server->name = name;
    return id;
  }

  // Must stay above servers, whose initializer takes it: members are built top down and destroyed
  // bottom up, so the context outlives the servers using it.
  RecordingContext context;
  UniverseServers servers{context};
  OnlineId host = TestUser(1);
  OnlineId browser = TestUser(2);
};

TEST_F(ServersTest, StartGivesFreshGameServerIdsAndLoopbackForAnyAddress) {
  const OnlineId first = Run(0);
  const OnlineId second = Run(Ip(10, 0, 0, 5));
  for (const OnlineId& id : {first, second}) {
    EXPECT_EQ(id.GetAccountType(), 3u);
    EXPECT_EQ(id.GetUniverse(), 1u);
    EXPECT_NE(id.GetAccountNumber(), 0u);
    EXPECT_TRUE(id.IsValid());
  }
  EXPECT_FALSE(first.Equals(second));
  EXPECT_EQ(servers.Find(first)->ip, Ip(127, 0, 0, 1));
  EXPECT_EQ(servers.Find(second)->ip, Ip(10, 0, 0, 5));

  servers.Stop(first);
  EXPECT_EQ(servers.Find(first), nullptr);
  EXPECT_EQ(servers.FindByAddress(Ip(127, 0, 0, 1), 27016), nullptr);
}

TEST(ServerLanRule, PrivateLoopbackAndLinkLocalAddressesOnly) {
  struct Case {
    uint32_t ip;
    bool lan;
  };
  const Case cases[] = {
      {Ip(127, 0, 0, 1), true},   {Ip(127, 9, 9, 9), true},      {Ip(10, 200, 1, 1), true},
      {Ip(172, 16, 0, 1), true},  {Ip(172, 31, 255, 255), true}, {Ip(172, 15, 255, 255), false},
      {Ip(172, 32, 0, 0), false}, {Ip(192, 168, 0, 1), true},    {Ip(192, 169, 0, 1), false},
      {Ip(169, 254, 3, 4), true}, {Ip(8, 8, 8, 8), false},       {Ip(11, 0, 0, 1), false},
  };
  for (const Case& c : cases) {
    UniverseServer server;
    server.ip = c.ip;
    EXPECT_EQ(server.IsLan(), c.lan) << std::hex << c.ip;
  }
}

TEST_F(ServersTest, LanListHoldsLoggedOnLanServersOfTheAppInStartOrder) {
  // Of the five servers, the middle three each miss exactly one condition (login, app, LAN
  // address), so each filter is tested alone. The first one, started at address 0, counts as LAN
  // through its loopback address.
  const OnlineId a = Run(0, 27016, kApp, true, "a");
  Run(Ip(192, 168, 1, 2), 27016, kApp, false, "not logged on");
  Run(Ip(192, 168, 1, 3), 27016, kApp + 1, true, "other app");
  Run(Ip(8, 8, 4, 4), 27016, kApp, true, "public");
  const OnlineId e = Run(Ip(192, 168, 1, 4), 27020, kApp, true, "e");

  const ServerListRequest request = servers.RequestLanList(browser, kApp);
  EXPECT_NE(request, 0u);
  EXPECT_TRUE(context.Take(browser).empty()) << "nothing is posted before PostListItems";
  servers.PostListItems(request);

  const std::vector<UniverseItem> items = context.Take(browser);
  ASSERT_EQ(items.size(), 3u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(items[i].kind, Kind::kServerListResponded);
    EXPECT_EQ(items[i].handle, request);
    EXPECT_EQ(items[i].index, i);
  }
  // In this last item the index field carries the ServerListResult, whereas in the items before it
  // the same field is a server's position in the list.
  EXPECT_EQ(items[2].kind, Kind::kServerListComplete);
  EXPECT_EQ(items[2].index, static_cast<uint32_t>(ServerListResult::kResponded));
  // The host owns the listed servers but did not ask, and only the asking user is sent items.
  EXPECT_TRUE(context.Take(host).empty());

  EXPECT_EQ(servers.GetListCount(browser, request), 2u);
  ServerDetails details;
  ASSERT_TRUE(servers.GetListDetails(browser, request, 0, &details));
  EXPECT_TRUE(details.server.Equals(a));
  EXPECT_STREQ(details.name, "a");
  EXPECT_EQ(details.appId, kApp);
  ASSERT_TRUE(servers.GetListDetails(browser, request, 1, &details));
  EXPECT_TRUE(details.server.Equals(e));
  EXPECT_EQ(details.ip, Ip(192, 168, 1, 4));
  EXPECT_EQ(details.queryPort, 27020);
  EXPECT_EQ(details.gamePort, 7777);
  // The list has two entries, so index 2 is the first one past its end.
  EXPECT_FALSE(servers.GetListDetails(browser, request, 2, &details));
  EXPECT_FALSE(servers.GetListDetails(host, request, 0, &details)) << "another user's list";
}

TEST_F(ServersTest, EmptyLanListSaysNoServersListed) {
  // The only server is not logged on, so it is filtered out. The request still gets a handle and
  // one completion item, so the caller is never left waiting.
  Run(0, 27016, kApp, false);
  const ServerListRequest request = servers.RequestLanList(browser, kApp);
  servers.PostListItems(request);
  const std::vector<UniverseItem> items = context.Take(browser);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, Kind::kServerListComplete);
  EXPECT_EQ(items[0].index, static_cast<uint32_t>(ServerListResult::kNoServersListed));
  EXPECT_EQ(servers.GetListCount(browser, request), 0u);
}

TEST_F(ServersTest, ListIsASnapshotKeptUntilReleasedAndSilentOnceCancelled) {
  const OnlineId id = Run(0, 27016, kApp, true, "before");
  const ServerListRequest request = servers.RequestLanList(browser, kApp);
  // Details are copied when the list is requested: neither the new name nor the stop may reach the
  // entry read back below.
  servers.Find(id)->name = "after";
  servers.Stop(id);

  // Cancelling only silences delivery. The entries stay readable until ReleaseList, which is why
  // the details are still found after it.
  servers.CancelList(browser, request);
  servers.PostListItems(request);
  EXPECT_TRUE(context.Take(browser).empty());

  ServerDetails details;
  ASSERT_TRUE(servers.GetListDetails(browser, request, 0, &details));
  EXPECT_STREQ(details.name, "before");

  servers.ReleaseList(host, request);  // not the owner: nothing happens
  EXPECT_EQ(servers.GetOpenListCount(), 1u);
  servers.ReleaseList(browser, request);
  EXPECT_EQ(servers.GetOpenListCount(), 0u);
  EXPECT_FALSE(servers.GetListDetails(browser, request, 0, &details));
}

TEST_F(ServersTest, OnlyTheLastListsOfAUserAreKept) {
  Run(0);
  const ServerListRequest first = servers.RequestLanList(browser, kApp);
  const ServerListRequest mine = servers.RequestLanList(host, kApp);
  // Starts at 1 because the first list already counts: this adds one less than the limit, so the
  // browser then holds exactly kServerListsKeptPerUser lists and the first is still there.
  for (size_t i = 1; i < kServerListsKeptPerUser; ++i) servers.RequestLanList(browser, kApp);
  EXPECT_EQ(servers.GetListCount(browser, first), 1u);
  // One list over the limit pushes out this user's oldest. The host's list, made before most of
  // these, shows that the limit is counted per user and not over all lists.
  const ServerListRequest newest = servers.RequestLanList(browser, kApp);
  EXPECT_EQ(servers.GetListCount(browser, first), 0u) << "the oldest list is dropped";
  EXPECT_EQ(servers.GetListCount(browser, newest), 1u);
  EXPECT_EQ(servers.GetListCount(host, mine), 1u) << "another user's lists are not";
}

TEST_F(ServersTest, DetailsCutTextsToTheirFieldsAndCountAuthenticatedPlayers) {
  const OnlineId id = Run(0);
  UniverseServer& server = *servers.Find(id);
  // The name is 62 + 2 = 64 bytes and only 63 fit beside the terminator. A plain cut would keep
  // the first half of the last character, so the whole character goes and 62 bytes remain.
  server.name = std::string(62, 'n') + "\xC3\xA9";  // the two-byte character does not fit whole
  // With single-byte characters the cut falls at 63, leaving one byte for the terminator. The
  // 31-byte modDir below comes through uncut.
  server.description = std::string(64, 'd');
  server.modDir = std::string(31, 'm');
  server.maxPlayers = 8;
  server.botPlayers = 2;
  server.password = true;
  // The player count is the size of this set, so two users give 2. Bots are reported in their own
  // field and are not added to it.
  server.authenticated = {TestUser(5).ToU64(), TestUser(6).ToU64()};

  const ServerDetails details = UniverseServers::DetailsOf(server);
  EXPECT_EQ(std::string(details.name), std::string(62, 'n'));
  EXPECT_EQ(std::string(details.gameDescription), std::string(63, 'd'));
  EXPECT_EQ(std::string(details.gameDir), std::string(31, 'm'));
  EXPECT_EQ(details.players, 2u);
  EXPECT_EQ(details.maxPlayers, 8u);
  EXPECT_EQ(details.botPlayers, 2u);
  EXPECT_TRUE(details.password);
  EXPECT_TRUE(details.secure);
}

TEST_F(ServersTest, RulesAreBoundedInSizeAndNumber) {
  const OnlineId id = Run(0);
  // A rule needs a known server and a key that is neither null nor empty. A null value is accepted
  // and stored as an empty string.
  EXPECT_FALSE(servers.SetRule(id, "", "v"));
  EXPECT_FALSE(servers.SetRule(id, nullptr, "v"));
  EXPECT_FALSE(servers.SetRule(OnlineId{}, "k", "v"));
  EXPECT_TRUE(servers.SetRule(id, "empty", nullptr));
  const std::string longKey(300, 'k');
  const std::string longValue(300, 'v');
  EXPECT_TRUE(servers.SetRule(id, longKey.c_str(), longValue.c_str()));
  // This refers to the live map inside the server, so its size follows the SetRule calls below.
  const auto& rules = servers.Find(id)->rules;
  // Overlong keys and values are cut, not refused, so the rule is found under the shortened key.
  EXPECT_EQ(rules.at(longKey.substr(0, kServerRuleKeyMaxBytes)),
            longValue.substr(0, kServerRuleValueMaxBytes));
  EXPECT_EQ(rules.at("empty"), "");

  // Counting starts from the two rules already stored, so the loop ends exactly at kServerMaxRules
  // and the next new key is refused.
  for (size_t i = rules.size(); i < kServerMaxRules; ++i) {
    EXPECT_TRUE(servers.SetRule(id, ("r" + std::to_string(i)).c_str(), "1"));
  }
  EXPECT_FALSE(servers.SetRule(id, "one too many", "1"));
  EXPECT_TRUE(servers.SetRule(id, "empty", "now set")) << "a known key may still change";
  EXPECT_EQ(rules.size(), kServerMaxRules);
}

// Splits a rules payload "key\0value\0".
std::pair<std::string, std::string> Rule(const UniverseItem& item) {
  // The value begins one byte past the key's terminator: for "LANOnly" the key is 7 bytes long and
  // the value starts at offset 8. Reading it relies on the payload ending in its own zero byte.
  const char* key = reinterpret_cast<const char*>(item.payload.data());
  const size_t keyLength = strnlen(key, item.payload.size());
  return {std::string(key, keyLength), std::string(key + keyLength + 1)};
}

TEST_F(ServersTest, RulesAndPingAnswerFromTheServerAtTheAddress) {
  const OnlineId id = Run(0, 27016, kApp, /*logOn=*/false);  // queries reach servers not logged on
  servers.Find(id)->rules = {{"LANOnly", "1"}, {"PRP_mode", "3"}};
  const uint32_t loopback = Ip(127, 0, 0, 1);

  struct Case {
    uint32_t ip;
    uint16_t port;
    bool rules;
    std::vector<Kind> kinds;
  };
  const Case cases[] = {
      {loopback, 27016, true, {Kind::kRulesResponded, Kind::kRulesResponded, Kind::kRulesComplete}},
      {loopback, 27017, true, {Kind::kRulesFailed}},
      {Ip(8, 8, 8, 8), 27016, true, {Kind::kRulesFailed}},
      {loopback, 27016, false, {Kind::kPingResponded}},
      {loopback, 1, false, {Kind::kPingFailed}},
  };
  ServerQuery last = 0;
  for (const Case& c : cases) {
    const ServerQuery query = servers.NewQuery(browser, c.ip, c.port, c.rules);
    EXPECT_GT(query, last) << "fresh positive ids";
    last = query;
    servers.PostQueryItems(query);
    const std::vector<UniverseItem> items = context.Take(browser);
    ASSERT_EQ(items.size(), c.kinds.size()) << c.port << " rules " << c.rules;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].kind, c.kinds[i]);
      EXPECT_EQ(items[i].handle, static_cast<uint64_t>(query));
    }
    if (c.kinds[0] == Kind::kRulesResponded) {
      EXPECT_EQ(Rule(items[0]), std::make_pair(std::string("LANOnly"), std::string("1")));
      EXPECT_EQ(Rule(items[1]), std::make_pair(std::string("PRP_mode"), std::string("3")));
    }
    if (c.kinds[0] == Kind::kPingResponded) {
      ASSERT_EQ(items[0].payload.size(), sizeof(ServerDetails));
      ServerDetails details;
      // The payload holds the raw bytes of a ServerDetails. Copying them out avoids reading the
      // struct through a byte buffer that may not be aligned for it.
      std::memcpy(&details, items[0].payload.data(), sizeof(details));
      EXPECT_TRUE(details.server.Equals(id));
      EXPECT_EQ(details.ping, kUniverseServerPingMs);
    }
  }
  servers.PostQueryItems(last);  // a query answers once
  EXPECT_TRUE(context.Take(browser).empty());
}

TEST_F(ServersTest, ServerStartedOnAnyAddressAnswersAtEveryLocalAddress) {
  const OnlineId any = Run(0, 27016);
  const OnlineId fixed = Run(Ip(10, 0, 0, 9), 27020);
  struct Case {
    uint32_t ip;
    uint16_t port;
    const OnlineId* answers;  // null: nobody
  };
  const Case cases[] = {
      {Ip(127, 0, 0, 1), 27016, &any},   {Ip(192, 168, 4, 4), 27016, &any},
      {Ip(10, 0, 0, 9), 27016, &any},    {Ip(8, 8, 8, 8), 27016, nullptr},
      {Ip(10, 0, 0, 9), 27020, &fixed},  {Ip(127, 0, 0, 1), 27020, nullptr},
      {Ip(10, 0, 0, 8), 27020, nullptr},
  };
  for (const Case& c : cases) {
    const UniverseServer* found = servers.FindByAddress(c.ip, c.port);
    if (c.answers == nullptr) {
      EXPECT_EQ(found, nullptr) << std::hex << c.ip << std::dec << ":" << c.port;
    } else {
      ASSERT_NE(found, nullptr) << std::hex << c.ip << std::dec << ":" << c.port;
      EXPECT_TRUE(found->id.Equals(*c.answers));
    }
  }
}

TEST_F(ServersTest, SharedAddressIsAnsweredByTheFirstStartedServer) {
  const OnlineId first = Run(0, 27016, kApp, true, "first");
  Run(0, 27016, kApp, true, "second");
  EXPECT_TRUE(servers.FindByAddress(Ip(127, 0, 0, 1), 27016)->id.Equals(first));
  // The second server was registered all along and merely hidden, so it takes over the address as
  // soon as the first stops.
  servers.Stop(first);
  EXPECT_EQ(servers.FindByAddress(Ip(127, 0, 0, 1), 27016)->name, "second");
}

TEST_F(ServersTest, AuthSessionsFollowTheTicketVerdictOncePerUser) {
  const OnlineId id = Run(0);
  const OnlineId player = TestUser(7);
  const OnlineId other = TestUser(8);
  struct Step {
    OnlineId user;
    bool end;  // EndAuthSession instead of BeginAuthSession
    BeginAuthResult verdict;
    BeginAuthResult expected;
    // Size of the server's authenticated set after the step.
    size_t players;
  };
  // The steps build on each other. A failed verdict is returned unchanged and adds nobody, so the
  // same user can succeed later. A second good ticket from a present user is a duplicate and
  // leaves the count at 1. Ending twice is harmless, and a user who left may begin again.
  const Step steps[] = {
      {other, false, BeginAuthResult::kInvalidTicket, BeginAuthResult::kInvalidTicket, 0},
      {player, false, BeginAuthResult::kOk, BeginAuthResult::kOk, 1},
      {player, false, BeginAuthResult::kOk, BeginAuthResult::kDuplicateRequest, 1},
      {other, false, BeginAuthResult::kExpiredTicket, BeginAuthResult::kExpiredTicket, 1},
      {other, false, BeginAuthResult::kOk, BeginAuthResult::kOk, 2},
      {player, true, {}, {}, 1},
      {player, true, {}, {}, 1},
      {player, false, BeginAuthResult::kOk, BeginAuthResult::kOk, 2},
  };
  int index = 0;
  for (const Step& step : steps) {
    if (step.end) {
      servers.EndAuthSession(id, step.user);
    } else {
      EXPECT_EQ(servers.BeginAuthSession(id, step.user, step.verdict), step.expected) << "step " << index;
    }
    EXPECT_EQ(servers.Find(id)->authenticated.size(), step.players) << "step " << index;
    ++index;
  }
  servers.Stop(id);
  // With the server gone, even a good verdict comes back as kInvalidTicket.
  EXPECT_EQ(servers.BeginAuthSession(id, player, BeginAuthResult::kOk), BeginAuthResult::kInvalidTicket);
}

}  // namespace
}  // namespace qv
