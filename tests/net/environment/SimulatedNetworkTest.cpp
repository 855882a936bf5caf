/*
 * Drives a simulated datagram network through binding, timing, impairments, partitions, corruption
 * and queue accounting, with no real sockets. Datagrams built from an index go through SendTo into
 * the network, wait there until their due time, and come back through DrainInto as arrivals
 * stamped with the virtual clock. Tests advance that clock themselves, so an arrival time is exact
 * only if the clock moves in single milliseconds with a drain after each step. Results are checked
 * in two ways: by rebuilding a datagram from the index it carries, and against the link counters,
 * which have to balance. The seed fixes the random choices, so the statistical checks repeat
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"

namespace qv {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;
// Close to the 32-bit wrap, so every run crosses it.
constexpr uint32_t kStartMs = 0xffffffffu - 2000;
constexpr size_t kPayload = 32;

// Byte 0..3: index; the rest follows from the index, so a receiver can tell what was changed.
std::vector<uint8_t> MakeDatagram(uint32_t index) {
  std::vector<uint8_t> d(kPayload);
  std::memcpy(d.data(), &index, 4);
  // Every bit of the index shows in the pattern, so a flip anywhere makes a mismatch.
  const uint32_t fold = index ^ (index >> 8) ^ (index >> 16) ^ (index >> 24);
  // Multiplying by the odd 31 maps different low bytes of fold to different values modulo 256, so
  // one flipped index bit changes all 28 pattern bytes. Index 1 gives fold 1 and d[4] = 31 + 28 =
  // 59, while index 0 gives 28 there.
  for (size_t i = 4; i < kPayload; ++i) d[i] = static_cast<uint8_t>(fold * 31 + i * 7);
  return d;
}

// Reads the index back with the same native byte order MakeDatagram wrote. A datagram cut below
// four bytes yields 0, which cannot be told from a real index 0, so callers that look at truncated
// data compare sizes instead.
uint32_t IndexOf(const std::vector<uint8_t>& d) {
  uint32_t index = 0;
  if (d.size() >= 4) std::memcpy(&index, d.data(), 4);
  return index;
}

// Counts differing bits over the common prefix only. A difference in length adds nothing, so
// callers check the size separately.
int BitsDifferent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int bits = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) bits += __builtin_popcount(a[i] ^ b[i]);
  return bits;
}

// One received datagram. The time is the clock reading when it was drained, which may be later
// than its due time if the clock jumped in between.
struct Arrival {
  uint32_t atMs;
  std::vector<uint8_t> bytes;
};

// A network with two bound sockets, a and b, on a clock that starts just before the wrap.
struct TwoSockets {
  // Port 0 leaves the choice of port to the network, so the real endpoints have to be read back
  // with GetLocalAddress before anything can be sent.
  explicit TwoSockets(uint64_t seed = 7) : clock(kStartMs), net(clock, seed) {
    a = net.CreateSocket();
    b = net.CreateSocket();
    EXPECT_TRUE(a->OpenAndBind({kLoopback, 0}));
    EXPECT_TRUE(b->OpenAndBind({kLoopback, 0}));
    a->GetLocalAddress(&aAddress);
    b->GetLocalAddress(&bAddress);
  }

  // Takes everything that is due at the current time and never moves the clock, so datagrams due
  // later stay queued. Any result other than a datagram or nothing fails the ASSERT, which also
  // leaves the function and so keeps the loop from spinning on an error.
  void DrainInto(IDatagramSocket& socket, std::vector<Arrival>* out, size_t capacity = 2048) {
    std::vector<uint8_t> buffer(capacity);
    size_t size = 0;
    for (;;) {
      const DatagramReceive r = socket.ReceiveFrom(buffer.data(), buffer.size(), &size, nullptr);
      if (r == DatagramReceive::kNothing) return;
      ASSERT_EQ(r, DatagramReceive::kDatagram);
      out->push_back({clock.NowMs(), std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
    }
  }

  // Sends `count` datagrams a->b, `perMs` per millisecond, and receives until nothing waits.
  std::vector<Arrival> RunTraffic(uint32_t count, uint32_t perMs) {
    std::vector<Arrival> arrivals;
    sentAt.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
      // The test on i keeps the first batch at the start time. With 10000 datagrams at 10 per
      // millisecond the clock advances 999 times here, and each batch is drained one millisecond
      // after it was sent, before the next batch goes out.
      if (i && i % perMs == 0) {
        clock.Advance(1);
        DrainInto(*b, &arrivals);
      }
      sentAt[i] = clock.NowMs();
      const std::vector<uint8_t> d = MakeDatagram(i);
      // SendTo reports the full size even for a datagram the network then loses, so this holds
      // under every impairment used here.
      EXPECT_EQ(a->SendTo(d.data(), d.size(), bAddress), static_cast<int>(d.size()));
    }
    uint32_t due;
    // Steps by one millisecond instead of jumping to the due time, which keeps arrival stamps
    // exact. GetNextDueMs looks at the whole network but only b is drained, so nothing may be
    // waiting for another socket or the loop would not end.
    while (net.GetNextDueMs(&due)) {
      clock.Advance(1);
      DrainInto(*b, &arrivals);
    }
    return arrivals;
  }

  // Declaration order matters: the network is built on the clock, and the sockets come from the
  // network. Destruction runs in reverse, so sockets go first and the clock last.
  CVirtualClock clock;
  CSimulatedNetwork net;
  std::unique_ptr<IDatagramSocket> a, b;
  Ipv4Endpoint aAddress, bAddress;
  // Send time by datagram index, rewritten by each RunTraffic call.
  std::vector<uint32_t> sentAt;
};

class SimulatedNetworkTest : public ::testing::Test, public TwoSockets {};

// Every copy that enters the network must be in exactly one place. With 10000 sent and 500
// duplicated, the copies delivered, lost, too long, discarded and still queued must add up to
// 10500.
void ExpectBalanced(const NetLinkCounters& c) {
  EXPECT_EQ(c.sent + c.duplicated, c.delivered + c.lost + c.tooLong + c.discarded + c.queued);
}

TEST_F(SimulatedNetworkTest, BindFollowsTheRealSocketRules) {
  EXPECT_GE(aAddress.port, CSimulatedNetwork::kFirstEphemeralPort);
  EXPECT_NE(aAddress.port, bAddress.port);

  auto c = net.CreateSocket();
  EXPECT_FALSE(c->OpenAndBind(aAddress));
  EXPECT_FALSE(c->OpenAndBind({0, aAddress.port}));          // any-address overlaps every address
  // The same socket object binds here after two refusals, so a failed bind must leave it usable
  // for another try.
  EXPECT_TRUE(c->OpenAndBind({0x0a000005, aAddress.port}));  // another address, same port
  auto wildcard = net.CreateSocket();
  EXPECT_FALSE(wildcard->OpenAndBind({0, aAddress.port}));
  ASSERT_TRUE(wildcard->OpenAndBind({0, 4000}));

  // A wildcard socket receives for any address, and its datagrams come from the host address.
  ASSERT_EQ(a->SendTo("x", 1, {0x0a000009, 4000}), 1);
  std::vector<Arrival> got;
  DrainInto(*wildcard, &got);
  EXPECT_EQ(got.size(), 1u);
  ASSERT_EQ(wildcard->SendTo("y", 1, aAddress), 1);
  uint8_t buffer[4];
  size_t size;
  Ipv4Endpoint from;
  ASSERT_EQ(a->ReceiveFrom(buffer, sizeof(buffer), &size, &from), DatagramReceive::kDatagram);
  EXPECT_EQ(from, (Ipv4Endpoint{kLoopback, 4000}));

  // Closing frees the endpoint.
  a->Close();
  EXPECT_TRUE(net.CreateSocket()->OpenAndBind(aAddress));
}

TEST_F(SimulatedNetworkTest, DeliversInDueOrderAcrossTheClockWrap) {
  ImpairmentSettings slow;
  slow.delayMs = 3000;  // due after the wrap
  net.SetLinkImpairment(aAddress, bAddress, slow);
  ASSERT_EQ(a->SendTo("late", 4, bAddress), 4);
  ASSERT_EQ(b->SendTo("fast", 4, aAddress), 4);  // the other direction keeps the default

  uint32_t due = 0;
  ASSERT_TRUE(net.GetNextDueMs(&due));
  // After the wrap the slow datagram's due time is 999, numerically far below kStartMs. A plain
  // comparison of the two would report the slow one as next, so this pins down wrap-aware
  // ordering.
  EXPECT_EQ(due, kStartMs);  // the fast one
  std::vector<Arrival> got;
  DrainInto(*a, &got);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(net.GetNextDueMs(&due));
  EXPECT_EQ(due, kStartMs + 3000);  // wrapped

  // One millisecond short of the due time, with the clock now at 998 past the wrap. Nothing may be
  // readable yet, and got still holds just the datagram that a received.
  clock.Advance(2999);
  EXPECT_EQ(b->Wait(0), DatagramWait::kTimeout);
  DrainInto(*b, &got);
  EXPECT_EQ(got.size(), 1u);
  clock.Advance(1);
  EXPECT_EQ(b->Wait(0), DatagramWait::kReadable);
  DrainInto(*b, &got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::string(got[1].bytes.begin(), got[1].bytes.end()), "late");
}

TEST_F(SimulatedNetworkTest, SameSeedSameRunOtherSeedOtherRun) {
  ImpairmentSettings all;
  all.lossRate = 0.1;
  all.duplicateRate = 0.05;
  all.reorderRate = 0.1;
  all.delayMs = 10;
  all.jitterMs = 15;
  all.corruptRate = 0.02;
  all.truncateRate = 0.02;

  // Each run builds its own clock and network, so the seed is the only thing that differs between
  // calls.
  auto run = [&](uint64_t seed) {
    CVirtualClock clock(kStartMs);
    CSimulatedNetwork net(clock, seed);
    net.SetDefaultImpairment(all);
    auto a = net.CreateSocket();
    auto b = net.CreateSocket();
    a->OpenAndBind({kLoopback, 1000});
    b->OpenAndBind({kLoopback, 2000});
    std::vector<std::vector<uint8_t>> trace;
    // Twice the payload size, so no datagram is reported as too long, which would end the receive
    // loop below early.
    std::vector<uint8_t> buffer(64);
    for (uint32_t i = 0; i < 3000; ++i) {
      const std::vector<uint8_t> d = MakeDatagram(i);
      a->SendTo(d.data(), d.size(), {kLoopback, 2000});
      if (i % 3 == 0) clock.Advance(1);
      size_t size;
      while (b->ReceiveFrom(buffer.data(), buffer.size(), &size, nullptr) == DatagramReceive::kDatagram) {
        trace.emplace_back(buffer.begin(), buffer.begin() + size);
        // Adds the low byte of the arrival time to the trace, so two runs that deliver the same
        // bytes at different times compare as different.
        trace.back().push_back(static_cast<uint8_t>(clock.NowMs()));
      }
    }
    return trace;
  };
  const auto first = run(42);
  // Guards the comparisons that follow: two empty traces would be equal too. About 10% of 3000 are
  // lost and 5% doubled, so well over 2000 are expected.
  EXPECT_GT(first.size(), 2000u);
  EXPECT_EQ(first, run(42));
  EXPECT_NE(first, run(43));
}

struct ImpairmentCase {
  const char* name;
  ImpairmentSettings settings;
  // Checks the run; `sent` datagrams went out.
  std::function<void(const std::vector<Arrival>&, const std::vector<uint32_t>& sentAt,
                     const NetLinkCounters&)>
      check;
};

// Within five standard deviations of the expected share.
void ExpectShare(uint64_t hits, uint64_t trials, double p, const char* what) {
  const double share = static_cast<double>(hits) / static_cast<double>(trials);
  // For p = 0.1 and 10000 trials the standard deviation of the share is sqrt(0.09 / 10000) =
  // 0.003, so the tolerance is 0.015 and 850 to 1150 hits pass.
  const double tolerance = 5.0 * std::sqrt(p * (1 - p) / static_cast<double>(trials));
  EXPECT_NEAR(share, p, tolerance) << what;
}

TEST(SimulatedNetwork, EachImpairmentMatchesItsRateOver10000Datagrams) {
  // Static storage lets the captureless lambdas below pass kCount by reference to the gtest
  // macros.
  static constexpr uint32_t kCount = 10000;
  ImpairmentSettings loss, dup, reorder, delay, corrupt, truncate;
  loss.lossRate = 0.1;
  dup.duplicateRate = 0.05;
  reorder.reorderRate = 0.1;
  reorder.reorderExtraMaxMs = 5;
  delay.delayMs = 50;
  delay.jitterMs = 20;
  corrupt.corruptRate = 0.1;
  truncate.truncateRate = 0.1;

  const ImpairmentCase cases[] = {
      {"loss", loss,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>&, const NetLinkCounters& c) {
         ExpectShare(c.lost, kCount, 0.1, "lost");
         EXPECT_EQ(got.size(), kCount - c.lost);
       }},
      {"duplication", dup,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>&, const NetLinkCounters& c) {
         ExpectShare(c.duplicated, kCount, 0.05, "duplicated");
         EXPECT_EQ(got.size(), kCount + c.duplicated);
         std::vector<int> seen(kCount);
         for (const Arrival& a : got) ++seen[IndexOf(a.bytes)];
         // An index seen exactly twice stands for one duplication, so equality also shows that no
         // datagram was copied more than once.
         EXPECT_EQ(static_cast<uint64_t>(std::count(seen.begin(), seen.end(), 2)), c.duplicated);
       }},
      {"reordering", reorder,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>&, const NetLinkCounters& c) {
         ExpectShare(c.reordered, kCount, 0.1, "reordered");
         uint64_t late = 0;
         uint32_t highest = 0;
         // An arrival is late if a higher index came before it. Datagrams that are not held back
         // are due at once and keep their order, so late ones can only be held-back ones. The
         // reverse is not certain: the last datagram of a batch, held for one millisecond, is
         // drained before the next batch is sent and still arrives in order. That is why the lower
         // bound is 80%.
         for (const Arrival& a : got) {
           const uint32_t index = IndexOf(a.bytes);
           if (index < highest) ++late;
           highest = std::max(highest, index);
         }
         // A held-back datagram arrives after those sent in its next milliseconds.
         EXPECT_GT(late, c.reordered * 8 / 10);
         EXPECT_LE(late, c.reordered);
       }},
      {"delay and jitter", delay,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>& sentAt, const NetLinkCounters&) {
         ASSERT_EQ(got.size(), kCount);
         double sum = 0;
         for (const Arrival& a : got) {
           // Unsigned subtraction gives the right latency even if the clock wrapped between
           // sending and arrival.
           const uint32_t latency = a.atMs - sentAt[IndexOf(a.bytes)];
           EXPECT_GE(latency, 50u);
           EXPECT_LE(latency, 70u);
           sum += latency;
         }
         // Jitter spread evenly over 0 to 20 ms averages 10, on top of the fixed 50. Over 10000
         // datagrams the mean strays by about 0.06 ms, so 0.5 is generous.
         EXPECT_NEAR(sum / kCount, 60.0, 0.5);
       }},
      {"corruption", corrupt,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>&, const NetLinkCounters& c) {
         ExpectShare(c.corrupted, kCount, 0.1, "corrupted");
         ASSERT_EQ(got.size(), kCount);
         // A flip in the pattern leaves one differing bit. A flip in the index, say 4 becoming 5,
         // selects a template whose whole pattern differs. Both count as changed, so the total
         // must equal the counter.
         uint64_t changed = 0;
         for (const Arrival& a : got) {
           ASSERT_EQ(a.bytes.size(), kPayload);
           // One flipped bit; in the index bytes it points at another template.
           const int bits = BitsDifferent(a.bytes, MakeDatagram(IndexOf(a.bytes)));
           if (bits) ++changed;
         }
         EXPECT_EQ(changed, c.corrupted);
       }},
      {"truncation", truncate,
       [](const std::vector<Arrival>& got, const std::vector<uint32_t>&, const NetLinkCounters& c) {
         ExpectShare(c.truncated, kCount, 0.1, "truncated");
         ASSERT_EQ(got.size(), kCount);
         uint64_t shorter = 0;
         for (const Arrival& a : got) {
           EXPECT_LE(a.bytes.size(), kPayload);
           shorter += a.bytes.size() < kPayload;
         }
         EXPECT_EQ(shorter, c.truncated);
       }},
  };

  for (const ImpairmentCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh network for each case, with a fixed seed, so counters and random state do not carry
    // over from the case before.
    TwoSockets t(1234);
    t.net.SetLinkImpairment(t.aAddress, t.bAddress, test.settings);
    const std::vector<Arrival> got = t.RunTraffic(kCount, 10);
    const NetLinkCounters c = t.net.GetLinkCounters(t.aAddress, t.bAddress);
    EXPECT_EQ(c.sent, kCount);
    EXPECT_EQ(c.queued, 0u);
    ExpectBalanced(c);
    // A failed ASSERT inside a check leaves only that lambda, and the remaining cases still run.
    test.check(got, t.sentAt, c);
  }
}

TEST_F(SimulatedNetworkTest, PartitionDropsBothWaysUntilLifted) {
  std::vector<Arrival> atA, atB;
  // Without delay a datagram is due in the millisecond it was sent, so each exchange completes
  // without moving the clock.
  auto exchange = [&] {
    a->SendTo("ab", 2, bAddress);
    b->SendTo("ba", 2, aAddress);
    DrainInto(*a, &atA);
    DrainInto(*b, &atB);
  };
  exchange();
  EXPECT_EQ(atA.size() + atB.size(), 2u);

  net.SetPartition(aAddress, bAddress, true);
  for (int i = 0; i < 10; ++i) exchange();
  EXPECT_EQ(atA.size() + atB.size(), 2u);
  EXPECT_EQ(net.GetLinkCounters(aAddress, bAddress).lost, 10u);
  EXPECT_EQ(net.GetLinkCounters(bAddress, aAddress).lost, 10u);

  // A third party is not cut off.
  auto c = net.CreateSocket();
  ASSERT_TRUE(c->OpenAndBind({kLoopback, 0}));
  c->SendTo("cb", 2, bAddress);
  DrainInto(*b, &atB);
  // One datagram from the first exchange plus the one from c; the ten sent by a during the
  // partition are gone for good, not held until it lifts.
  EXPECT_EQ(atB.size(), 2u);

  net.SetPartition(bAddress, aAddress, false);  // either order lifts it
  exchange();
  EXPECT_EQ(atA.size(), 2u);
  EXPECT_EQ(atB.size(), 3u);
  ExpectBalanced(net.GetTotalCounters());
}

// A deliberately weak checksum: byte 0 is the XOR of the low nibbles of the other bytes, so a
// flipped high-nibble bit goes unnoticed.
uint8_t WeakChecksum(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  // Starts at 1 because byte 0 holds the sum itself. For data bytes 0x12 and 0x34 the sum is 2 ^ 4
  // = 6, and it stays 6 if 0x12 turns into 0x02.
  for (size_t i = 1; i < size; ++i) sum ^= data[i] & 0x0f;
  return sum;
}

// True means the damage would be noticed. An empty datagram counts as noticed, which also avoids
// reading byte 0 of nothing.
bool WeakChecksumCatches(const uint8_t* data, size_t size) {
  return size == 0 || data[0] != WeakChecksum(data, size);
}

TEST_F(SimulatedNetworkTest, CorruptionFilterMakesOnlyCorruptionsTheChecksumCatches) {
  ImpairmentSettings corrupt;
  corrupt.corruptRate = 1.0;
  net.SetDefaultImpairment(corrupt);

  // Only flips in the high nibbles of bytes 1 to 31 go unnoticed, 124 of the 256 bits. With evenly
  // spread flips that is about 969 of 2000.
  auto countUncaught = [&] {
    int uncaught = 0;
    for (uint32_t i = 0; i < 2000; ++i) {
      std::vector<uint8_t> d = MakeDatagram(i);
      d[0] = WeakChecksum(d.data(), d.size());
      a->SendTo(d.data(), d.size(), bAddress);
    }
    std::vector<Arrival> got;
    DrainInto(*b, &got);
    EXPECT_EQ(got.size(), 2000u);
    for (const Arrival& arrival : got)
      uncaught += !WeakChecksumCatches(arrival.bytes.data(), arrival.bytes.size());
    return uncaught;
  };
  // Without the filter, roughly the high-nibble flips slip through.
  EXPECT_GT(countUncaught(), 500);
  net.SetCorruptionFilter(WeakChecksumCatches);
  // The lambda still expects all 2000 to arrive, so the filter must steer corruption towards
  // catchable flips instead of dropping datagrams.
  EXPECT_EQ(countUncaught(), 0);

  // A filter that never catches anything: the corrupted copy is dropped instead.
  net.SetCorruptionFilter([](const uint8_t*, size_t) { return false; });
  const uint64_t lostBefore = net.GetTotalCounters().lost;
  a->SendTo("abc", 3, bAddress);
  std::vector<Arrival> got;
  DrainInto(*b, &got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(net.GetTotalCounters().lost, lostBefore + 1);
}

TEST_F(SimulatedNetworkTest, MemoryStaysBoundedAndEverythingIsAccounted) {
  ImpairmentSettings settings;
  settings.delayMs = 100;
  settings.jitterMs = 50;
  settings.duplicateRate = 0.1;
  settings.lossRate = 0.05;
  net.SetDefaultImpairment(settings);
  RunTraffic(20000, 10);  // 2 s of traffic, each copy in flight at most 150 ms
  const NetLinkCounters total = net.GetTotalCounters();
  EXPECT_EQ(total.queued, 0u);
  EXPECT_EQ(total.bytesInFlight, 0u);
  // 151 ms of sending at 10 per ms, plus duplicates.
  EXPECT_LE(total.maxQueued, 151u * 10 * 13 / 10);
  // No impairment set here lengthens a datagram, so the byte peak cannot exceed the copy peak
  // times the payload size.
  EXPECT_EQ(total.maxBytesInFlight <= total.maxQueued * kPayload, true);
  ExpectBalanced(total);

  // A receiver that never reads holds everything until it closes; then it is discarded.
  for (int i = 0; i < 100; ++i) a->SendTo("x", 1, bAddress);
  // Loss still applies to these 100 sends, so the exact number waiting is not fixed.
  EXPECT_GT(net.GetTotalCounters().queued, 0u);
  b->Close();
  const NetLinkCounters afterClose = net.GetTotalCounters();
  EXPECT_EQ(afterClose.queued, 0u);
  EXPECT_GT(afterClose.discarded, 0u);
  ExpectBalanced(afterClose);
}

TEST_F(SimulatedNetworkTest, ReceiveEdgeCases) {
  // Longer than the reader's buffer: reported and dropped, like the real socket.
  const std::vector<uint8_t> d = MakeDatagram(1);
  a->SendTo(d.data(), d.size(), bAddress);
  a->SendTo("ok", 2, bAddress);
  uint8_t buffer[8];
  // A nonzero start value, so the 0 expected below proves that ReceiveFrom wrote to it.
  size_t size = 5;
  EXPECT_EQ(b->ReceiveFrom(buffer, sizeof(buffer), &size, nullptr), DatagramReceive::kTruncated);
  EXPECT_EQ(size, 0u);
  // The overlong datagram was consumed by the failed read, so the next call moves on to the one
  // behind it.
  EXPECT_EQ(b->ReceiveFrom(buffer, sizeof(buffer), &size, nullptr), DatagramReceive::kDatagram);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(net.GetLinkCounters(aAddress, bAddress).tooLong, 1u);

  // Nobody bound at the destination: lost. Port 0 and oversize: refused.
  EXPECT_EQ(a->SendTo("x", 1, {kLoopback, 9}), 1);
  EXPECT_EQ(net.GetLinkCounters(aAddress, {kLoopback, 9}).lost, 1u);
  EXPECT_EQ(a->SendTo("x", 1, {kLoopback, 0}), -1);
  std::vector<uint8_t> tooBig(kMaxDatagramSize + 1);
  EXPECT_EQ(a->SendTo(tooBig.data(), tooBig.size(), bAddress), -1);

  // Wait without threads: readable, woken (once), timeout; closed sockets fail.
  EXPECT_EQ(b->Wait(0), DatagramWait::kTimeout);
  b->Wake();
  EXPECT_EQ(b->Wait(1000), DatagramWait::kWoken);
  a->SendTo("x", 1, bAddress);
  // The earlier wake was used up by the previous Wait, so this one reports the datagram and not a
  // second wake.
  EXPECT_EQ(b->Wait(1000), DatagramWait::kReadable);
  b->Close();
  EXPECT_EQ(b->Wait(1000), DatagramWait::kError);
  EXPECT_EQ(b->ReceiveFrom(buffer, sizeof(buffer), &size, nullptr), DatagramReceive::kError);
  EXPECT_EQ(b->SendTo("x", 1, aAddress), -1);
}

}  // namespace
}  // namespace qv
