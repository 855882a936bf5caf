// The server browser and game server through an engine client: answers only inside the pump, in
// order, and never after the list was cancelled or released.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "tests/online/puppets/LocalPuppet.h"
#include "tests/online/puppets/PuppetServers.h"

namespace qv {
namespace {

// Checks when and in which order a server browser reports to its listeners. Servers are run by a
// puppet user, queried through a real client, and each answer is written as a line of text to one
// log, so a single comparison covers content, order and absence. Requests return a handle at once
// and the answers follow in RunCallbacks. The tests also cancel or release a list from inside an
// answer, before the pump, and query servers that do not exist.
constexpr uint32_t kLoopback = 0x7F000001u;

// Writes every call it hears into one log; may act from inside a call (cancel or release).
class RecordingResponses final : public IServerListResponse,
                                 public IServerRulesResponse,
                                 public IServerPingResponse {
 public:
  void ServerResponded(ServerListRequest request, uint32_t server) override {
    ServerDetails details;
    // The details are read from inside the callback, so a name in the log proves that the list is
    // already readable at that moment.
    const bool readable = browser != nullptr && browser->GetServerDetails(request, server, &details);
    log.push_back("responded " + std::to_string(server) + (readable ? " " + std::string(details.name) : ""));
    // Called after the entry is logged, so an answer that cancels or releases its own request
    // still appears in the log.
    if (onResponded) onResponded(request);
  }
  void ServerFailedToRespond(ServerListRequest, uint32_t server) override {
    log.push_back("failed " + std::to_string(server));
  }
  void RefreshComplete(ServerListRequest, ServerListResult result) override {
    log.push_back("complete " + std::to_string(static_cast<uint32_t>(result)));
  }
  void RulesResponded(const char* rule, const char* value) override {
    log.push_back(std::string("rule ") + rule + "=" + value);
  }
  void RulesFailedToRespond() override { log.push_back("rules failed"); }
  void RulesRefreshComplete() override { log.push_back("rules complete"); }
  void ServerResponded(const ServerDetails& server) override {
    log.push_back(std::string("ping ") + server.name);
  }
  void ServerFailedToRespond() override { log.push_back("ping failed"); }

  PlatformServerBrowser* browser = nullptr;
  std::function<void(ServerListRequest)> onResponded;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class ServerBrowserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.Init());
    browser = client.ServerBrowser();
    ASSERT_NE(browser, nullptr);
    responses.browser = browser;
  }
  // Shuts the client down while the universe and the recorder still exist, as both are members of
  // the fixture.
  void TearDown() override { client.Shutdown(); }

  // A server of the universe's application run by another user.
  OnlineId Host(const std::string& name, uint32_t ip = 0, uint16_t queryPort = 27016, bool logOn = true) {
    PuppetServerSettings settings;
    settings.name = name;
    settings.ip = ip;
    settings.queryPort = queryPort;
    settings.logOn = logOn;
    // The rules test expects these two in exactly this order.
    settings.rules = {{"LANOnly", "1"}, {"PRP_map", "7"}};
    return PuppetRunGameServer(host, settings);
  }

  // Comes before the puppet and the client because both are constructed from it.
  LocalUniverse universe{LocalUniverseConfig{}};
  LocalPuppet host{universe, "host"};
  LocalClient client{universe, universe.CreateUser("me")};
  PlatformServerBrowser* browser = nullptr;
  RecordingResponses responses;
};

TEST_F(ServerBrowserClientTest, LanListAnswersInsideThePumpServerByServerThenCompletes) {
  Host("alpha");
  Host("beta", 0xC0A80105u, 27020);
  // Two servers must be missing from the list for different reasons: this one never logged on, and
  // "far" has an address outside the local network.
  Host("hidden", 0, 27030, /*logOn=*/false);
  Host("far", 0x08080808u, 27040);

  const ServerListRequest request = browser->RequestLanServerList(universe.Config().appId, &responses);
  ASSERT_NE(request, 0u);
  EXPECT_TRUE(responses.log.empty()) << "nothing inside the call";
  // The count is known before the pump; only the callbacks wait for it.
  EXPECT_EQ(browser->GetServerCount(request), 2u);
  client.RunCallbacks();
  EXPECT_EQ(responses.log, (Log{"responded 0 alpha", "responded 1 beta", "complete 0"}));
  client.RunCallbacks();
  // A second pump adds nothing to the two answers and the completion already logged.
  EXPECT_EQ(responses.log.size(), 3u) << "each answer once";

  browser->ReleaseRequest(request);
  ServerDetails details;
  EXPECT_FALSE(browser->GetServerDetails(request, 0, &details));
  EXPECT_EQ(browser->GetServerCount(request), 0u);
}

