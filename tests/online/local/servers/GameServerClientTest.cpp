// A game server run by an engine client: what the browser sees of it while it is logged on, its
// removal at shutdown, and auth sessions checked against the universe's tickets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"
#include "engine/online/local/universe/LocalUniverse.h"

namespace qv {
namespace {

// Runs a game server inside one client and watches it through another client's server browser,
// both on the same universe. The fixture starts the server, and its helpers each issue one query,
// pump the player's callbacks and return what the responses recorded. The tests follow the server
// through log-on, log-off and shutdown, and check which tickets open an auth session. Queries are
// answered during the pump, so a result read before it would be stale.
constexpr uint32_t kLoopback = 0x7F000001u;

// Collects the answers of list, rules and ping queries. A failed rules query is stored as the
// entry "failed", so it differs from a server without rules, which leaves the list empty.
struct Heard final : IServerListResponse, IServerRulesResponse, IServerPingResponse {
  void ServerResponded(ServerListRequest request, uint32_t server) override {
    ServerDetails details;
    // A list answer carries only an index, so the name has to be fetched from the browser while
    // the request is still held.
    if (browser->GetServerDetails(request, server, &details)) names.push_back(details.name);
  }
  void ServerFailedToRespond(ServerListRequest, uint32_t) override {}
  void RefreshComplete(ServerListRequest, ServerListResult) override {}
  void RulesResponded(const char* rule, const char* value) override {
    rules.push_back(std::string(rule) + "=" + value);
  }
  void RulesFailedToRespond() override { rules.push_back("failed"); }
  void RulesRefreshComplete() override {}
  void ServerResponded(const ServerDetails& details) override { players = static_cast<int>(details.players); }
  void ServerFailedToRespond() override { players = -1; }

  PlatformServerBrowser* browser = nullptr;
  std::vector<std::string> names;
  std::vector<std::string> rules;
  // Starts at -2 so that no answer yet can be told from a failed ping, which stores -1.
  int players = -2;
};

class GameServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Init());
    ASSERT_TRUE(player.Init());
    params.gamePort = 7777;
    ASSERT_TRUE(host.InitGameServer(params));
    server = host.GameServer();
    ASSERT_NE(server, nullptr);
    heard.browser = player.ServerBrowser();
  }

  // The names of the LAN servers the player's browser lists now.
  std::vector<std::string> Listed() {
    heard.names.clear();
    // The request is released only after the pump, because the callbacks read server details
    // through it.
    const ServerListRequest request = heard.browser->RequestLanServerList(universe.Config().appId, &heard);
    player.RunCallbacks();
    heard.browser->ReleaseRequest(request);
    return heard.names;
  }
  std::vector<std::string> Rules() {
    heard.rules.clear();
    heard.browser->ServerRules(kLoopback, params.queryPort, &heard);
    player.RunCallbacks();
    return heard.rules;
  }
  // The players the server reports to a ping (-1: no answer).
  int Players() {
    heard.browser->PingServer(kLoopback, params.queryPort, &heard);
    player.RunCallbacks();
    return heard.players;
  }
  // A fresh auth-session ticket of `client`'s user.
  std::vector<uint8_t> Ticket(LocalClient& client) {
    // The buffer is offered at full size and then cut to the written length, as Begin passes the
    // vector's size on as the ticket's size.
    std::vector<uint8_t> ticket(1024);
    uint32_t size = 0;
    EXPECT_NE(client.User()->GetAuthSessionTicket(ticket.data(), 1024, &size), 0u);
    ticket.resize(size);
    return ticket;
  }
  BeginAuthResult Begin(const std::vector<uint8_t>& ticket, OnlineId user) {
    return server->BeginAuthSession(ticket.data(), static_cast<uint32_t>(ticket.size()), user);
  }

  // Declared before the clients, which refer to it, so it is built first and destroyed last.
  LocalUniverse universe;
  LocalClient host{universe, universe.CreateUser("host")};
  LocalClient player{universe, universe.CreateUser("player")};
  GameServerParams params;
  PlatformGameServer* server = nullptr;
  Heard heard;
};

