#include <gtest/gtest.h>

#include <vector>

#include "engine/net/environment/VirtualClock.h"
#include "engine/net/reliable/Reliable.h"
#include "tests/net/reliable/TestDatagrams.h"

namespace qv {
namespace {

using testing_net::AckDatagram;
using testing_net::Decode;
using testing_net::DecodedDatagram;
using testing_net::NodeDatagram;
using testing_net::PatternMessage;
using testing_net::PongDatagram;
using testing_net::ReaderOver;
using testing_net::SameBits;

class CapturingSink final : public IDatagramSink {
 public:
  bool SendDatagram(const uint8_t* bytes, size_t size) override {
    sent.emplace_back(bytes, bytes + size);
    return !fail;
  }
  std::vector<std::vector<uint8_t>> sent;
  bool fail = false;
};

class CoreTest : public ::testing::Test {
 protected:
  explicit CoreTest(const ReliablePolicy& policy = kUdpReliablePolicy, ReliableLimits limits = {})
      : clock_(0xFFFFF000u), core_(policy, &clock_, &sink_, limits) {}

  void Receive(const std::vector<uint8_t>& bytes) { core_.HandleDatagram(ReaderOver(bytes)); }
  std::vector<CMessageReader> PopAll() {
    std::vector<CMessageReader> out;
    CMessageReader m;
    while (core_.PopReceived(&m)) out.push_back(m);
    return out;
  }
  std::vector<CMessageReader> One(uint64_t seed, uint32_t bits) { return {PatternMessage(seed, bits)}; }
  DecodedDatagram LastSent() { return Decode(sink_.sent.back()); }

