// Server lists and queries asked, cancelled and released on game threads while another thread
// pumps: a response is destroyed right after its list is cancelled or released, so any answer
// still reaching it would be a use after free.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"
#include "tests/online/puppets/LocalPuppet.h"
#include "tests/online/puppets/PuppetServers.h"

namespace qv {
namespace {

struct CountingResponse final : IServerListResponse {
  void ServerResponded(ServerListRequest request, uint32_t server) override {
    ServerDetails details;
    if (browser->GetServerDetails(request, server, &details)) calls.fetch_add(1, std::memory_order_relaxed);
  }
  void ServerFailedToRespond(ServerListRequest, uint32_t) override {}
  void RefreshComplete(ServerListRequest, ServerListResult) override { calls.fetch_add(1); }

  PlatformServerBrowser* browser = nullptr;
  std::atomic<int> calls{0};
};

TEST(BrowserConcurrencyTest, ListsCancelledOrReleasedWhileAnotherThreadPumps) {
  LocalUniverse universe;
  LocalPuppet host(universe, "host");
  for (uint16_t port = 1; port <= 20; ++port) {
    PuppetServerSettings settings;
    settings.queryPort = port;
    PuppetRunGameServer(host, settings);
  }
  LocalClient client(universe, universe.CreateUser("me"));
  ASSERT_TRUE(client.Init());
  PlatformServerBrowser* browser = client.ServerBrowser();
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    while (!stop.load()) client.RunCallbacks();
  });
  std::vector<std::thread> games;
  for (int t = 0; t < 3; ++t) {
    games.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto response = std::make_unique<CountingResponse>();
        response->browser = browser;
        const ServerListRequest request =
            browser->RequestLanServerList(universe.Config().appId, response.get());
        std::this_thread::yield();
        if ((i + t) % 2 == 0) browser->CancelQuery(request);
        browser->ReleaseRequest(request);
        response.reset();
      }
    });
  }
  for (auto& thread : games) thread.join();
  stop = true;
  pump.join();
  client.Shutdown();
  universe.Locked(
      [](UniverseState& state, UniverseContext&) { EXPECT_EQ(state.servers.GetOpenListCount(), 0u); });
}

}  // namespace
}  // namespace qv
