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
