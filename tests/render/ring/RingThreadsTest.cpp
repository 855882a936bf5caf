// The ring with a real render thread: two producers under stress, ownership hand-over, Sync,
// single-thread mode and the stop command.

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

// Runs the ring's consumer loop on its own thread until the stop command.
class RenderThread {
 public:
  explicit RenderThread(CRenderCommandQueue& ring) : ring_(ring) {
    ring_.SetSingleThreadMode(false);
    thread_ = std::thread([this] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring_.ExecuteOne()) {
      }
      stopped_ = true;
    });
  }
  ~RenderThread() { StopAndJoin(); }
  void StopAndJoin() {
    if (!thread_.joinable()) return;
    ring_.ClaimProducer();
    ring_.PostStop();
    thread_.join();
  }
  bool Stopped() const { return stopped_; }

 private:
  CRenderCommandQueue& ring_;
  std::thread thread_;
  bool stopped_ = false;
};

// Word at a time: a million payloads go through here on both sides, under ThreadSanitizer too.
uint64_t Checksum(std::span<const uint8_t> bytes) {
  constexpr uint64_t kPrime = 1099511628211u;
  uint64_t sum = 14695981039346656037u ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    sum = (sum ^ word) * kPrime;
  }
  for (; i < bytes.size(); ++i) sum = (sum ^ bytes[i]) * kPrime;
  return sum;
}

// The sequence number as decimal text, without allocating.
struct SequenceText {
  explicit SequenceText(uint32_t sequence) { *std::to_chars(text, text + sizeof(text) - 1, sequence).ptr = '\0'; }
  char text[16] = {};
};

// Consumer-side state: touched only by the render thread until it is joined.
struct StressLog {
  uint32_t next[2] = {0, 0};
  int errors = 0;
  int executed = 0;
  void Check(int producer, uint32_t sequence, uint64_t checksum, std::span<const uint8_t> payload,
             const char* text) {
    ++executed;
    if (sequence != next[producer]++) ++errors;
    if (Checksum(payload) != checksum) ++errors;
    if (std::strcmp(text, SequenceText(sequence).text) != 0) ++errors;
  }
};

struct Producer {
  Producer(int producerId, uint64_t seed) : id(producerId), state(seed) {}

  int id;
  uint64_t state;  // xorshift: cheap enough for a million payloads
  uint32_t sequence = 0;
  uint8_t payload[1024] = {};

  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Mostly small payloads, now and then one near the largest piece of a 4 KB ring, so that
  // records and pieces land at every offset and pieces wrap on their own.
  uint32_t NextSize() {
    const uint64_t r = Next();
    return static_cast<uint32_t>(r % 16 == 0 ? (r >> 8) % 1000 : (r >> 8) % 64);
  }

  void Post(CRenderCommandQueue& ring, StressLog& log) {
    const uint32_t size = NextSize();
    for (uint32_t i = 0; i < size; i += 8) {
      const uint64_t word = Next();
      std::memcpy(payload + i, &word, 8);
    }
    const std::span<const uint8_t> bytes(payload, size);
    ASSERT_TRUE(ring.PostCall(&log, &StressLog::Check, id, sequence, Checksum(bytes),
                              RingArray<uint8_t>{payload, size}, RingText{SequenceText(sequence).text}));
    ASSERT_TRUE(ring.Kick());
    ++sequence;
  }
  // 1 to 64 posts, fewer at the end.
  void PostBurst(CRenderCommandQueue& ring, StressLog& log, uint32_t total) {
    for (uint64_t n = 1 + Next() % 64; n != 0 && sequence < total; --n) {
      ASSERT_NO_FATAL_FAILURE(Post(ring, log));
    }
  }
};

// A million commands from two producers through a 4 KB ring: the main thread owns the ring and
// lets the other producer in at each Sync without ownership, as the engine's frame start does for
// loader threads; bursts of up to 64 commands fill the ring, so both producers also wait for room.
TEST(RingThreadsTest, TwoProducersKeepOrderAndPayloadsThroughManyWraps) {
  CRenderCommandQueue ring(4096);
  StressLog log;
  constexpr uint32_t kMainPosts = 500000;
  constexpr uint32_t kSidePosts = 500000;
  RenderThread render(ring);
  ring.ClaimProducer();

  std::thread side([&] {
    Producer producer(1, 0x9E3779B97F4A7C15u);
    while (producer.sequence < kSidePosts) {
      ring.ClaimProducer();
      producer.PostBurst(ring, log, kSidePosts);
      ring.ReleaseProducer();
    }
  });
  Producer main(0, 0xD1B54A32D192ED03u);
  while (main.sequence < kMainPosts) {
    main.PostBurst(ring, log, kMainPosts);
    ring.Sync(false);  // lets the side producer in
  }
  ring.ReleaseProducer();
  side.join();
  ring.ClaimProducer();
  ring.Sync(true);
  render.StopAndJoin();

  EXPECT_EQ(log.errors, 0);
  EXPECT_EQ(log.executed, static_cast<int>(kMainPosts + kSidePosts));
  EXPECT_EQ(log.next[0], kMainPosts);
  EXPECT_EQ(log.next[1], kSidePosts);
}

TEST(RingThreadsTest, SyncWithoutOwnershipLetsAWaitingClaimantPostFirst) {
  CRenderCommandQueue ring(1024);
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
  };
  using NoteFn = decltype(note);
  static NoteFn* s_note = nullptr;
  s_note = &note;
  auto post = [&](const char* what) {
    ASSERT_TRUE(ring.PostCall(
        +[](const char* text) { (*s_note)(text); }, RingText{what}));
    ASSERT_TRUE(ring.Kick());
  };

  RenderThread render(ring);
  ring.ClaimProducer();
  post("main");
  std::thread side([&] {
    ring.ClaimProducer();
    post("side");
    ring.ReleaseProducer();
  });
  while (ring.GetWaiterCount() != 1) std::this_thread::yield();
  ring.Sync(false);
  EXPECT_TRUE(ring.IsProducer());
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"main", "side"}));
  }
  side.join();
  render.StopAndJoin();
}

