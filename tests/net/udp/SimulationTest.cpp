// The main proof of the connection: two endpoints over a lossy, duplicating, reordering,
// delaying and corrupting network, across the 13-bit sequence wrap and the 32-bit clock wrap.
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
using testing_net::SplitMix;
using testing_net::UdpPair;

constexpr uint32_t kMessages = 100000;  // both directions together
constexpr uint32_t kUnreliableTag = 0xA5;

struct Direction {
  CUDPConnection* sender = nullptr;
  CUDPConnection* receiver = nullptr;
  uint64_t salt = 0;
  std::vector<uint32_t> reliableSizes;  // in queueing order
  std::vector<uint32_t> unreliableSizes;
  size_t nextExpected = 0;
  std::vector<uint8_t> unreliableSeen;  // deliveries per message
  uint64_t unreliableDelivered = 0;
  uint64_t unreliableRepeats = 0;
};

uint64_t ReliableSeed(const Direction& d, size_t index) { return d.salt ^ (uint64_t{index} << 20); }

CMessageReader UnreliableMessage(const Direction& d, uint32_t id, uint32_t bits) {
  CMessageWriter w;
  w.WriteBits(kUnreliableTag, 8);
  w.WriteBits(id, 32);
  w.WriteMessage(PatternMessage(d.salt ^ 0xFFFF0000ull ^ id, bits - 40));
  return CMessageReader(w);
}

uint32_t ReliableSize(uint64_t& rng) {
  const uint32_t kind = static_cast<uint32_t>(SplitMix(rng) % 100);
  const uint32_t r = static_cast<uint32_t>(SplitMix(rng));
  if (kind < 70) return 1 + r % 200;
  if (kind < 96) return 200 + r % 3800;
  return 4000 + r % 46001;  // up to 50000
}

void Check(Direction& d) {
  CMessageReader m;
  while (d.receiver->PopReceived(&m)) {
    if (d.nextExpected < d.reliableSizes.size() &&
        SameBits(m, PatternMessage(ReliableSeed(d, d.nextExpected), d.reliableSizes[d.nextExpected]))) {
      ++d.nextExpected;
      continue;
    }
    // Not the next reliable message: it has to be a whole unreliable one. The format cannot tell a
    // datagram the network duplicated from a new one, so a copy may deliver its unreliable
    // messages again (counted against the network's duplicates below); nothing else may.
    ASSERT_GE(m.GetLength(), 40u) << "reliable message " << d.nextExpected << " out of order or damaged";
    m.Seek(0);
    ASSERT_EQ(m.ReadBits(8), kUnreliableTag);
    const uint32_t id = m.ReadBits(32);
    ASSERT_LT(id, d.unreliableSizes.size());
    ASSERT_LT(d.unreliableSeen[id], 2) << "unreliable " << id << " delivered three times";
    ASSERT_TRUE(SameBits(m, UnreliableMessage(d, id, d.unreliableSizes[id])));
    if (d.unreliableSeen[id]++ == 0) {
      ++d.unreliableDelivered;
    } else {
      ++d.unreliableRepeats;
    }
  }
}

void CheckBounded(const CReliableCore& core, const char* side) {
  ASSERT_LE(core.GetWindowSize(), 300u) << side;
  ASSERT_LE(core.GetOutOfOrderCount(), kOutOfOrderSlots) << side;
  ASSERT_LE(core.GetReliableQueueCount(), 8u) << side;
  ASSERT_LE(core.GetUnreliableQueueCount(), 64u) << side;
  ASSERT_LE(core.GetReassemblyBits(), 50000u) << side;
  ASSERT_EQ(core.GetReceivedCount(), 0u) << side;
}

