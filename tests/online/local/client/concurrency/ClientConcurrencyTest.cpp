// Registrations, calls and teardown on several threads while one thread pumps.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

struct Counter {
  std::atomic<int> calls{0};
  void OnPersona(const PersonaStateChanged&) { calls.fetch_add(1, std::memory_order_relaxed); }
};

TEST(ClientConcurrencyTest, ReceiversComeAndGoWhileAnotherThreadPumps) {
  LocalUniverse universe;
  const OnlineId user = universe.CreateUser("Ann");
  LocalClient client(universe, user);
  ASSERT_TRUE(client.Init());
  std::atomic<bool> stop{false};

  std::thread pump([&] {
    while (!stop.load()) {
      universe.Locked([&](UniverseState&, UniverseContext& context) {
        context.Post(user, UniverseItem::Callback(PersonaStateChanged{user, 1}));
      });
      client.RunCallbacks();
    }
  });
  std::vector<std::thread> churners;
  for (int t = 0; t < 3; ++t) {
    churners.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        // Each receiver is destroyed right after it unregisters: a delivery still running into
        // it would be a use after free.
        auto counter = std::make_unique<Counter>();
        auto callback = std::make_unique<TPlatformCallback<Counter, PersonaStateChanged>>(
            counter.get(), &Counter::OnPersona);
        callback->Register(client);
        std::this_thread::yield();
        callback.reset();
        counter.reset();
        // Direct calls from a game thread meanwhile.
        if (PlatformFriends* friends = client.Friends()) (void)friends->GetPersonaState();
      }
    });
  }
  for (auto& thread : churners) thread.join();
  stop = true;
  pump.join();
  EXPECT_EQ(client.Dispatch().GetRegistrationCount(), 0u);
  client.Shutdown();
}

struct TicketCounter {
  std::atomic<int> results{0};
  void OnTicket(const EncryptedTicketResult&, bool) { results.fetch_add(1, std::memory_order_relaxed); }
};

TEST(ClientConcurrencyTest, DirectCallsOnGameThreadsWhileTheWorkerPumps) {
  LocalUniverse universe;
  const OnlineId user = universe.CreateUser("Ann");
  const OnlineId other = universe.CreateUser("Bob");
  LocalClient client(universe, user);
  LocalClient bob(universe, other);
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(bob.Init());
  std::atomic<bool> stop{false};
  TicketCounter counter;

  // A call result belongs to the pumping thread (its handler clears it there), so the worker
  // waits for its own ticket requests; game threads only make direct calls.
  std::thread pump([&] {
    TPlatformCallResult<TicketCounter, EncryptedTicketResult> result;
    while (!stop.load()) {
      if (!result.IsPending())
        result.Set(client, client.User()->RequestEncryptedAppTicket("x", 1), &counter,
                   &TicketCounter::OnTicket);
      client.RunCallbacks();
    }
  });
  std::vector<std::thread> players;
  players.emplace_back([&] {  // tickets requested and read from a game thread
    for (int i = 0; i < 200; ++i) {
      const uint8_t data[4] = {1, 2, 3, static_cast<uint8_t>(i)};
      (void)client.User()->RequestEncryptedAppTicket(data, 4);
      uint8_t ticket[200];
      uint32_t size = 0;
      (void)client.User()->GetEncryptedAppTicket(ticket, sizeof(ticket), &size);
      (void)client.User()->GetAuthSessionTicket(ticket, sizeof(ticket), &size);
    }
  });
  players.emplace_back([&] {  // cloud files and presence
    for (int i = 0; i < 200; ++i) {
      const std::string text = "save " + std::to_string(i);
      (void)client.RemoteStorage()->FileWrite("slot", text.data(), static_cast<int32_t>(text.size()));
      char buffer[32];
      (void)client.RemoteStorage()->FileRead("slot", buffer, sizeof(buffer));
      (void)client.Friends()->SetRichPresence("round", std::to_string(i).c_str());
    }
  });
  players.emplace_back([&] {  // another user changing what Ann's pump hears about
    for (int i = 0; i < 200; ++i) {
      (void)bob.Friends()->InviteUserToLobby(user, OnlineId{});
      char name[64];
      (void)bob.Friends()->GetFriendPersonaName(user, name, sizeof(name));
      universe.Locked([&](UniverseState& state, UniverseContext&) {
        state.users.SetPersonaName(other, "Bob " + std::to_string(i));
        return 0;
      });
      bob.RunCallbacks();
    }
  });
  for (auto& thread : players) thread.join();
  stop = true;
  pump.join();
  EXPECT_GT(counter.results.load(), 0);
  EXPECT_EQ(client.Dispatch().GetRegistrationCount(), 0u);
  client.Shutdown();
  bob.Shutdown();
}

}  // namespace
}  // namespace qv
