// Registrations, calls and teardown on several threads while one thread pumps.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

}  // namespace
}  // namespace qv
