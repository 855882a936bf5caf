/*
 * Checks a socket wrapper that loses, duplicates and delays datagrams on their way out through a
 * real loopback socket. Open builds the wrapped sender, binds both ends and learns the receiver's
 * address, so each test calls it before using the sender. Loss and duplication are checked by
 * comparing the sender's counters with what the receiver really got. Delay is checked on a virtual
 * clock moved by hand, then on the system clock inside Wait.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/net/environment/ImpairedDatagramSocket.h"
#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/net/environment/VirtualClock.h"

namespace qv {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

class ImpairedSocketTest : public ::testing::Test {
 protected:
  void Open(INetClock& clock, const ImpairmentSettings& settings) {
    sender_ = std::make_unique<CImpairedDatagramSocket>(std::make_unique<CPosixDatagramSocket>(), clock, 99,
                                                        settings);
    ASSERT_TRUE(sender_->OpenAndBind({kLoopback, 0}));
    ASSERT_TRUE(receiver_.OpenAndBind({kLoopback, 0}));
    ASSERT_TRUE(receiver_.GetLocalAddress(&to_));
  }

  // Everything the loopback holds for the receiver (it delivers synchronously).
  int DrainReceiver() {
    int count = 0;
    uint8_t buffer[256];
    size_t size;
    while (receiver_.ReceiveFrom(buffer, sizeof(buffer), &size, nullptr) == DatagramReceive::kDatagram)
      ++count;
    return count;
  }

  std::unique_ptr<CImpairedDatagramSocket> sender_;
  CPosixDatagramSocket receiver_;
  Ipv4Endpoint to_;
};

TEST_F(ImpairedSocketTest, LossAndDuplicationOnRealSockets) {
  ImpairmentSettings settings;
  settings.lossRate = 0.3;
  settings.duplicateRate = 0.2;
  Open(GetSystemNetEnvironment().clock[0], settings);

  constexpr int kCount = 4000;
  int received = 0;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(sender_->SendTo(&i, sizeof(i), to_), static_cast<int>(sizeof(i)));
    // Small batches, so the receive buffer never overflows.
    if (i % 50 == 49) received += DrainReceiver();
  }
  received += DrainReceiver();

  const NetLinkCounters c = sender_->GetCounters();
  EXPECT_EQ(c.sent, static_cast<uint64_t>(kCount));
  // Without a delay nothing stays queued, so every copy, original or duplicate, must end up as
  // either delivered or lost.
  EXPECT_EQ(c.sent + c.duplicated, c.delivered + c.lost);
  EXPECT_EQ(static_cast<uint64_t>(received), c.delivered);
  const double lossShare = static_cast<double>(c.lost) / kCount;
  // Duplicates are measured against the datagrams that survived, about 2800 of 4000.
  const double dupShare = static_cast<double>(c.duplicated) / (kCount - c.lost);
  // The tolerance is five standard deviations of a binomial share: sqrt(0.21 / 4000) is about
  // 0.0072, so the loss may be off by about 0.036.
  EXPECT_NEAR(lossShare, 0.3, 5 * std::sqrt(0.3 * 0.7 / kCount));
  EXPECT_NEAR(dupShare, 0.2, 5 * std::sqrt(0.2 * 0.8 / (kCount * 0.7)));
}

TEST_F(ImpairedSocketTest, DelayedCopiesLeaveWhenTheClockSaysSo) {
  // The clock starts 11 ms before it wraps to 0, so a copy sent now is due at 89, a smaller number
  // than the present time. A plain "now >= due" would release it at once.
  CVirtualClock clock(0xffffffffu - 10);
  ImpairmentSettings settings;
  settings.delayMs = 100;
  Open(clock, settings);

  ASSERT_EQ(sender_->SendTo("late", 4, to_), 4);
  EXPECT_EQ(sender_->GetCounters().queued, 1u);
  clock.Advance(99);
  sender_->FlushDue();
  EXPECT_EQ(sender_->GetCounters().queued, 1u);
  clock.Advance(1);  // across the wrap
  uint8_t buffer[8];
  size_t size;
  // Nothing arrives here because the datagram goes to receiver_; the call is made for its side
  // effect on the queue.
  EXPECT_EQ(sender_->ReceiveFrom(buffer, sizeof(buffer), &size, nullptr),
            DatagramReceive::kNothing);  // a receive call releases due copies too
  EXPECT_EQ(sender_->GetCounters().delivered, 1u);
  ASSERT_EQ(receiver_.Wait(5000), DatagramWait::kReadable);
  EXPECT_EQ(DrainReceiver(), 1);

  // Copies still held when the socket closes are counted as discarded.
  sender_->SendTo("gone", 4, to_);
  sender_->Close();
  const NetLinkCounters c = sender_->GetCounters();
  EXPECT_EQ(c.discarded, 1u);
  EXPECT_EQ(c.queued, 0u);
}

TEST_F(ImpairedSocketTest, WaitReleasesHeldCopiesOnTime) {
  ImpairmentSettings settings;
  settings.delayMs = 30;
  Open(GetSystemNetEnvironment().clock[0], settings);
  Ipv4Endpoint self;
  ASSERT_TRUE(sender_->GetLocalAddress(&self));
  // Sent to itself: Wait has to send it (after 30 ms) and then finds it readable.
  ASSERT_EQ(sender_->SendTo("me", 2, self), 2);
  EXPECT_EQ(sender_->Wait(60000), DatagramWait::kReadable);
  sender_->Wake();
  EXPECT_EQ(sender_->Wait(60000), DatagramWait::kWoken);
}

}  // namespace
}  // namespace qv
