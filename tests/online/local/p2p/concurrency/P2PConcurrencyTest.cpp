// Two clients on their own threads send to each other while each pumps its callbacks and reads
// its packets: every reliable packet arrives once, in order, with its sender.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Runs two clients against one shared universe, each on a thread that sends numbered packets,
// pumps callbacks and drains its queue in turn. The pump lets the acceptor admit the peer, after
// which waiting packets become readable. Both threads go on until each side has sent and received
// its full count.
struct Acceptor {
  PlatformNetworking* networking = nullptr;
  void OnRequest(const P2PSessionRequest& request) { networking->AcceptP2PSessionWithUser(request.remote); }
};

TEST(P2PConcurrency, TwoClientsSendPumpAndReadOnTheirOwnThreads) {
  LocalUniverse universe;
  const OnlineId ids[2] = {universe.CreateUser("left"), universe.CreateUser("right")};
  LocalClient left(universe, ids[0]);
  LocalClient right(universe, ids[1]);
  LocalClient* clients[2] = {&left, &right};
  ASSERT_TRUE(left.Init());
  ASSERT_TRUE(right.Init());

  constexpr uint32_t kPackets = 2000;
  std::atomic<int> finished{0};
  // Each thread writes only its own element and the main thread reads them after the joins, so
  // only the finished counter has to be atomic.
  uint32_t received[2] = {0, 0};
  bool inOrder[2] = {true, true};
  auto run = [&](int self) {
    LocalClient& client = *clients[self];
    const OnlineId peer = ids[1 - self];
    Acceptor acceptor;
    acceptor.networking = client.Networking();
    TPlatformCallback<Acceptor, P2PSessionRequest> listener(&acceptor, &Acceptor::OnRequest);
    listener.Register(client);
    uint32_t sent = 0;
    bool done = false;
    // A side that is done keeps pumping and reading until the other is done too, so a surplus
    // packet could still be counted.
    while (!done || finished.load() < 2) {
      if (sent < kPackets) {
        uint8_t packet[64] = {};
        std::memcpy(packet, &sent, sizeof sent);
        // The number advances only on success; a refused packet is tried again next round with the
        // same number, leaving no gap.
        if (client.Networking()->SendP2PPacket(peer, packet, sizeof packet, P2PSendType::kReliable, 1))
          ++sent;
      }
      client.RunCallbacks();
      uint8_t buffer[64];
      uint32_t size = 0;
      OnlineId sender;
      while (client.Networking()->ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 1)) {
        uint32_t index = 0;
        std::memcpy(&index, buffer, sizeof index);
        // The count so far is the number expected next: after 0 and 1, a 3 arrives where 2 is due
        // and clears the flag.
        if (index != received[self] || !sender.Equals(peer)) inOrder[self] = false;
        ++received[self];
      }
      if (!done && received[self] == kPackets && sent == kPackets) {
        done = true;
        finished.fetch_add(1);
      }
    }
    listener.Unregister();
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(received[side], kPackets);
    EXPECT_TRUE(inOrder[side]);
  }
  right.Shutdown();
  left.Shutdown();
}

}  // namespace
}  // namespace qv