TEST(RingThreadsTest, ClaimingAgainLeavesTheWaiterCountAlone) {
  CRenderCommandQueue ring(256);
  ring.ClaimProducer();
  ring.ClaimProducer();
  EXPECT_EQ(ring.GetWaiterCount(), 0);
  std::atomic<bool> claimed{false};
  std::thread other([&] {
    ring.ClaimProducer();
    claimed = true;
    ring.ReleaseProducer();
  });
  while (ring.GetWaiterCount() != 1) std::this_thread::yield();
  ring.ClaimProducer();
  EXPECT_EQ(ring.GetWaiterCount(), 1);
  EXPECT_FALSE(claimed);
  ring.ReleaseProducer();
  other.join();
  EXPECT_TRUE(claimed);
  EXPECT_EQ(ring.GetWaiterCount(), 0);
  EXPECT_FALSE(ring.IsProducer());
}

struct KindProbe {
  CRenderCommandQueue* ring = nullptr;
  std::vector<bool> insideIsRender;
  std::vector<std::thread::id> ranOn;
  void Run() {
    insideIsRender.push_back(ring->IsRenderThread());
    ranOn.push_back(std::this_thread::get_id());
  }
};

TEST(RingThreadsTest, SingleThreadModeRunsEachKickInline) {
  CRenderCommandQueue ring(256);
  KindProbe probe;
  probe.ring = &ring;
  CRenderCommandQueue::SetThreadKind(kThreadKindMain);
  ring.ClaimProducer();
  EXPECT_TRUE(ring.IsSingleThreadMode());
  EXPECT_FALSE(ring.IsRenderThread());
  ASSERT_TRUE(ring.PushCall(&probe, &KindProbe::Run));
  EXPECT_TRUE(probe.ranOn.empty());  // a builder does not publish
  ASSERT_TRUE(ring.Kick());
  ASSERT_EQ(probe.ranOn.size(), 1u);
  EXPECT_TRUE(probe.insideIsRender[0]);
  EXPECT_FALSE(ring.IsRenderThread());
  EXPECT_TRUE(ring.Kick());  // nothing to run: returns without waiting
  EXPECT_EQ(probe.ranOn.size(), 1u);
  EXPECT_TRUE(ring.IsDrained());
}

TEST(RingThreadsTest, AfterTheStopCommandKicksRunInlineAgain) {
  CRenderCommandQueue ring(256);
  KindProbe probe;
  probe.ring = &ring;
  RenderThread render(ring);
  ring.ClaimProducer();
  EXPECT_FALSE(ring.IsRenderThread());
  ASSERT_TRUE(ring.PushCall(&probe, &KindProbe::Run));
  ASSERT_TRUE(ring.Kick());
  ring.Sync(true);
  ASSERT_EQ(probe.ranOn.size(), 1u);
  EXPECT_NE(probe.ranOn[0], std::this_thread::get_id());
  EXPECT_TRUE(probe.insideIsRender[0]);

  render.StopAndJoin();
  EXPECT_TRUE(render.Stopped());  // its ExecuteOne answered false
  EXPECT_TRUE(ring.IsSingleThreadMode());
  ASSERT_TRUE(ring.PushCall(&probe, &KindProbe::Run));
  ASSERT_TRUE(ring.Kick());
  ASSERT_EQ(probe.ranOn.size(), 2u);
  EXPECT_EQ(probe.ranOn[1], std::this_thread::get_id());
  EXPECT_TRUE(probe.insideIsRender[1]);
}

// A thread that borrows the ring in single-thread mode runs its command inline; only that thread
// is the render thread meanwhile. Another thread asking at that moment is not: it would otherwise
// run render-thread work itself, beside the inline command.
struct HeldInline {
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> renderThreadInside{false};
  CRenderCommandQueue* ring = nullptr;
  void Run() {
    renderThreadInside = ring->IsRenderThread();
    inside = true;
    while (!release) std::this_thread::yield();
  }
};

TEST(RingThreadsTest, OnlyTheThreadRunningACommandInlineIsTheRenderThread) {
  CRenderCommandQueue ring(256);
  HeldInline held;
  held.ring = &ring;
  CRenderCommandQueue::SetThreadKind(kThreadKindMain);
  ASSERT_TRUE(ring.IsSingleThreadMode());
  std::thread borrower([&] {
    ring.ClaimProducer();
    ASSERT_TRUE(ring.PushCall(&held, &HeldInline::Run));
    ASSERT_TRUE(ring.Kick());
    ring.ReleaseProducer();
  });
  while (!held.inside) std::this_thread::yield();
  const bool mainIsRenderThread = ring.IsRenderThread();
  held.release = true;
  borrower.join();
  EXPECT_TRUE(held.renderThreadInside.load());
  EXPECT_FALSE(mainIsRenderThread);
  EXPECT_FALSE(ring.IsRenderThread());
}

int g_idleTurns = 0;
void CountIdle() { ++g_idleTurns; }

TEST(RingThreadsTest, IdleRenderThreadRunsTheIdleHook) {
  CRenderCommandQueue ring(256);
  g_idleTurns = 0;
  ring.SetIdleHook(&CountIdle);
  {
    RenderThread render(ring);
    ring.ClaimProducer();
    ring.PostEmpty();
    ring.Flush();
    render.StopAndJoin();
  }
  EXPECT_GT(g_idleTurns, 0);
}

}  // namespace
}  // namespace qv