  CVirtualClock clock_;
  CapturingSink sink_;
  CReliableCore core_;
};

class UdpCoreTest : public CoreTest {};

TEST_F(UdpCoreTest, OutOfOrderStoreLimitsAndAckMask) {
  // Expected is 1: 2..9 lie 1..8 ahead and are stored, 10 lies 9 ahead and is ignored.
  for (uint32_t s = 2; s <= 10; ++s) Receive(NodeDatagram(s, false, One(s, 40)));
  EXPECT_EQ(core_.GetOutOfOrderCount(), 8u);
  EXPECT_TRUE(PopAll().empty());
  clock_.Advance(250);
  core_.Update();
  ASSERT_FALSE(sink_.sent.empty());
  DecodedDatagram ack = Decode(sink_.sent.front());
  EXPECT_TRUE(ack.checksumOk);
  EXPECT_TRUE(ack.hasAck);
  EXPECT_EQ(ack.ackLast, 0u);
  EXPECT_TRUE(ack.maskPresent);
  EXPECT_EQ(ack.mask, 0xFFu);  // 2..9 are L + 2 + (0..7)

  // 1 arrives: it and the stored 2..9 are delivered in order; a second copy of 1 is ignored.
  Receive(NodeDatagram(1, false, One(1, 40)));
  Receive(NodeDatagram(1, false, One(1, 40)));
  Receive(NodeDatagram(5, false, One(5, 40)));
  std::vector<CMessageReader> got = PopAll();
  ASSERT_EQ(got.size(), 9u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_TRUE(SameBits(got[i], PatternMessage(i + 1, 40))) << i;
  EXPECT_EQ(core_.GetOutOfOrderCount(), 0u);
  EXPECT_EQ(core_.GetLastSequenceReceived(), 9u);
  Receive(NodeDatagram(10, false, One(10, 40)));
  ASSERT_EQ(PopAll().size(), 1u);
}

TEST_F(UdpCoreTest, AckMaskBitsForScatteredSlots) {
  Receive(NodeDatagram(1, false, One(1, 8)));
  Receive(NodeDatagram(3, false, One(3, 8)));    // L + 2
  Receive(NodeDatagram(6, false, One(6, 8)));    // L + 5
  Receive(NodeDatagram(10, false, One(10, 8)));  // L + 9, the furthest a slot can lie
  clock_.Advance(250);
  core_.Update();
  DecodedDatagram ack = Decode(sink_.sent.front());
  EXPECT_EQ(ack.ackLast, 1u);
  EXPECT_EQ(ack.mask, 0b10001001u);
}

TEST_F(UdpCoreTest, SequenceWrapsFrom8191ToZero) {
  for (uint32_t s = 1; s <= 8191; ++s) Receive(NodeDatagram(s, false, {}));
  EXPECT_EQ(core_.GetLastSequenceReceived(), 8191u);
  Receive(NodeDatagram(1, false, One(99, 16)));  // 2 ahead of the expected 0: stored
  EXPECT_EQ(core_.GetOutOfOrderCount(), 1u);
  Receive(NodeDatagram(0, false, One(98, 16)));
  std::vector<CMessageReader> got = PopAll();
  ASSERT_EQ(got.size(), 2u);  // empty nodes deliver nothing
  EXPECT_TRUE(SameBits(got[0], PatternMessage(98, 16)));
  EXPECT_TRUE(SameBits(got[1], PatternMessage(99, 16)));
  EXPECT_EQ(core_.GetLastSequenceReceived(), 1u);
}

TEST_F(UdpCoreTest, ReassemblyAcrossNodes) {
  CMessageReader whole = PatternMessage(7, 3000);
  CMessageReader a, b, c;
  a.InitRange(whole, 0, 1000);
  b.InitRange(whole, 1000, 1000);
  c.InitRange(whole, 2000, 1000);
  Receive(NodeDatagram(1, true, {PatternMessage(1, 10), a}));
  Receive(NodeDatagram(3, false, {c, PatternMessage(3, 10)}));  // out of order
  Receive(NodeDatagram(2, true, {b}));
  std::vector<CMessageReader> got = PopAll();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(SameBits(got[0], PatternMessage(1, 10)));
  EXPECT_TRUE(SameBits(got[1], whole));
  EXPECT_TRUE(SameBits(got[2], PatternMessage(3, 10)));
}

TEST_F(UdpCoreTest, TruncatedSectionIsNeitherAcknowledgedNorDelivered) {
  // A node whose message length runs past the end: ignored whole, so the sender resends it.
  CMessageWriter w;
  w.WriteBits(0, 3);
  w.WriteBits(1, 1);
  w.WriteBits(1, 13);
  w.WriteBits(0, 1);
  WriteLengthCode(500, w);
  w.WriteBits(0x1234, 16);
  Receive(EncodeDatagram(w));
  EXPECT_EQ(core_.GetLastSequenceReceived(), 0u);
  EXPECT_TRUE(PopAll().empty());
  EXPECT_EQ(core_.Counters().malformedSections, 1u);
  Receive(NodeDatagram(1, false, One(1, 500)));
  EXPECT_EQ(PopAll().size(), 1u);
}

TEST_F(UdpCoreTest, BadChecksumIsIgnoredButCountsAsReceive) {
  std::vector<uint8_t> bytes = NodeDatagram(1, false, One(1, 40));
  bytes[0] ^= 1;
  clock_.Advance(3000);
  Receive(bytes);
  EXPECT_EQ(core_.GetTimeSinceReceive(), 0u);
  EXPECT_TRUE(PopAll().empty());
  EXPECT_EQ(core_.Counters().badChecksums, 1u);
}

TEST_F(UdpCoreTest, UnreliableSectionRules) {
  // Two messages then a 0 length code: the third is not delivered. A length past the end drops
  // the whole section.
  CMessageWriter w;
  w.WriteBits(0, 4);
  w.WriteBits(1, 1);
  for (uint32_t bits : {20u, 300u}) {
    WriteLengthCode(bits, w);
    w.WriteMessage(PatternMessage(bits, bits));
  }
  WriteLengthCode(0, w);
  WriteLengthCode(16, w);
  w.WriteMessage(PatternMessage(16, 16));
  Receive(EncodeDatagram(w));
  std::vector<CMessageReader> got = PopAll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(SameBits(got[1], PatternMessage(300, 300)));

  CMessageWriter bad;
  bad.WriteBits(0, 4);
  bad.WriteBits(1, 1);
  WriteLengthCode(20, bad);
  bad.WriteMessage(PatternMessage(20, 20));
  WriteLengthCode(900, bad);
  bad.WriteBits(0, 20);
  Receive(EncodeDatagram(bad));
  EXPECT_TRUE(PopAll().empty());
}

TEST_F(UdpCoreTest, DisconnectNoticeClosesWithItsReason) {
  std::vector<uint8_t> notice;
  ASSERT_TRUE(core_.BuildDisconnectNotice(4, &notice));
  EXPECT_EQ(notice, (std::vector<uint8_t>{0x28, 0x13, 0x00}));
  uint32_t reason = 0;
  EXPECT_FALSE(core_.TakeCloseRequest(&reason));
  Receive(notice);
  ASSERT_TRUE(core_.TakeCloseRequest(&reason));
  EXPECT_EQ(reason, 4u);
}

TEST_F(UdpCoreTest, RoundTripFromPongs) {
  clock_.Advance(1000);
  Receive(PongDatagram(clock_.NowMs() - 300));
  Receive(PongDatagram(clock_.NowMs() + 50));  // in the future: a sample of 0
  EXPECT_FLOAT_EQ(core_.GetAverageRoundTrip(), 150.0f);
  EXPECT_FLOAT_EQ(core_.GetRoundTripTime(), 0.0f);  // as of the previous update
  core_.Update();
  EXPECT_FLOAT_EQ(core_.GetRoundTripTime(), 150.0f);
}

TEST_F(UdpCoreTest, UnreliableStalenessAtTwiceTheRoundTrip) {
  // Round trip 200 (initial): 400 ms.
  core_.QueueMessage(PatternMessage(1, 64), false);
  clock_.Advance(399);
  core_.Update();
  EXPECT_EQ(core_.GetUnreliableQueueCount(), 0u);
  EXPECT_EQ(core_.Counters().unreliableDropped, 0u);
  EXPECT_EQ(LastSent().unreliableSizes, std::vector<uint32_t>{64});

  core_.QueueMessage(PatternMessage(2, 64), false);
  core_.QueueMessage(PatternMessage(3, 64), false);
  clock_.Advance(400);
  core_.Update();
  EXPECT_EQ(core_.Counters().unreliableDropped, 2u);
  EXPECT_FLOAT_EQ(core_.GetUnreliableDropRatio(), 0.0f);  // 0 still queued / 2 dropped

  // Round trip 300: 600 ms.
  Receive(PongDatagram(clock_.NowMs() - 300));
  core_.QueueMessage(PatternMessage(4, 64), false);
  clock_.Advance(599);
  core_.Update();
  EXPECT_EQ(core_.Counters().unreliableDropped, 2u);
  core_.QueueMessage(PatternMessage(5, 64), false);
  clock_.Advance(600);
  core_.Update();
  EXPECT_EQ(core_.Counters().unreliableDropped, 3u);
}

TEST_F(UdpCoreTest, TimeoutExactlyTwelveSecondsAfterTheLastPong) {
  EXPECT_FALSE(core_.IsTimedOut());
  clock_.Advance(12000);
  EXPECT_FALSE(core_.IsTimedOut());  // creation counts as a pong
  clock_.Advance(1);
  EXPECT_TRUE(core_.IsTimedOut());
  Receive(PongDatagram(clock_.NowMs() - 10));
  EXPECT_FALSE(core_.IsTimedOut());
  // Other traffic does not keep the link alive; only pongs do.
  for (uint32_t s = 1; s <= 13; ++s) {
    clock_.Advance(1000);
    Receive(NodeDatagram(s, false, {}));
  }
  EXPECT_TRUE(core_.IsTimedOut());
}

TEST_F(UdpCoreTest, AcknowledgementRemovesNodesAndMaskMakesTheGapDue) {
  core_.SetMaxRate(1000000);
  for (uint32_t i = 0; i < 4; ++i) {
    core_.QueueMessage(PatternMessage(i, 8000), true);
    core_.Update();
    clock_.Advance(20);
  }
  ASSERT_EQ(core_.GetWindowSize(), 4u);  // sequences 1..4, one per datagram
  Receive(AckDatagram(1, true, 0b11));   // 1 cumulatively, 3 and 4 by mask
  const size_t before = sink_.sent.size();
  core_.Update();  // 2 is due at once
  EXPECT_EQ(core_.Counters().nodesResent, 1u);
  ASSERT_GT(sink_.sent.size(), before);
  EXPECT_EQ(Decode(sink_.sent[before]).sequence, 2u);
  Receive(AckDatagram(4, false, 0));
  core_.Update();
  EXPECT_EQ(core_.GetWindowSize(), 0u);
  EXPECT_GT(core_.GetLossRatio(), 0.0f);
}

TEST_F(UdpCoreTest, FailedSendEndsTheUpdate) {
  core_.SetMaxRate(100000000);
  for (int i = 0; i < 10; ++i) core_.QueueMessage(PatternMessage(i, 8000), true);
  sink_.fail = true;
  core_.Update();
  EXPECT_EQ(sink_.sent.size(), 1u);
}

TEST_F(UdpCoreTest, OversizeUnreliableDoesNotSpin) {
  core_.QueueMessage(PatternMessage(1, 9000), false);
  core_.QueueMessage(PatternMessage(2, 100), false);
  core_.Update();  // must return; the head never fits and waits until stale
  EXPECT_EQ(core_.GetUnreliableQueueCount(), 2u);
  clock_.Advance(400);
  core_.Update();
  EXPECT_EQ(core_.GetUnreliableQueueCount(), 0u);
}

TEST_F(UdpCoreTest, SendBudgetAtTheLargestRateStaysInRange) {
  EXPECT_EQ(core_.GetPacingRate(), 2147483647u);
  core_.SetMaxRate(2147483646);
  EXPECT_EQ(core_.GetPacingRate(), 1932735281u);  // x 90 / 100 in 64 bits
  const uint32_t budget = core_.GetSendBudget(1.0f);
  EXPECT_GT(budget, 1000000000u);
  EXPECT_LE(budget, 2147483646u);
  core_.SetPeerRate(20000);
  EXPECT_EQ(core_.GetMaxRate(), 20000u);
  EXPECT_EQ(core_.GetPacingRate(), 18000u);
}

class LimitedCoreTest : public CoreTest {
 protected:
  LimitedCoreTest() : CoreTest(kUdpReliablePolicy, ReliableLimits{4000, 3000, 4096}) {}
};

TEST_F(LimitedCoreTest, OverlongReassemblyClosesTheConnection) {
  uint32_t reason = 0;
  for (uint32_t s = 1; s <= 5; ++s) Receive(NodeDatagram(s, true, One(s, 1000)));
  ASSERT_TRUE(core_.TakeCloseRequest(&reason));
  EXPECT_EQ(reason, kCloseReasonTooMuchData);
  EXPECT_EQ(core_.GetReassemblyBits(), 0u);
}

TEST_F(LimitedCoreTest, ReceivedQueueIsChargedItsReadersAndTheBuffersTheyKeep) {
  // Ten messages of one datagram: ten queued readers over one buffer, charged at least what they
  // hold. A cap of 3000 bytes takes two such datagrams.
  const std::vector<CMessageReader> ten(10, PatternMessage(1, 16));
  Receive(NodeDatagram(1, false, ten));
  EXPECT_EQ(core_.GetReceivedCount(), 10u);
  EXPECT_EQ(core_.GetReceivedBufferCount(), 1u);
  EXPECT_GE(core_.GetReceivedCost(),
            10 * sizeof(CMessageReader) + sizeof(MessageChunk) + sizeof(MessageBlock));
  EXPECT_EQ(PopAll().size(), 10u);
  EXPECT_EQ(core_.GetReceivedCost(), 0u);
  EXPECT_EQ(core_.GetReceivedBufferCount(), 0u);

  uint32_t reason = 0;
  Receive(NodeDatagram(2, false, ten));
  Receive(NodeDatagram(3, false, ten));
  EXPECT_FALSE(core_.TakeCloseRequest(&reason));
  Receive(NodeDatagram(4, false, ten));
  ASSERT_TRUE(core_.TakeCloseRequest(&reason));
  EXPECT_EQ(reason, kCloseReasonTooMuchData);
  EXPECT_LE(core_.GetReceivedCost(), 3000u);
  // Nothing more is read from a peer past the limits.
  const uint32_t count = core_.GetReceivedCount();
  Receive(NodeDatagram(5, false, One(5, 8)));
  EXPECT_EQ(core_.GetReceivedCount(), count);
  EXPECT_EQ(core_.GetLastSequenceReceived(), 4u);  // the node that went past the cap, not 5
}

class MeshCoreTest : public CoreTest {
 protected:
  MeshCoreTest() : CoreTest(kMeshReliablePolicy) {}
};

TEST_F(MeshCoreTest, PolicyDifferences) {
  // Ack kind 1 carries no reason and closes nothing; the ping flag follows it directly.
  CMessageWriter w;
  w.WriteBits(1, 1);
  w.WriteBits(1, 1);
  w.WriteBits(1, 1);  // ping
  w.WriteBits(1234, 32);
  Receive(EncodeDatagram(w));
  uint32_t reason = 0;
  EXPECT_FALSE(core_.TakeCloseRequest(&reason));

  core_.Update();  // the first acknowledgement is due at once (never sent)
  ASSERT_FALSE(sink_.sent.empty());
  DecodedDatagram first = LastSent();
  EXPECT_TRUE(first.hasAck);
  EXPECT_TRUE(first.hasPong);
  EXPECT_FALSE(first.hasReliable);  // no empty node forced by the ack timer

  // No pacing: a 20000-bit message goes out in pieces of the flat 8800-bit limit at once.
  core_.QueueMessage(PatternMessage(1, 20000), true);
  const size_t before = sink_.sent.size();
  core_.Update();
  EXPECT_EQ(sink_.sent.size() - before, 3u);
  EXPECT_EQ(core_.GetUnreliableDropRatio(), 0.0f);
  EXPECT_EQ(core_.GetSendRate(), 0u);  // no statistics histories
}

TEST_F(MeshCoreTest, OutOfOrderStoreAndAckMaskAcrossTheWrap) {
  for (uint32_t s = 1; s <= 8190; ++s) Receive(NodeDatagram(s, false, {}));
  // Expected is 8191: 0 .. 7 lie 1..8 ahead and are stored; 8 lies 9 ahead and is ignored.
  for (uint32_t s : {0u, 3u, 6u, 7u, 8u}) Receive(NodeDatagram(s, false, One(s, 16)));
  EXPECT_EQ(core_.GetOutOfOrderCount(), 4u);
  sink_.sent.clear();
  clock_.Advance(250);
  core_.Update();
  ASSERT_FALSE(sink_.sent.empty());
  DecodedDatagram ack = Decode(sink_.sent.front());
  EXPECT_EQ(ack.ackLast, 8190u);
  ASSERT_TRUE(ack.maskPresent);
  EXPECT_EQ(ack.mask, 0b11001001u);  // 0, 3, 6 and 7 are L + 2 + (0, 3, 6, 7)
  Receive(NodeDatagram(8191, false, One(8191, 16)));
  std::vector<CMessageReader> got = PopAll();
  ASSERT_EQ(got.size(), 2u);  // 8191 and the stored 0; the others wait for 1, 2, 4, 5
  EXPECT_TRUE(SameBits(got[0], PatternMessage(8191, 16)));
  EXPECT_TRUE(SameBits(got[1], PatternMessage(0, 16)));
  EXPECT_EQ(core_.GetLastSequenceReceived(), 0u);
}

TEST_F(MeshCoreTest, TimeoutSinceLastReceive) {
  clock_.Advance(50000);
  EXPECT_FALSE(core_.IsTimedOut());  // nothing sent or received yet
  core_.QueueMessage(PatternMessage(1, 10), true);
  core_.Update();
  clock_.Advance(12000);
  EXPECT_FALSE(core_.IsTimedOut());
  clock_.Advance(1);
  EXPECT_TRUE(core_.IsTimedOut());
  std::vector<uint8_t> garbage = {0x00, 0xFF};
  Receive(garbage);  // a bad checksum still counts
  EXPECT_FALSE(core_.IsTimedOut());
}

}  // namespace
}  // namespace qv
