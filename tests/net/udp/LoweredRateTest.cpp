// A rate lowered under a connection that has nodes in flight: a node sized at the old rate can be
// larger than the new bucket holds. It must still be resent and delivered, whatever traffic
// either end keeps up meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/net/reliable/Reliable.h"
#include "tests/net/reliable/TestDatagrams.h"
#include "tests/net/udp/UdpPair.h"

namespace qv {
namespace {

using testing_net::PatternMessage;
using testing_net::SameBits;
using testing_net::UdpPair;

enum class Traffic {
  kNone,
  // A small unreliable message every third step, as a client sends its input.
  kInput,
  // Unreliable updates sized by the send budget every step, as the server sends its updates.
  kBudgetedUpdates,
  // More unreliable data than the rate carries, every step: it keeps the bucket from ever
  // draining by itself.
  kOverRate,
  // Input as above, and the peer sends a small reliable message every step: with data of its own
  // queued, the sender acknowledges each of them at once.
  kInputAndPeerReliable,
};

struct LoweredRateCase {
  const char* name;
  Traffic traffic;
};

constexpr uint32_t kStepMs = 10;
constexpr uint32_t kLargestUnreliable = 1500;  // reliable messages here are all longer

TEST(UdpLoweredRate, NodeSizedAtTheOldRateIsResentAndDelivered) {
  const LoweredRateCase cases[] = {
      {"quiet link", Traffic::kNone},
      {"input", Traffic::kInput},
      {"budgeted updates", Traffic::kBudgetedUpdates},
      {"unreliable over the rate", Traffic::kOverRate},
      {"input both ways, reliable from the peer", Traffic::kInputAndPeerReliable},
  };
  for (const LoweredRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    UdpPair pair(0xFFFFF000u, 9);
    pair.a->SetMaxRate(256000);
    const CMessageReader large = PatternMessage(61, 20000);
    pair.a->QueueMessage(large, true);
    pair.socketA->dropNext = 1;
    pair.a->Update();  // three nodes of up to 8800 charged bits; the first is lost
    ASSERT_EQ(pair.a->Core().GetWindowSize(), 3u);
    const uint32_t firstCharged =
        ChargedDatagramBits((uint64_t{pair.socketA->sent.front().size()} - 1) * 8);

    pair.a->SetMaxRate(20000);  // pacing 18000: B = 3600
    const uint32_t burst = pair.a->Core().Bucket().GetBurstSize();
    ASSERT_EQ(burst, 3600u);
    ASSERT_GT(firstCharged, 2 * burst);  // larger than the bucket can ever hold

    const CMessageReader next = PatternMessage(62, 3000);
    std::vector<CMessageReader> reliable;
    bool nextQueued = false;
    for (uint32_t ms = 0; ms < 60000; ms += kStepMs) {
      // The sender's own traffic goes on until the large message is through.
      const Traffic traffic = reliable.empty() ? c.traffic : Traffic::kNone;
      if (traffic == Traffic::kInputAndPeerReliable) pair.b->QueueMessage(PatternMessage(ms, 120), true);
      if ((traffic == Traffic::kInput || traffic == Traffic::kInputAndPeerReliable) && ms % (3 * kStepMs) == 0) {
        pair.a->QueueMessage(PatternMessage(ms, 120), false);
      } else if (traffic == Traffic::kBudgetedUpdates) {
        const uint32_t budget = pair.a->GetSendBudget(3.0f * kStepMs / 1000.0f) / 3;
        if (budget >= 64) pair.a->QueueMessage(PatternMessage(ms, std::min(budget, kLargestUnreliable)), false);
      } else if (traffic == Traffic::kOverRate) {
        pair.a->QueueMessage(PatternMessage(ms, 400), false);
      }
      pair.Step(kStepMs);
      CMessageReader m;
      while (pair.b->PopReceived(&m)) {
        if (m.GetLength() > kLargestUnreliable) reliable.push_back(m);
      }
      // Once the stream moves again, new reliable data follows it.
      if (!nextQueued && !reliable.empty()) {
        pair.a->QueueMessage(next, true);
        nextQueued = true;
      }
      ASSERT_FALSE(pair.a->IsTimedOut());
      ASSERT_FALSE(pair.b->IsTimedOut());
    }
    EXPECT_EQ(reliable.size(), 2u);
    if (reliable.size() == 2) {
      EXPECT_TRUE(SameBits(reliable[0], large));
      EXPECT_TRUE(SameBits(reliable[1], next));
    }
    EXPECT_GE(pair.a->Core().Counters().nodesResent, 1u);
    EXPECT_FALSE(pair.a->Core().IsHolding());
  }
}

}  // namespace
}  // namespace qv
