/*
 * Checks the UDP connection at the level of exact bytes, charged bits and milliseconds, on a
 * virtual clock that moves only when a test moves it. Most tests build a UdpPair, queue messages
 * or hand a datagram straight to one end, step the pair, then read back the tapped datagrams, the
 * counters or the close state. Rates set on an end size its bucket, whose burst B bounds what may
 * leave at once, so the expected figures follow from the rate given. Steps must precede the
 * checks, because queued messages go out during Update and arrive in a later step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/udp/UdpConnection.h"
#include "tests/net/reliable/TestDatagrams.h"
#include "tests/net/udp/UdpPair.h"

namespace qv {
namespace {

using testing_net::Decode;
using testing_net::DecodedDatagram;
using testing_net::NodeDatagram;
using testing_net::PatternMessage;
using testing_net::ReaderOver;
using testing_net::SameBits;
using testing_net::UdpPair;

// Pins the encoding byte for byte; reason 255 is the case that also needs a nonzero third byte.
TEST(UdpConnection, DisconnectNoticeBytes) {
  EXPECT_EQ(EncodeDisconnectNotice(3), (std::vector<uint8_t>{0xB9, 0x0F, 0x00}));
  EXPECT_EQ(EncodeDisconnectNotice(4), (std::vector<uint8_t>{0x28, 0x13, 0x00}));
  EXPECT_EQ(EncodeDisconnectNotice(255), (std::vector<uint8_t>{0x36, 0xFF, 0x03}));
}

TEST(UdpConnection, InitialStateAndQueries) {
  UdpPair pair(1000, 1);
  // Starts as true so that the false below proves the call wrote it.
  bool closing = true;
  uint32_t reason = 0;
  pair.a->GetCloseState(&closing, &reason);
  EXPECT_FALSE(closing);
  // The reason already has a value before any close, so it means something only once closing is
  // true.
  EXPECT_EQ(reason, kCloseReasonRefused);
  uint8_t address[4] = {};
  uint16_t port = 0;
  EXPECT_TRUE(pair.a->GetAddress(address, &port));
  // The address comes out lowest byte first: 0x7f000001 gives 1 in front and 127 at the end. The
  // port is that of the peer, not the local one.
  EXPECT_EQ(address[0], 1);
  EXPECT_EQ(address[3], 127);
  EXPECT_EQ(port, 4001);
  EXPECT_EQ(pair.a->GetMaxRate(), kUnlimitedRate);
  EXPECT_EQ(pair.a->GetReserved(), 0u);
  pair.a->Close(kCloseReasonTimedOut);
  pair.a->GetCloseState(&closing, &reason);
  EXPECT_TRUE(closing);
  EXPECT_EQ(reason, kCloseReasonTimedOut);
}

TEST(UdpConnection, NoticeFromPeerMarksClosing) {
  UdpPair pair(1000, 2);
  std::vector<uint8_t> notice;
  ASSERT_TRUE(pair.a->BuildDisconnectNotice(kCloseReasonDriverClosing, &notice));
  EXPECT_EQ(notice, EncodeDisconnectNotice(kCloseReasonDriverClosing));
  // Handed directly to the peer, past both sockets, so only the parsing of the notice is under
  // test.
  pair.b->HandleDatagram(ReaderOver(notice));
  bool closing = false;
  uint32_t reason = 0;
  pair.b->GetCloseState(&closing, &reason);
  EXPECT_TRUE(closing);
  EXPECT_EQ(reason, kCloseReasonDriverClosing);
}

TEST(UdpConnection, BucketRefusesTheNoticeWhenFull) {
  UdpPair pair(1000, 3);
  pair.a->SetPeerRate(1000);  // pacing 900 bits/s: B = 180
  std::vector<uint8_t> notice;
  EXPECT_TRUE(pair.a->BuildDisconnectNotice(3, &notice));  // 248 bits fit in 2B = 360
  // The clock has not moved, so nothing has drained: a second 248 would make 496, over the 360
  // allowed.
  EXPECT_FALSE(pair.a->BuildDisconnectNotice(3, &notice));
}

TEST(UdpConnection, AckOnlyDatagramIsNineteenBits) {
  UdpPair pair(0xFFFFFF00u, 4);
  pair.clock.Advance(250);
  // Spends the ack timer now, so that the datagram examined below carries nothing but the ack.
  pair.a->Update();  // ack timer: ack, ping, forced empty node
  // The peer's node 1 arrives; an oversize unreliable message makes the ack due but never fits.
  pair.clock.Advance(10);
  pair.a->HandleDatagram(ReaderOver(NodeDatagram(1, false, {PatternMessage(1, 20)})));
  // At 9000 bits it exceeds the 8800 charged bits a datagram may have, so it stays queued and adds
  // nothing to the output.
  pair.a->QueueMessage(PatternMessage(2, 9000), false);
  const size_t before = pair.socketA->sent.size();
  const uint64_t chargedBefore = pair.a->Core().Counters().chargedBitsSent;
  pair.a->Update();
  ASSERT_EQ(pair.socketA->sent.size(), before + 1);
  const std::vector<uint8_t>& bytes = pair.socketA->sent.back();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x91, 0x05, 0x00, 0x00}));  // {1, 0, L = 1, 0; 0; 0; 0}
  // 19 bits round up to 3 bytes, plus the leading checksum byte: 32 bits, and 224 more for the 28
  // bytes of IP and UDP headers.
  EXPECT_EQ(pair.a->Core().Counters().chargedBitsSent - chargedBefore, 256u);
}

TEST(UdpConnection, LargeReliableMessageIsSplitWithinTheLimit) {
  UdpPair pair(1000, 5);
  pair.a->SetMaxRate(222223);  // pacing 200000 bits/s: B = 40000
  // B is twice the message, so it is the datagram limit that forces the split, not the bucket.
  ASSERT_EQ(pair.a->Core().Bucket().GetBurstSize(), 40000u);
  const CMessageReader message = PatternMessage(42, 20000);
  pair.a->QueueMessage(message, true);
  pair.a->QueueMessage(PatternMessage(43, 100), true);
  CMessageReader got;
  std::vector<CMessageReader> received;
  for (int i = 0; i < 200; ++i) {
    pair.Step(5);
    while (pair.b->PopReceived(&got)) received.push_back(got);
  }
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(SameBits(received[0], message));
  EXPECT_TRUE(SameBits(received[1], PatternMessage(43, 100)));
  int pieces = 0;
  for (const auto& bytes : pair.socketA->sent) {
    const DecodedDatagram d = Decode(bytes);
    EXPECT_LE(ChargedDatagramBits((bytes.size() - 1) * 8), 8800u);
    // The 100-bit message falls below the threshold. A resent piece would be counted again, so
    // exactly three also means that none was resent.
    if (d.hasReliable && !d.reliableSizes.empty() && d.reliableSizes[0] > 1000) ++pieces;
  }
  EXPECT_EQ(pieces, 3);
}

TEST(UdpConnection, OutputStaysWithinRateTimesTimePlusTwoBursts) {
  UdpPair pair(0xFFFFF000u, 6);
  pair.a->SetMaxRate(1000000);  // pacing 900000
  const uint32_t rate = pair.a->Core().GetPacingRate();
  const uint32_t burst = pair.a->Core().Bucket().GetBurstSize();
  const uint32_t start = pair.clock.NowMs();
  for (int step = 0; step < 3000; ++step) {
    // Both queues are topped up before every step, so the sender never runs out of data and the
    // bucket alone limits it.
    while (pair.a->Core().GetReliableQueueCount() < 20)
      pair.a->QueueMessage(PatternMessage(step, 6000), true);
    while (pair.a->Core().GetUnreliableQueueCount() < 5)
      pair.a->QueueMessage(PatternMessage(step, 500), false);
    pair.Step(1);
    CMessageReader m;
    while (pair.b->PopReceived(&m)) {
    }
    const uint64_t elapsed = pair.clock.NowMs() - start;
    // Checked after every step, so a short excess cannot hide in the average. After 3000 ms the
    // bound is 2700000 + 360000 bits.
    ASSERT_LE(pair.a->Core().Counters().chargedBitsSent, uint64_t{rate} * elapsed / 1000 + 2ull * burst)
        << step;
  }
  // And it does use the rate.
  EXPECT_GT(pair.a->Core().Counters().chargedBitsSent, uint64_t{rate} * 3 / 2);
  EXPECT_GT(pair.a->GetSendRate(), rate / 2);
  EXPECT_GT(pair.b->GetReceiveRate(), rate / 2);
}

TEST(UdpConnection, PingsKeepASilentLinkAliveUntilThePeerGoesQuiet) {
  // Starts 16384 ms before the 32-bit clock wraps, so the minute of silence crosses the wrap.
  UdpPair pair(0xFFFFC000u, 7);
  ImpairmentSettings slow;
  slow.delayMs = 30;
  pair.network.SetDefaultImpairment(slow);
  for (int i = 0; i < 60000 / 10; ++i) {
    pair.Step(10);
    ASSERT_FALSE(pair.a->IsTimedOut());
    ASSERT_FALSE(pair.b->IsTimedOut());
  }
  EXPECT_NEAR(pair.a->GetRoundTripTime(), 60.0f, 20.0f);
  pair.network.SetPartition(UdpPair::kEndA, UdpPair::kEndB, true);
  uint32_t lastPong = pair.a->Core().GetLastPongTime();
  while (!pair.a->IsTimedOut()) {
    // Read again before each step, since a pong already under way can still arrive after the cut.
    // On exit it holds the value from before the step that timed out.
    lastPong = pair.a->Core().GetLastPongTime();
    pair.Step(1);
    ASSERT_LT(pair.clock.NowMs() - lastPong, 13000u);
  }
  // The limit is strict: 12000 ms without a pong is still alive, and 1 ms steps catch the very
  // next one.
  EXPECT_EQ(pair.clock.NowMs() - lastPong, 12001u);
  EXPECT_GT(pair.a->GetTimeSinceReceive(), 11000u);  // copies on their way still arrived
}

}  // namespace
}  // namespace qv
