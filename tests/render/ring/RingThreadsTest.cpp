// The ring with a real render thread: two producers under stress, ownership hand-over, Sync,
// single-thread mode and the stop command.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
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

uint32_t Checksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 2166136261u;
  for (uint8_t b : bytes) sum = (sum ^ b) * 16777619u;
  return sum;
}

// Consumer-side state: touched only by the render thread until it is joined.
struct StressLog {
  uint32_t next[2] = {0, 0};
  int errors = 0;
  int executed = 0;
  void Check(int producer, uint32_t sequence, uint32_t checksum, std::span<const uint8_t> payload,
             const char* text) {
    ++executed;
    if (sequence != next[producer]++) ++errors;
    if (Checksum(payload) != checksum) ++errors;
    if (std::string(text) != std::to_string(sequence)) ++errors;
  }
};

struct Producer {
  Producer(int producerId, uint32_t seed) : id(producerId), random(seed) {}

  int id;
  std::mt19937 random;
  uint32_t sequence = 0;
  std::vector<uint8_t> payload;

  void Post(CRenderCommandQueue& ring, StressLog& log) {
    payload.resize(random() % 300);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    const std::string text = std::to_string(sequence);
    ASSERT_TRUE(ring.PostCall(&log, &StressLog::Check, id, sequence, Checksum(payload),
                              RingArray<uint8_t>{payload.data(), static_cast<uint32_t>(payload.size())},
                              RingText{text.c_str()}));
    ASSERT_TRUE(ring.Kick());
    ++sequence;
  }
};

TEST(RingThreadsTest, TwoProducersKeepOrderAndPayloadsThroughManyWraps) {
  CRenderCommandQueue ring(4096);
  StressLog log;
  constexpr uint32_t kMainPosts = 6000;
  constexpr uint32_t kSidePosts = 3000;
  RenderThread render(ring);
  ring.ClaimProducer();

  std::thread side([&] {
    Producer producer(1, 7);
    while (producer.sequence < kSidePosts) {
      ring.ClaimProducer();
      for (int i = 0; i < 10 && producer.sequence < kSidePosts; ++i) producer.Post(ring, log);
      ring.ReleaseProducer();
    }
  });
  Producer main(0, 3);
  while (main.sequence < kMainPosts) {
    main.Post(ring, log);
    if (main.sequence % 100 == 0) ring.Sync(false);  // lets the side producer in
  }
  side.join();
  ring.Sync(false);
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