TEST_F(GameServerClientTest, ListedWhileLoggedOnAndGoneAfterShutdown) {
  EXPECT_EQ(server->GetPublicIp(), kLoopback);
  const OnlineId id = server->GetServerId();
  EXPECT_EQ(id.GetAccountType(), 3u);
  EXPECT_TRUE(id.IsValid());
  server->SetServerName("mine");
  server->SetKeyValue("LANOnly", "1");
  server->SetKeyValue("LANOnly", "0");  // set again: replaced
  // The rules query below returns LANOnly alone, which shows that an empty key adds no rule.
  server->SetKeyValue("", "ignored");

  EXPECT_TRUE(Listed().empty()) << "not logged on yet";
  server->LogOnAnonymous();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"mine"}));
  server->LogOff();
  EXPECT_TRUE(Listed().empty());
  server->LogOnAnonymous();
  EXPECT_EQ(Rules(), (std::vector<std::string>{"LANOnly=0"}));

  // After this the server pointer saved by the fixture must not be used; the test goes through
  // host.GameServer() from here on.
  host.ShutdownGameServer();
  EXPECT_EQ(host.GameServer(), nullptr);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Rules(), (std::vector<std::string>{"failed"}));

  ASSERT_TRUE(host.InitGameServer(params));
  EXPECT_FALSE(host.GameServer()->GetServerId().Equals(id)) << "a new server has a new id";
  host.Shutdown();
  EXPECT_EQ(Rules(), (std::vector<std::string>{"failed"})) << "the client's shutdown removes its server";
}

TEST_F(GameServerClientTest, GivenAddressIsThePublicOne) {
  host.ShutdownGameServer();
  // Left unset, the public address was loopback in the test above; a nonzero ip takes its place.
  params.ip = 0xC0A80007u;
  ASSERT_TRUE(host.InitGameServer(params));
  EXPECT_EQ(host.GameServer()->GetPublicIp(), 0xC0A80007u);
}

TEST_F(GameServerClientTest, AuthSessionsNeedTheUsersOwnTicketOnce) {
  const OnlineId playerId = player.GetUser();
  const OnlineId hostId = host.GetUser();
  const std::vector<uint8_t> ticket = Ticket(player);

  // The ticket is genuine but presented for the wrong user. The refusal must not use it up, since
  // the same ticket is accepted for its owner further down.
  EXPECT_NE(Begin(ticket, hostId), BeginAuthResult::kOk) << "another user's ticket";
  std::vector<uint8_t> tampered = ticket;
  // Flips a single bit, so any tolerance in the comparison of tickets would show.
  tampered[0] ^= 1;
  EXPECT_NE(Begin(tampered, playerId), BeginAuthResult::kOk);
  EXPECT_NE(Begin({}, playerId), BeginAuthResult::kOk);
  EXPECT_NE(server->BeginAuthSession(nullptr, 32, playerId), BeginAuthResult::kOk);

  EXPECT_EQ(Begin(ticket, playerId), BeginAuthResult::kOk);
  // The ticket is new and valid; what is refused is a second session for a user who already has
  // one.
  EXPECT_EQ(Begin(Ticket(player), playerId), BeginAuthResult::kDuplicateRequest);
  EXPECT_EQ(Begin(Ticket(host), hostId), BeginAuthResult::kOk) << "the host's own ticket";
  EXPECT_EQ(Players(), 2) << "players are the users with a session";

  server->EndAuthSession(playerId);
  // The second end must not lower the player count again: two sessions less one leaves 1.
  server->EndAuthSession(playerId);  // harmless twice
  EXPECT_EQ(Players(), 1);
  EXPECT_EQ(Begin(Ticket(player), playerId), BeginAuthResult::kOk) << "a new session after the end";
}

}  // namespace
}  // namespace qv