TEST(UdpSimulation, EveryReliableMessageArrivesOnceInOrderAndWhole) {
  const uint32_t start = 0xFFFFFFFFu - 20000 + 1;  // 2^32 - 20000
  UdpPair pair(start, 0x5EED);
  ImpairmentSettings impairment;
  impairment.lossRate = 0.10;
  impairment.duplicateRate = 0.05;
  impairment.reorderRate = 0.05;
  impairment.reorderExtraMaxMs = 40;
  impairment.delayMs = 15;
  impairment.jitterMs = 10;
  impairment.corruptRate = 0.01;
  pair.network.SetDefaultImpairment(impairment);
  // Only corruptions the checksum catches; the 1 in 256 it cannot see would be a protocol
  // limit, not a fault of the connection.
  pair.network.SetCorruptionFilter(
      [](const uint8_t* data, size_t size) { return !HasValidChecksum(data, size); });
  pair.a->SetPeerRate(4000000);
  pair.b->SetPeerRate(4000000);

  Direction ab;
  ab.sender = pair.a.get();
  ab.receiver = pair.b.get();
  ab.salt = 0xAB00000000000000ull;
  Direction ba;
  ba.sender = pair.b.get();
  ba.receiver = pair.a.get();
  ba.salt = 0xBA00000000000000ull;
  uint64_t rng = 12345;
  uint32_t queued = 0;
  size_t chunksAfterWarmup = 0;
  uint32_t steps = 0;
  for (; queued < kMessages || ab.nextExpected < ab.reliableSizes.size() ||
         ba.nextExpected < ba.reliableSizes.size();
       ++steps) {
    ASSERT_LT(steps, 2000000u) << "no progress";
    for (Direction* d : {&ab, &ba}) {
      while (queued < kMessages && d->sender->Core().GetReliableQueueCount() < 8) {
        const uint32_t bits = ReliableSize(rng);
        d->sender->QueueMessage(PatternMessage(ReliableSeed(*d, d->reliableSizes.size()), bits), true);
        d->reliableSizes.push_back(bits);
        ++queued;
      }
      if (queued < kMessages && SplitMix(rng) % 4 == 0 && d->sender->Core().GetUnreliableQueueCount() < 64) {
        const uint32_t bits = 40 + static_cast<uint32_t>(SplitMix(rng) % 1500);
        const uint32_t id = static_cast<uint32_t>(d->unreliableSizes.size());
        d->sender->QueueMessage(UnreliableMessage(*d, id, bits), false);
        d->unreliableSizes.push_back(bits);
        d->unreliableSeen.push_back(0);
        ++queued;
      }
    }
    pair.Step(5);
    Check(ab);
    Check(ba);
    if (HasFatalFailure()) return;
    CheckBounded(pair.a->Core(), "a");
    CheckBounded(pair.b->Core(), "b");
    if (HasFatalFailure()) return;
    if (steps == 2000) chunksAfterWarmup = MessageChunk::ChunksCreated();
    bool closing = false;
    uint32_t reason = 0;
    pair.a->GetCloseState(&closing, &reason);
    ASSERT_FALSE(closing);
    ASSERT_FALSE(pair.a->IsTimedOut());
    ASSERT_FALSE(pair.b->IsTimedOut());
  }
  EXPECT_EQ(ab.nextExpected, ab.reliableSizes.size());
  EXPECT_EQ(ba.nextExpected, ba.reliableSizes.size());
  EXPECT_GT(ab.unreliableDelivered, ab.unreliableSizes.size() / 2);
  // Crossed the 13-bit sequence wrap and the 32-bit clock wrap.
  EXPECT_GT(pair.a->Core().Counters().nodesSent, 8192u);
  EXPECT_GT(pair.b->Core().Counters().nodesSent, 8192u);
  EXPECT_LT(pair.clock.NowMs(), start);
  // Buffers are recycled: the count of chunks ever made levels off after warm-up.
  EXPECT_LT(MessageChunk::ChunksCreated() - chunksAfterWarmup, 2000u);
  const NetLinkCounters total = pair.network.GetTotalCounters();
  EXPECT_GT(total.corrupted, 100u);
  EXPECT_GT(total.duplicated, 1000u);
  EXPECT_LE(ab.unreliableRepeats + ba.unreliableRepeats, total.duplicated);
  EXPECT_LT(total.maxBytesInFlight, 4u * 1024 * 1024);
  std::printf(
      "steps %u, virtual ms %u, datagrams %llu, nodes a %llu b %llu, resent a %llu, bad checksums %llu\n",
      steps, pair.clock.NowMs() - start, static_cast<unsigned long long>(total.sent),
      static_cast<unsigned long long>(pair.a->Core().Counters().nodesSent),
      static_cast<unsigned long long>(pair.b->Core().Counters().nodesSent),
      static_cast<unsigned long long>(pair.a->Core().Counters().nodesResent),
      static_cast<unsigned long long>(pair.a->Core().Counters().badChecksums +
                                      pair.b->Core().Counters().badChecksums));
}

}  // namespace
}  // namespace qv
