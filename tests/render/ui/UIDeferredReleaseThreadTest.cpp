// The deferred-release list across threads: an object handed over on another thread waits for the
// render thread's next idle turn, and is released there; several threads handing objects over at
// once while the render thread idles between commands (ThreadSanitizer run).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FakeKitRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/ui/UIRenderer.h"

namespace qv::test {
namespace {

// Notes the thread its last release ran on.
class CThreadNotedObject final : public uikit::CRefCounted {
 public:
  explicit CThreadNotedObject(std::atomic<int>& kind) : kind_(kind) {}

 private:
  ~CThreadNotedObject() override { kind_.store(CRenderCommandQueue::GetThreadKind(), std::memory_order_release); }
  std::atomic<int>& kind_;
};

TEST(UIDeferredReleases, AnotherThreadsReleaseWaitsForTheRenderThreadsIdleTurn) {
  FakeKitScript script;
  CFakeKitFactory factory(script);
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ASSERT_TRUE(CreateUIRendererService(factory));  // single-threaded: made here, hook installed
  CUIRenderer* renderer = GetUIRenderer();
  ASSERT_TRUE(renderer->IsCreated());

  // The list holds the object while the render thread is busy: nothing releases it before the
  // render thread goes idle.
  std::atomic<int> releasedOn{-1};
  std::atomic<bool> holdBusy{true};
  std::atomic<bool> busyStarted{false};
  struct Busy {
    std::atomic<bool>* hold;
    std::atomic<bool>* started;
    void Run() {
      started->store(true, std::memory_order_release);
      while (hold->load(std::memory_order_acquire)) std::this_thread::yield();
    }
  } busy{&holdBusy, &busyStarted};

  ring.SetSingleThreadMode(false);
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });
  ring.PushCall(&busy, &Busy::Run);
  ring.Kick();
  while (!busyStarted.load(std::memory_order_acquire)) std::this_thread::yield();
  renderer->GetDeferredReleases().Add(new CThreadNotedObject(releasedOn));  // this thread: queued
  EXPECT_EQ(renderer->GetDeferredReleases().GetQueuedCount(), 1u);
  EXPECT_EQ(releasedOn.load(), -1);
  holdBusy.store(false, std::memory_order_release);
  while (releasedOn.load(std::memory_order_acquire) == -1) std::this_thread::yield();
  EXPECT_EQ(releasedOn.load(), kThreadKindRender);

  ring.PostStop();
  render.join();
  EXPECT_EQ(renderer->GetDeferredReleases().GetQueuedCount(), 0u);
  ForgetUIRendererService();
  ring.ReleaseProducer();
}

// Counts its last release and notes whether it ran anywhere but the render thread.
class CCountedObject final : public uikit::CRefCounted {
 public:
  CCountedObject(std::atomic<int>& released, std::atomic<int>& elsewhere)
      : released_(released), elsewhere_(elsewhere) {}

 private:
  ~CCountedObject() override {
    if (CRenderCommandQueue::GetThreadKind() != kThreadKindRender) elsewhere_.fetch_add(1, std::memory_order_relaxed);
    released_.fetch_add(1, std::memory_order_release);
  }
  std::atomic<int>& released_;
  std::atomic<int>& elsewhere_;
};

TEST(UIDeferredReleases, SeveralThreadsHandOverWhileTheRenderThreadIdles) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  FakeKitScript script;
  CFakeKitFactory factory(script);
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.ClaimProducer();
  ASSERT_TRUE(CreateUIRendererService(factory));
  CUIRenderer* renderer = GetUIRenderer();
  ring.SetSingleThreadMode(false);
  std::thread render([&] {
    CRenderCommandQueue::SetThreadKind(kThreadKindRender);
    while (ring.ExecuteOne()) {
    }
  });

  std::atomic<int> released{0};
  std::atomic<int> elsewhere{0};
  std::vector<std::thread> givers;
  for (int t = 0; t < kThreads; ++t) {
    givers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) renderer->GetDeferredReleases().Add(new CCountedObject(released, elsewhere));
    });
  }
  // Each command ends with an idle turn of the render thread, which empties the list.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (released.load(std::memory_order_acquire) < kThreads * kEach && std::chrono::steady_clock::now() < deadline) {
    ring.PostEmpty();
    std::this_thread::yield();
  }
  for (std::thread& giver : givers) giver.join();
  ring.PostEmpty();
  ring.Sync(true);
  EXPECT_EQ(released.load(), kThreads * kEach);
  EXPECT_EQ(elsewhere.load(), 0) << "every release ran on the render thread";
  EXPECT_EQ(renderer->GetDeferredReleases().GetQueuedCount(), 0u);

  ring.PostStop();
  render.join();
  ForgetUIRendererService();
  ring.ReleaseProducer();
}

}  // namespace
}  // namespace qv::test
