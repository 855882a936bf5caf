// PostStop meeting the render thread: the stopping thread never consumes commands itself, not even
// when it looks at the ring while the render thread is still inside the stop command (the ring is
// back in single-thread mode, its read position not yet published).

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The scheduler's state of one of this process's threads: 'R' running, 'S' asleep, ...; '?'
// when the system does not tell.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  if (!stat) return '?';
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < text.size() ? text[nameEnd + 2] : '?';
}

// Any thread but the render thread waiting for a command is a second consumer of the render
// thread's read position, and would wait for good: report it and end here instead of hanging.
void FailOnASecondConsumer() {
  if (CRenderCommandQueue::GetThreadKind() == kThreadKindRender) return;
  std::fprintf(stderr, "FAILED: the stopping thread consumes commands beside the render thread\n");
  std::fflush(stderr);
  std::_Exit(1);
}

// Holds the render thread inside the stop command, and the stopping thread right after it
// published the stop command until the render thread is in there; lets the render thread go once
// the stopping thread has gone to sleep waiting for the drain.
class StopRendezvous final : public CRenderCommandQueue::IStopObserver {
 public:
  void StopPublished() override {
    stoppingThread_.store(CurrentTid());
    while (!running_.load()) std::this_thread::yield();
  }
  void StopRunning() override {
    ranOn_ = std::this_thread::get_id();
    running_.store(true);
    while (!release_.load()) std::this_thread::yield();
  }

  void ReleaseOnceTheStoppingThreadSleeps() {
    pid_t stopping = 0;
    while ((stopping = stoppingThread_.load()) == 0 || !running_.load()) std::this_thread::yield();
    // Without a way to tell, the render thread goes on at once: the stopping thread may then
    // not have looked at the ring yet, which only makes the moment less likely to be met.
    for (char state = ThreadState(stopping); state != 'S' && state != '?'; state = ThreadState(stopping)) {
      std::this_thread::yield();
    }
    release_.store(true);
  }

  // Read after the render thread was joined.
  std::thread::id RanOn() const { return ranOn_; }

 private:
  std::atomic<pid_t> stoppingThread_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> release_{false};
  std::thread::id ranOn_;
};

TEST(RingStopTest, TheStoppingThreadWaitsForTheRenderThreadInsideTheStopCommand) {
  CRenderCommandQueue ring(256);
  StopRendezvous rendezvous;
  ring.SetStopObserver(&rendezvous);
  ring.SetIdleHook(&FailOnASecondConsumer);
  CRenderCommandQueue::SetThreadKind(kThreadKindMain);
  ring.SetSingleThreadMode(false);
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });
  const std::thread::id renderId = render.get_id();
  ring.ClaimProducer();

  std::thread release([&] { rendezvous.ReleaseOnceTheStoppingThreadSleeps(); });
  ring.PostStop();
  release.join();
  render.join();

  EXPECT_EQ(rendezvous.RanOn(), renderId);
  EXPECT_TRUE(ring.IsSingleThreadMode());
  EXPECT_TRUE(ring.IsDrained());
  ring.SetStopObserver(nullptr);
}

class StopCounter final : public CRenderCommandQueue::IStopObserver {
 public:
  void StopPublished() override { ++published; }
  void StopRunning() override { ++running; }
  int published = 0;
  int running = 0;
};

TEST(RingStopTest, StopInSingleThreadModePostsNothing) {
  CRenderCommandQueue ring(256);
  StopCounter counter;
  ring.SetStopObserver(&counter);
  ring.ClaimProducer();
  ASSERT_TRUE(ring.IsSingleThreadMode());
  ring.PostStop();
  EXPECT_EQ(counter.published, 0);
  EXPECT_EQ(counter.running, 0);
  EXPECT_TRUE(ring.IsSingleThreadMode());
  EXPECT_TRUE(ring.IsDrained());
  ring.SetStopObserver(nullptr);
}

void Remember(const char*) {}

// PostStop always reaches the render thread: on the smallest ring a caller can build, and right after
// a post that was refused and never kicked (PostStop discards it as that Kick would have). A stop
// command that is refused as well leaves the render thread running and its join waiting for good.
TEST(RingStopTest, StopEndsTheRenderThreadWhateverTheRingAndThePendingPost) {
  struct Case {
    const char* name;
    size_t ringSize;
    bool refusedPostPending;
  };
  const Case cases[] = {
      {"smallest ring", 64, false},
      {"ring under 128 bytes", 120, false},
      {"refused post pending", 256, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = std::make_unique<CRenderCommandQueue>(c.ringSize);
    CRenderCommandQueue::SetThreadKind(kThreadKindMain);
    ring->SetSingleThreadMode(false);
    std::thread render([&ring = *ring] {
      CRenderCommandQueue::SetThreadKind(kThreadKindRender);
      while (ring.ExecuteOne()) {
      }
    });
    ring->ClaimProducer();
    if (c.refusedPostPending) {
      const std::string big(ring->MaxAllocation() + 1, 'x');
      ASSERT_FALSE(ring->PostCall(&Remember, RingText{big.c_str()}));
    }
    ring->PostStop();
    EXPECT_TRUE(ring->IsSingleThreadMode());
    if (!ring->IsSingleThreadMode()) {
      // The render thread waits for a command that never comes: leave it, and its ring, behind.
      render.detach();
      ring.release();
      continue;
    }
    render.join();
    EXPECT_TRUE(ring->IsDrained());
    // Later posts run inline, on this thread.
    EXPECT_TRUE(ring->PostCall(&Remember, RingText{"after"}));
    EXPECT_TRUE(ring->Kick());
    EXPECT_TRUE(ring->IsDrained());
  }
}

}  // namespace
}  // namespace qv
