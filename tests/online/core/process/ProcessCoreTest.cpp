// The process's core: one object, over the provider this build reaches (before Start nobody is
// signed in, so the user gate refuses), and its worker runs queued requests between Start and Stop.
#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

TEST(ProcessCore, OneCoreOverTheDefaultProviderRunsItsWorker) {
  COnlineService& core = COnlineService::GetInstance();
  EXPECT_EQ(&core, &COnlineService::GetInstance());
  EXPECT_FALSE(core.PassesUserGate(0));
  EXPECT_TRUE(core.GetProvider().IsServiceRunning());  // the in-process local service
  EXPECT_EQ(core.GetProvider().GetEventSink(), static_cast<IOnlineEventSink*>(&core));

  RequestLog log;
  EXPECT_TRUE(core.Start(0, nullptr));
  core.EnqueueRequest(new LoggedRequest(0, "A", log, true), false);
  EXPECT_TRUE(WaitUntil([&] { return log.destroyed.load() == 1; }));
  EXPECT_EQ(log.threadName, "OnlineService");
  core.Stop();
  EXPECT_FALSE(core.IsStarted());
}

}  // namespace
}  // namespace qv::test