TEST_F(ServerBrowserClientTest, ListOfAnotherAppOrWithoutServersSaysNoneListed) {
  Host("alpha");
  // Neither a neighbouring application id nor 0 matches the server, so 0 does not act as a
  // wildcard. The list then completes with 2 instead of the 0 of a list with servers.
  for (const uint32_t app : {universe.Config().appId + 1, 0u}) {
    responses.log.clear();
    const ServerListRequest request = browser->RequestLanServerList(app, &responses);
    client.RunCallbacks();
    EXPECT_EQ(responses.log, (Log{"complete 2"})) << "app " << app;
    browser->ReleaseRequest(request);
  }
}

TEST_F(ServerBrowserClientTest, CancelOrReleaseInsideAnAnswerStopsTheRest) {
  Host("alpha");
  Host("beta", 0, 27020);
  Host("gamma", 0, 27030);
  for (const bool release : {false, true}) {
    responses.log.clear();
    // Replaced in each round; it acts on the first answer, while beta, gamma and the completion
    // are still outstanding.
    responses.onResponded = [&](ServerListRequest request) {
      if (release)
        browser->ReleaseRequest(request);
      else
        browser->CancelQuery(request);
    };
    const ServerListRequest request = browser->RequestLanServerList(universe.Config().appId, &responses);
    client.RunCallbacks();
    // The second pump shows that the remaining answers were dropped and not merely put off.
    client.RunCallbacks();
    EXPECT_EQ(responses.log, (Log{"responded 0 alpha"})) << (release ? "release" : "cancel");
    ServerDetails details;
    // Index 2 is gamma, which was never reported. Cancelling stops only the callbacks and keeps
    // the data, while releasing discards both.
    EXPECT_EQ(browser->GetServerDetails(request, 2, &details), !release) << "a cancelled list stays readable";
    // In the release round this is a second release of the same request, so the call has to
    // tolerate a handle that is already gone.
    browser->ReleaseRequest(request);
  }
}

TEST_F(ServerBrowserClientTest, CancelBeforeThePumpDeliversNothing) {
  Host("alpha");
  const ServerListRequest request = browser->RequestLanServerList(universe.Config().appId, &responses);
  browser->CancelQuery(request);
  client.RunCallbacks();
  EXPECT_TRUE(responses.log.empty());
  browser->ReleaseRequest(request);
}

TEST_F(ServerBrowserClientTest, RulesAndPingOfKnownAndUnknownServers) {
  // A server that is not logged on stays out of lists but still answers when asked directly by
  // address and port.
  Host("alpha", 0, 27016, /*logOn=*/false);
  struct Case {
    uint16_t port;
    bool rules;
    Log log;
  };
  // An unknown port ends in a single failure entry; for rules, no completion follows it.
  const Case cases[] = {
      {27016, true, {"rule LANOnly=1", "rule PRP_map=7", "rules complete"}},
      {27099, true, {"rules failed"}},
      {27016, false, {"ping alpha"}},
      {27099, false, {"ping failed"}},
  };
  for (const Case& c : cases) {
    responses.log.clear();
    const ServerQuery query = c.rules ? browser->ServerRules(kLoopback, c.port, &responses)
                                      : browser->PingServer(kLoopback, c.port, &responses);
    // Even a query to an unknown port gets a valid handle, because the failure is reported only
    // during the pump.
    EXPECT_NE(query, kInvalidServerQuery);
    EXPECT_TRUE(responses.log.empty());
    client.RunCallbacks();
    client.RunCallbacks();
    EXPECT_EQ(responses.log, c.log) << c.port << (c.rules ? " rules" : " ping");
  }
  // Without a listener there is nobody to answer, so the query is refused at once through the
  // invalid handle.
  EXPECT_EQ(browser->ServerRules(kLoopback, 27016, nullptr), kInvalidServerQuery);
  EXPECT_EQ(browser->PingServer(kLoopback, 27016, nullptr), kInvalidServerQuery);
}

}  // namespace
}  // namespace qv
