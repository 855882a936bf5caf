// Threads meeting in Wait: a stop request from another thread, and a simulated socket driven by
// whoever advances the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"

namespace qv {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

TEST(PosixDatagramSocketThreads, WakeEndsAWaitInProgress) {
  CPosixDatagramSocket socket;
  ASSERT_TRUE(socket.OpenAndBind({kLoopback, 0}));
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = static_cast<int>(socket.Wait(600000)); });
  // Whether the Wake lands before or during the Wait, that Wait ends with it.
  socket.Wake();
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(DatagramWait::kWoken));
}

TEST(PosixDatagramSocketThreads, DatagramFromAnotherThreadEndsAWait) {
  CPosixDatagramSocket receiver, sender;
  ASSERT_TRUE(receiver.OpenAndBind({kLoopback, 0}));
  ASSERT_TRUE(sender.OpenAndBind({kLoopback, 0}));
  Ipv4Endpoint to;
  ASSERT_TRUE(receiver.GetLocalAddress(&to));
  std::thread waiter([&] { EXPECT_EQ(receiver.Wait(600000), DatagramWait::kReadable); });
  EXPECT_EQ(sender.SendTo("x", 1, to), 1);
  waiter.join();
}

class SimulatedWaitThreads : public ::testing::Test {
 protected:
  SimulatedWaitThreads() : clock_(0xffffffffu - 5), net_(clock_, 3) {}
  void SetUp() override {
    a_ = net_.CreateSocket();
    b_ = net_.CreateSocket();
    ASSERT_TRUE(a_->OpenAndBind({kLoopback, 0}));
    ASSERT_TRUE(b_->OpenAndBind({kLoopback, 0}));
    b_->GetLocalAddress(&bAddress_);
  }

  // Starts a thread that waits on b and records the outcome.
  void StartWait(uint32_t timeoutMs) {
    done_ = false;
    waiter_ = std::thread([this, timeoutMs] {
      result_ = b_->Wait(timeoutMs);
      done_ = true;
    });
    // Only a waiter that has taken its deadline sees the clock moves that follow.
    while (net_.GetBlockedWaiterCount() == 0 && !done_) std::this_thread::yield();
  }
  DatagramWait Finish() {
    waiter_.join();
    return result_;
  }
  // The waiter was woken by the last clock move and went back to waiting.
  bool StillWaiting() {
    while (!done_ && net_.GetBlockedWaiterCount() == 0) std::this_thread::yield();
    return !done_;
  }

  CVirtualClock clock_;
  CSimulatedNetwork net_;
  std::unique_ptr<IDatagramSocket> a_, b_;
  Ipv4Endpoint bAddress_;
  std::thread waiter_;
  std::atomic<bool> done_{false};
  DatagramWait result_ = DatagramWait::kError;
};

TEST_F(SimulatedWaitThreads, DelayedDatagramEndsTheWaitWhenTheClockReachesIt) {
  ImpairmentSettings slow;
  slow.delayMs = 50;
  net_.SetDefaultImpairment(slow);
  StartWait(1000);
  a_->SendTo("x", 1, bAddress_);
  clock_.Advance(49);
  EXPECT_TRUE(StillWaiting());
  clock_.Advance(1);
  EXPECT_EQ(Finish(), DatagramWait::kReadable);
}

TEST_F(SimulatedWaitThreads, DeadlineIsVirtualTime) {
  StartWait(100);
  clock_.Advance(99);  // crosses the wrap
  EXPECT_TRUE(StillWaiting());
  clock_.Advance(1);
  EXPECT_EQ(Finish(), DatagramWait::kTimeout);
}

TEST_F(SimulatedWaitThreads, WakeAndCloseEndTheWait) {
  StartWait(1000);
  b_->Wake();
  EXPECT_EQ(Finish(), DatagramWait::kWoken);
  StartWait(1000);
  a_->SendTo("now", 3, bAddress_);  // no delay: due at once
  EXPECT_EQ(Finish(), DatagramWait::kReadable);
}

TEST(SimulatedNetworkThreads, ManySendersOneClockDriver) {
  CVirtualClock clock;
  CSimulatedNetwork net(clock, 11);
  ImpairmentSettings settings;
  settings.delayMs = 5;
  settings.jitterMs = 5;
  settings.duplicateRate = 0.1;
  net.SetDefaultImpairment(settings);
  auto receiver = net.CreateSocket();
  ASSERT_TRUE(receiver->OpenAndBind({kLoopback, 5000}));

  constexpr int kSenders = 4, kEach = 500;
  std::atomic<int> received{0};
  std::atomic<bool> sendersDone{false};
  std::thread reader([&] {
    uint8_t buffer[16];
    size_t size;
    for (;;) {
      const DatagramWait w = receiver->Wait(10);
      if (w == DatagramWait::kWoken) break;
      while (receiver->ReceiveFrom(buffer, sizeof(buffer), &size, nullptr) == DatagramReceive::kDatagram)
        ++received;
    }
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&net] {
      auto socket = net.CreateSocket();
      ASSERT_TRUE(socket->OpenAndBind({kLoopback, 0}));
      for (int i = 0; i < kEach; ++i) socket->SendTo(&i, sizeof(i), {kLoopback, 5000});
    });
  }
  std::thread driver([&] {
    while (!sendersDone) clock.Advance(1);
    uint32_t due;
    while (net.GetNextDueMs(&due)) clock.Advance(1);
    // Let the reader take what became due, then stop it.
    while (net.GetTotalCounters().queued) clock.Advance(1);
    receiver->Wake();
  });
  for (std::thread& t : senders) t.join();
  sendersDone = true;
  driver.join();
  reader.join();
  const NetLinkCounters total = net.GetTotalCounters();
  EXPECT_EQ(total.sent, static_cast<uint64_t>(kSenders * kEach));
  EXPECT_EQ(static_cast<uint64_t>(received.load()), total.sent + total.duplicated);
}

}  // namespace
}  // namespace qv
