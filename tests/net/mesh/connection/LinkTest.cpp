// The mesh connection's link rules, end to end over both transports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/net/environment/SeededRandom.h"
#include "tests/net/mesh/connection/MeshLink.h"
#include "tests/net/reliable/TestDatagrams.h"

namespace qv::testing_mesh {
namespace {

using testing_net::Decode;
using testing_net::DecodedDatagram;
using testing_net::PatternMessage;
using testing_net::SameBits;

class MeshLinkTest : public ::testing::TestWithParam<LinkKind> {};

// Ticks until `done` holds or `limitMs` of virtual time have passed.
template <typename Done>
bool RunUntil(MeshLink& link, uint32_t limitMs, Done done) {
  for (uint32_t t = 0; t < limitMs; t += 10) {
    link.Tick();
    if (done()) return true;
  }
  return false;
}

TEST_P(MeshLinkTest, ReliableMessagesArriveOnceInOrderUnderImpairment) {
  MeshLink link(GetParam(), 11);
  ImpairmentSettings impairment;
  impairment.lossRate = 0.1;
  impairment.duplicateRate = 0.05;
  impairment.reorderRate = 0.1;
  impairment.reorderExtraMaxMs = 40;
  impairment.delayMs = 5;
  impairment.jitterMs = 10;
  link.network.SetDefaultImpairment(impairment);

  CSeededRandom random(5);
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 300; ++i) sizes.push_back(i % 50 == 7 ? 20000 : 1 + random.NextU32() % 3000);
  std::vector<CMessageReader> received[2];
  size_t queued = 0;
  const bool done = RunUntil(link, 300000, [&] {
    // Both ends send at once, a few messages a tick, with unreliable chatter between them.
    for (int k = 0; k < 3 && queued < sizes.size(); ++k, ++queued) {
      link.a->QueueMessage(PatternMessage(queued, sizes[queued]), true);
      link.b->QueueMessage(PatternMessage(1000 + queued, sizes[queued]), true);
      link.a->QueueMessage(PatternMessage(7, 64), false);
    }
    CMessageReader m;
    while (link.b->PopReceived(&m))
      if (m.GetLength() != 64) received[1].push_back(m);
    while (link.a->PopReceived(&m)) received[0].push_back(m);
    return received[0].size() >= sizes.size() && received[1].size() >= sizes.size();
  });
  ASSERT_TRUE(done) << received[0].size() << " " << received[1].size();
  for (int t = 0; t < 100; ++t) link.Tick();  // late duplicates must deliver nothing more
  EXPECT_TRUE(link.PopAll(0).empty());
  for (const CMessageReader& m : link.PopAll(1)) EXPECT_EQ(m.GetLength(), 64u);
  ASSERT_EQ(received[0].size(), sizes.size());
  ASSERT_EQ(received[1].size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_TRUE(SameBits(received[1][i], PatternMessage(i, sizes[i]))) << i;
    EXPECT_TRUE(SameBits(received[0][i], PatternMessage(1000 + i, sizes[i]))) << i;
  }
}

TEST_P(MeshLinkTest, LargeMessageIsSplitWithinDatagramLimitAndDeliveredWholeFirst) {
  MeshLink link(GetParam(), 12);
  link.a->QueueMessage(PatternMessage(1, 20000), true);
  link.a->QueueMessage(PatternMessage(2, 100), true);
  ASSERT_TRUE(RunUntil(link, 5000, [&] { return link.b->GetReceivedCount() >= 2; }));
  std::vector<CMessageReader> got = link.PopAll(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(SameBits(got[0], PatternMessage(1, 20000)));
  EXPECT_TRUE(SameBits(got[1], PatternMessage(2, 100)));
  int pieces = 0;
  for (const TappedDatagram& d : link.SentBy(0)) {
    EXPECT_LE((d.bytes.size() - 1) * 8, kMaxDatagramPayloadBits);
    pieces += Decode(d.bytes).hasReliable ? 1 : 0;
  }
  EXPECT_EQ(pieces, 3);
}

// An idle link keeps acknowledging every max(200, min(round trip, 1000)) ms and pings once more
// than 400 ms have passed (in the next datagram, which the acknowledgement timer sends), so
// neither end's receive timeout runs out.
TEST_P(MeshLinkTest, IdleLinkKeepsAliveWithAcksAndPings) {
  struct Case {
    uint32_t oneWayDelayMs;
    uint32_t ackIntervalMs;
  };
  for (const Case& c : {Case{0, 200}, Case{300, 600}, Case{700, 1000}}) {
    SCOPED_TRACE(c.oneWayDelayMs);
    MeshLink link(GetParam(), 13);
    ImpairmentSettings impairment;
    impairment.delayMs = c.oneWayDelayMs;
    link.network.SetDefaultImpairment(impairment);
    link.a->QueueMessage(PatternMessage(1, 100), true);
    for (int t = 0; t < 500; ++t) link.Tick();  // round trip settles
    const uint32_t idleFrom = link.clock.NowMs();
    for (int t = 0; t < 3000; ++t) {
      link.Tick();
      ASSERT_FALSE(link.a->IsTimedOut());
      ASSERT_FALSE(link.b->IsTimedOut());
    }
    std::vector<uint32_t> acks;
    std::vector<uint32_t> pings;
    for (const TappedDatagram& d : link.SentBy(0)) {
      if (d.sentAt - idleFrom > 0x80000000u) continue;  // before the idle stretch
      DecodedDatagram decoded = Decode(d.bytes);
      EXPECT_FALSE(decoded.hasReliable);
      if (decoded.hasAck) acks.push_back(d.sentAt);
      if (decoded.hasPing) pings.push_back(d.sentAt);
    }
    ASSERT_GT(acks.size(), 20u);
    for (size_t i = 1; i < acks.size(); ++i) {
      EXPECT_GE(acks[i] - acks[i - 1], c.ackIntervalMs) << i;
      EXPECT_LE(acks[i] - acks[i - 1], c.ackIntervalMs + 40) << i;
    }
    if (c.oneWayDelayMs == 0) {
      ASSERT_GT(pings.size(), 20u);
      for (size_t i = 1; i < pings.size(); ++i) {
        EXPECT_GT(pings[i] - pings[i - 1], 400u) << i;
        EXPECT_LE(pings[i] - pings[i - 1], 400u + c.ackIntervalMs + 10) << i;
      }
    }
  }
}

TEST_P(MeshLinkTest, UnansweredLinkTimesOutTwelveSecondsAfterItsFirstSend) {
  MeshLink link(GetParam(), 14);
  // The peer never reads or answers.
  for (int t = 0; t < 3000; ++t) {
    link.clock.Advance(10);
    link.a->Update();
  }
  // An idle link still acknowledges on its timer, so the first send was at the first update.
  EXPECT_TRUE(link.a->IsTimedOut());

  MeshLink quiet(GetParam(), 15);
  quiet.clock.Advance(50000);
  EXPECT_FALSE(quiet.a->IsTimedOut());  // nothing sent yet
  quiet.a->QueueMessage(PatternMessage(1, 10), true);
  quiet.a->Update();
  const uint32_t firstSend = quiet.clock.NowMs();
  while (quiet.clock.NowMs() - firstSend < 12000) {
    quiet.clock.Advance(10);
    quiet.Pump(0);
    quiet.a->Update();
    ASSERT_FALSE(quiet.a->IsTimedOut()) << quiet.clock.NowMs() - firstSend;
  }
  quiet.clock.Advance(1);
  EXPECT_TRUE(quiet.a->IsTimedOut());
}

// Without a pacing bucket, only the hold rule keeps one large message from leaving as hundreds
// of datagrams at once, most of which the peer's 8-slot store would drop.
TEST_P(MeshLinkTest, LargeMessageNeverHasMoreThanNineNodesUnacknowledged) {
  MeshLink link(GetParam(), 16);
  ImpairmentSettings impairment;
  impairment.lossRate = 0.03;
  impairment.delayMs = 15;
  link.network.SetDefaultImpairment(impairment);
  const uint32_t bits = 200 * 1024 * 8;
  link.a->QueueMessage(PatternMessage(3, bits), true);
  link.a->QueueMessage(PatternMessage(4, 50), true);
  uint32_t most = 0;
  const bool done = RunUntil(link, 120000, [&] {
    most = std::max(most, link.a->Core().GetUnacknowledgedCount());
    return link.b->GetReceivedCount() >= 2;
  });
  ASSERT_TRUE(done);
  EXPECT_LE(most, kHoldUnacknowledgedNodes);
  EXPECT_EQ(most, kHoldUnacknowledgedNodes);
  std::vector<CMessageReader> got = link.PopAll(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(SameBits(got[0], PatternMessage(3, bits)));
  EXPECT_TRUE(SameBits(got[1], PatternMessage(4, 50)));
}

// An unreliable message that can never fit a datagram: the peer-to-peer kind sends it reliably;
// the socket kind drops it when it is queued, and the messages behind it go at once.
TEST_P(MeshLinkTest, OversizeUnreliableMessage) {
  const bool peerToPeer = GetParam() == LinkKind::kPeerToPeer;
  MeshLink link(GetParam(), 17);
  link.Tick();
  link.a->QueueMessage(PatternMessage(1, 9000), false);
  link.a->QueueMessage(PatternMessage(2, 40), false);
  EXPECT_EQ(link.a->Core().Counters().unreliableOversizeDropped, peerToPeer ? 0u : 1u);
  link.Tick();
  link.Tick();
  std::vector<CMessageReader> got = link.PopAll(1);
  if (peerToPeer) {
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SameBits(got[0], PatternMessage(2, 40)));  // the unreliable one, not held back
    EXPECT_TRUE(SameBits(got[1], PatternMessage(1, 9000)));
  } else {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(SameBits(got[0], PatternMessage(2, 40)));
  }
  EXPECT_EQ(link.a->Core().Counters().unreliableDropped, 0u);  // nothing went stale
}

// Both ends' sequences and acknowledgement masks run through 8191 → 0 under loss.
TEST_P(MeshLinkTest, SequencesWrapUnderLoss) {
  MeshLink link(GetParam(), 18);
  ImpairmentSettings impairment;
  impairment.lossRate = 0.05;
  impairment.reorderRate = 0.1;
  link.network.SetDefaultImpairment(impairment);
  const uint32_t total = 8300;
  uint32_t sent = 0;
  uint32_t next = 0;
  bool inOrder = true;
  const bool done = RunUntil(link, 2000000, [&] {
    if (sent < total && link.a->Core().GetUnacknowledgedCount() < 4)
      link.a->QueueMessage(PatternMessage(sent++, 24), true);
    CMessageReader m;
    while (link.b->PopReceived(&m)) inOrder &= SameBits(m, PatternMessage(next++, 24));
    return next >= total;
  });
  ASSERT_TRUE(done) << next;
  EXPECT_TRUE(inOrder);
  EXPECT_LT(link.a->Core().GetLastSequenceSent(), 8191u - 8000u);  // it did wrap
}

INSTANTIATE_TEST_SUITE_P(Transports, MeshLinkTest,
                         ::testing::Values(LinkKind::kSocket, LinkKind::kPeerToPeer),
                         [](const auto& info) { return LinkKindName(info.param); });

}  // namespace
}  // namespace qv::testing_mesh
