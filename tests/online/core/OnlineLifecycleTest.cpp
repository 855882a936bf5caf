// Start and Stop of the real worker "OnlineService", and the user gate.
#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

TEST(OnlineLifecycle, StopBeforeStartAnswersTrueWithoutShuttingTheProviderDown) {
  CoreUnderTest t(true);
  t.provider->shutdownResult = false;
  EXPECT_TRUE(t.core->Stop());
  EXPECT_EQ(t.provider->CountCalls("Shutdown"), 0u);
  EXPECT_FALSE(t.core->IsStarted());
}

TEST(OnlineLifecycle, StartTwiceRunsOneWorkerAndStopShutsDownOnce) {
  CoreUnderTest t(true);
  RequestLog log;
  EXPECT_TRUE(t.core->Start(8766, nullptr));
  EXPECT_TRUE(t.core->Start(8766, nullptr));
  EXPECT_TRUE(t.core->IsStarted());
  EXPECT_EQ(t.provider->CountCalls("Initialize"), 1u);

  t.core->EnqueueRequest(new LoggedRequest(0, "A", log, true), false);
  ASSERT_TRUE(WaitUntil([&] { return log.destroyed.load() == 1 && t.provider->updates.load() >= 3; }));
  EXPECT_EQ(log.threadName, "OnlineService");
  EXPECT_EQ(t.provider->UpdateThreads().size(), 1u);
  EXPECT_EQ(t.provider->UpdateThreads().count(std::this_thread::get_id()), 0u);

  t.provider->shutdownResult = false;
  EXPECT_FALSE(t.core->Stop());  // the provider's answer
  EXPECT_FALSE(t.core->IsStarted());
  EXPECT_EQ(t.provider->CountCalls("Shutdown"), 1u);
  const uint32_t updatesAfterStop = t.provider->updates.load();
  EXPECT_TRUE(t.core->Stop());
  EXPECT_EQ(t.provider->CountCalls("Shutdown"), 1u);
  EXPECT_EQ(t.provider->updates.load(), updatesAfterStop);
}

TEST(OnlineLifecycle, RequestsQueuedWhileStoppedRunAfterTheNextStart) {
  CoreUnderTest t(true);
  RequestLog log;
  t.core->EnqueueRequest(new LoggedRequest(0, "before", log, true), false);
  EXPECT_TRUE(t.core->Start(0, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return log.destroyed.load() == 1; }));
  EXPECT_TRUE(t.core->Stop());

  t.core->EnqueueRequest(new LoggedRequest(0, "between", log, true), false);
  EXPECT_EQ(PendingCount(*t.core, true), 1u);
  EXPECT_TRUE(t.core->Start(0, nullptr));
  EXPECT_EQ(t.provider->CountCalls("Initialize"), 2u);
  ASSERT_TRUE(WaitUntil([&] { return log.destroyed.load() == 2; }));
  EXPECT_EQ(log.Order(), "before,between");
}

// Stop while a request's Execute is still inside the provider: the provider is shut down only
// after that call has returned, and the request stays in flight until the next start.
TEST(OnlineLifecycle, StopWaitsForTheRunningExecuteBeforeShuttingTheProviderDown) {
  struct BlockingRequest : OnlineRequest {
    BlockingRequest(std::atomic<int>& stage, RecordingProvider*& provider)
        : OnlineRequest(0), stage(stage), provider(provider) {}
    bool Execute(IOnlineProvider&) override {
      stage.store(1);
      while (stage.load() != 2) std::this_thread::yield();
      shutdownSeenInside = provider->CountCalls("Shutdown");
      return true;
    }
    std::atomic<int>& stage;
    RecordingProvider*& provider;
    size_t shutdownSeenInside = 99;
  };
  CoreUnderTest t(true);
  std::atomic<int> stage{0};
  auto* request = new BlockingRequest(stage, t.provider);
  t.core->EnqueueRequest(request, false);
  ASSERT_TRUE(t.core->Start(0, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
  std::thread stopper([&] { t.core->Stop(); });
  // A window in which a Stop that did not wait for the worker would shut the provider down.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stage.store(2);
  stopper.join();
  EXPECT_EQ(request->shutdownSeenInside, 0u);
  EXPECT_EQ(t.provider->CountCalls("Shutdown"), 1u);
  EXPECT_EQ(PendingCount(*t.core, true), 1u);  // still in flight, freed with the core
}

TEST(OnlineLifecycle, UserGateRefusesSignInStateZeroOnly) {
  const std::pair<uint32_t, bool> cases[] = {{0, false}, {1, true}, {2, true}};
  for (const auto& [state, passes] : cases) {
    CoreUnderTest t;
    t.provider->signInState = state;
    EXPECT_EQ(t.core->PassesUserGate(0), passes) << "state " << state;
    const std::vector<RecordingProvider::Call> calls = t.provider->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "GetSignInState");
  }
  CoreUnderTest t;
  t.core->PassesUserGate(3);
  EXPECT_EQ(t.provider->Calls().at(0).words[0], 3u);  // asked for the user given
}

}  // namespace
}  // namespace qv::test
