// The platform services over a real local universe: signing in starts them, the first update
// reports the online state once, the ticket comes back from the universe, an installation raised
// by another user of the universe reaches the content notifier, and shutdown leaves nothing
// registered with the client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/online/local/tickets/AppTicket.h"
#include "engine/online/local/universe/LocalClient.h"
#include "engine/online/local/universe/LocalUniverse.h"
#include "engine/online/services/PlatformServices.h"
#include "tests/online/puppets/LocalPuppet.h"

namespace qv {
namespace {

class Sink final : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override { events.emplace_back(event); }
  OnlineRequestToken GetCurrentRequest() const override { return {0, 2}; }
  void FinishRequest(OnlineRequestToken) override { ++finishes; }
  void Fire() {
    for (auto& event : events) event->Fire();
    events.clear();
  }
  std::vector<std::unique_ptr<OnlineEvent>> events;
  int finishes = 0;
};

struct Listener final : IOnlineServiceListener, ITicketListener {
  void OnOnlineStateDirect(bool notLoggedOn) override {
    log.push_back("direct " + std::to_string(notLoggedOn));
  }
  void OnOnlineStateChanged(bool notLoggedOn) override {
    log.push_back("event " + std::to_string(notLoggedOn));
  }
  void OnContentChanged() override { log.push_back("content"); }
  void OnLoginTicket(bool ok) override { log.push_back(std::string("ticket ") + (ok ? "ok" : "failed")); }
  std::vector<std::string> log;
};

struct Fixture {
  Fixture()
      : user(universe.CreateUser("Engine")), client(universe, user), services(client, sink, &listener) {}
  LocalUniverse universe;
  OnlineId user;
  LocalClient client;
  Sink sink;
  Listener listener;
  CPlatformServices services;
};

TEST(ServicesOverUniverseTest, FirstUpdateReportsTheOnlineStateOnce) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  for (int i = 0; i < 3; ++i) f.services.Update();
  f.sink.Fire();
  EXPECT_EQ(f.listener.log, (std::vector<std::string>{"direct 0", "event 0", "content"}));
}

TEST(ServicesOverUniverseTest, TheUniverseIssuesTheLoginTicket) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  f.services.Update();
  f.sink.Fire();
  f.listener.log.clear();

  EXPECT_TRUE(f.services.RequestLoginTicket(&f.listener));
  EXPECT_EQ(f.sink.finishes, 1);
  f.sink.Fire();
  EXPECT_TRUE(f.listener.log.empty());  // never inside the call that asked
  f.services.Update();
  f.sink.Fire();
  EXPECT_EQ(f.listener.log, (std::vector<std::string>{"ticket ok"}));

  std::vector<uint8_t> ticket(CPlatformServices::kTicketCapacity);
  uint32_t size = 0;
  ASSERT_TRUE(f.services.GetLoginTicket(ticket.data(), &size));
  EXPECT_GT(size, 64u);  // at least the configured data and a signature
  // The universe signed it for this user, under its own key.
  const AppTicketKey key =
      f.universe.Locked([](UniverseState& state, UniverseContext&) { return state.tickets.Key(); });
  AppTicketContents contents;
  ASSERT_TRUE(VerifyAppTicket(key, ticket.data(), size, &contents));
  EXPECT_TRUE(contents.user.Equals(f.user));
}

TEST(ServicesOverUniverseTest, AnInstallationRaisedInTheUniverseReachesTheListener) {
  Fixture f;
  LocalPuppet other(f.universe, "Other");
  ASSERT_TRUE(f.services.Init(27015));
  f.services.Update();
  f.sink.Fire();
  f.listener.log.clear();

  other.RaiseContentInstalled(f.universe.Config().appId, f.user);
  f.services.Update();
  f.sink.Fire();
  EXPECT_EQ(f.listener.log, (std::vector<std::string>{"content"}));
}

TEST(ServicesOverUniverseTest, ShutdownLeavesNothingRegisteredWithTheClient) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  f.services.P2P().SetAcceptingSessions(true);
  f.services.RequestLoginTicket(&f.listener);  // its result never pumped
  EXPECT_GE(f.client.Dispatch().GetRegistrationCount(), 3u);
  f.services.Shutdown();
  EXPECT_EQ(f.client.Dispatch().GetRegistrationCount(), 0u);
  EXPECT_FALSE(f.client.IsClientPresent());
}

}  // namespace
}  // namespace qv
