// Direct operations on game threads while the worker pumps the services and the services start
// and shut down again and again: nothing may touch services being deleted (run under ASan and
// TSan), and every answer is one of the two the provider gives with or without them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/online/provider/PlatformOnlineProvider.h"
#include "tests/online/fakes/ScriptedOnlinePlatform.h"

namespace qv {
namespace {

class LockedSink final : public IOnlineEventSink {
 public:
  void PostEvent(OnlineEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(event);
  }
  OnlineRequestToken GetCurrentRequest() const override { return {0, 1}; }
  void FinishRequest(OnlineRequestToken) override { finishes_.fetch_add(1); }
  // Fires and drops what was posted (the core does this on game threads).
  void FireAll() {
    std::vector<std::unique_ptr<OnlineEvent>> events;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events.swap(events_);
    }
    for (auto& event : events) event->Fire();
  }
  int Finishes() const { return finishes_.load(); }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<OnlineEvent>> events_;
  std::atomic<int> finishes_{0};
};

struct StateListener final : IOnlineServiceListener {
  void OnOnlineStateDirect(bool) override { direct.fetch_add(1); }
  std::atomic<int> direct{0};
};

struct TicketListener final : ITicketListener {
  void OnLoginTicket(bool) override { heard.fetch_add(1); }
  std::atomic<int> heard{0};
};

TEST(ProviderConcurrencyTest, DirectOperationsWhileTheWorkerPumpsAndTheServicesStop) {
  ScriptedOnlinePlatform platform;
  const OnlineId other{42, (1u << 24) | (1u << 20) | 1u};
  platform.friendNames[other.ToU64()] = std::string(100, 'x');
  LockedSink sink;
  StateListener listener;
  TicketListener ticketListener;
  auto provider = std::make_unique<CPlatformOnlineProvider>(sink, platform);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> passes{0};

  // The worker: one pass after another, with a queued ticket request now and then.
  std::thread worker([&] {
    while (!stop.load()) {
      provider->Update();
      const uint64_t pass = passes.fetch_add(1);
      if (pass % 7 == 0) {
        provider->RequestBackendLoginTicket(&ticketListener);
        if (const PlatformCallHandle call = platform.LastTicketCall()) {
          platform.QueueCallResult(call, EncryptedTicketResult{PlatformResult::kOk});
        }
        platform.QueueCallback(P2PSessionRequest{other});
      }
      std::this_thread::yield();
    }
  });

  // Game threads: direct operations of every kind the services back.
  std::vector<std::thread> games;
  std::atomic<int> badAnswers{0};
  for (int t = 0; t < 3; ++t) {
    games.emplace_back([&, t] {
      const OnlinePlayerId player = OnlinePlayerId::ForPlatformUser(other);
      while (!stop.load()) {
        uint32_t state = 99;
        provider->GetSignInState(0, &state);
        if (state != 0 && state != 2) badAnswers.fetch_add(1);
        char16_t wide[31];
        if (provider->GetPlayerName(0, &player, wide) && std::char_traits<char16_t>::length(wide) != 30)
          badAnswers.fetch_add(1);
        char narrow[40];
        if (provider->GetPlayerNameNarrow(&player, narrow) && std::strlen(narrow) != 39)
          badAnswers.fetch_add(1);
        bool loggedOn = false;
        provider->IsLoggedOn(&loggedOn);
        uint32_t nat = 0;
        provider->GetNatState(&nat);
        const OnlineId self = provider->GetLocalUserId();
        const uint8_t bytes[4] = {1, 2, 3, static_cast<uint8_t>(t)};
        provider->SendP2PPacketToUser(self, bytes, sizeof(bytes), P2PSendType::kReliable, t);
        uint8_t buffer[8];
        uint32_t size = 0;
        OnlineId sender;
        provider->ReadP2PPacket(t, buffer, sizeof(buffer), &size, &sender);
        provider->AddP2PSessionAcceptor();
        provider->ShowPlayerProfile(0, player);
        provider->ReleaseP2PSessionAcceptor();
        const uint8_t* ticket = nullptr;
        uint32_t ticketSize = 0;
        if (provider->GetBackendLoginTicket(&ticket, &ticketSize) && ticketSize != platform.ticket.size())
          badAnswers.fetch_add(1);
        sink.FireAll();
      }
    });
  }

  // This thread starts and stops the services while all of that runs.
  for (int cycle = 0; cycle < 30; ++cycle) {
    ASSERT_TRUE(provider->Initialize(27015, &listener));
    const uint64_t until = passes.load() + 5;
    while (passes.load() < until) std::this_thread::yield();
    {
      auto lock = platform.Lock();
      platform.personaState = cycle % 2 == 0 ? PersonaState::kOnline : PersonaState::kAway;
    }
    EXPECT_TRUE(provider->Shutdown());
  }

  stop.store(true);
  worker.join();
  for (std::thread& game : games) game.join();
  sink.FireAll();

  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_GT(listener.direct.load(), 0);
  EXPECT_EQ(platform.RegisteredCallbacks(), 0u);
  EXPECT_EQ(platform.RegisteredCallResults(), 0u);
  provider.reset();
}

}  // namespace
}  // namespace qv
