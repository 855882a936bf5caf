// One RemoteClient used as the engine uses it: game threads send and read packets and ask for
// names while the worker pumps its callbacks; the other side answers from its own thread. Every
// packet arrives once, in order per sender thread's channel, with the right sender.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/online/local/daemon/DaemonFixture.h"

namespace qv {
namespace {

using RemoteClientThreadsTest = test::DaemonFixture;

// Accepts each session request from inside the platform's pump. In the test below that pump runs
// on the worker thread, which is why the count is atomic. The callback holds this object's
// address, so the object must stay in place while registered.
struct Acceptor {
  explicit Acceptor(OnlinePlatform& p) : platform(p), callback(this, &Acceptor::On) { callback.Register(p); }
  void On(const P2PSessionRequest& request) {
    platform.Networking()->AcceptP2PSessionWithUser(request.remote);
    ++heard;
  }
  OnlinePlatform& platform;
  TPlatformCallback<Acceptor, P2PSessionRequest> callback;
  std::atomic<int> heard{0};
};

TEST_F(RemoteClientThreadsTest, GameThreadsCallWhileTheWorkerPumps) {
  auto sender = Connect("sender");
  auto receiver = Connect("receiver");
  const OnlineId senderId = sender->User()->GetUserId();
  const OnlineId receiverId = receiver->User()->GetUserId();
  // Registered before the worker starts and before any packet is sent, so the first request
  // already has its handler.
  Acceptor accepts(*receiver);
  constexpr int kThreads = 3;
  constexpr int kPackets = 100;

  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) {
      sender->RunCallbacks();
      receiver->RunCallbacks();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> game;
  for (int t = 0; t < kThreads; ++t) {
    // The channel number is captured by value because the loop changes t while earlier threads
    // run.
    game.emplace_back([&, t] {
      for (int i = 0; i < kPackets; ++i) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        EXPECT_TRUE(sender->Networking()->SendP2PPacket(
            receiverId, text.data(), static_cast<uint32_t>(text.size()), P2PSendType::kReliable, t));
        // The lookup mixes a different kind of call into the packet traffic; its result is not
        // checked.
        char name[32];
        sender->Friends()->GetPersonaName(name, sizeof(name));
      }
    });
  }
  // Sized up front so that each reader touches only its own element and needs no lock.
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&, t] {
      // The spin limit ends a reader whose packets do not all arrive, so the size check below
      // fails instead of the test hanging.
      for (int spins = 0; got[t].size() < kPackets && spins < 200000; ++spins) {
        char buffer[64];
        uint32_t size = 0;
        OnlineId from;
        if (receiver->Networking()->ReadP2PPacket(buffer, sizeof(buffer), &size, &from, t)) {
          EXPECT_TRUE(from.Equals(senderId));
          got[t].emplace_back(buffer, size);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  // The worker stops last, so callbacks are pumped until every send and read has finished.
  for (auto& thread : game) thread.join();
  for (auto& thread : readers) thread.join();
  done = true;
  worker.join();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kPackets)) << "channel " << t;
    // Comparing by index catches loss, repeats and reordering at once: got[1][7] must be "1:7".
    for (int i = 0; i < kPackets; ++i) EXPECT_EQ(got[t][i], std::to_string(t) + ":" + std::to_string(i));
  }
  // All sender threads share one user, so a single request may cover every channel.
  EXPECT_GE(accepts.heard.load(), 1);
  EXPECT_TRUE(sender->IsClientPresent());
}

}  // namespace
}  // namespace qv
