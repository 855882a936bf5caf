// The core's pending lists driven by manual worker passes on a fake clock: queue order, counts,
// the watchdog, finishing by token and the busy state.
#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

struct Queued {
  const char* name;
  uint32_t kind;
  bool secondList = false;
};

struct OrderCase {
  const char* what;
  std::vector<Queued> queued;
  const char* expected;
};

TEST(OnlineQueue, ExecutionOrderFollowsKindsAndLists) {
  const OrderCase cases[] = {
      {"background waits behind later ordinary", {{"A", 0}, {"B", 7}, {"C", 0}}, "A,C,B"},
      {"background oldest first, after any other kind",
       {{"B1", 7}, {"B2", 7}, {"B3", 7}, {"D", 4}},
       "D,B1,B2,B3"},
      {"other kinds keep queueing order", {{"A", 7}, {"B", 0}, {"C", 7}, {"D", 4}, {"E", 1}}, "B,D,E,A,C"},
      // Each pass takes list 0, then list 1.
      {"one per list per pass", {{"X", 0, true}, {"A", 0}, {"B", 0}, {"Y", 7, true}}, "A,X,B,Y"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    CoreUnderTest t;
    RequestLog log;
    for (const Queued& q : c.queued) {
      EXPECT_TRUE(t.core->EnqueueRequest(new LoggedRequest(q.kind, q.name, log, true), q.secondList));
    }
    for (int pass = 0; pass < 10; ++pass) t.core->RunWorkerPass();
    EXPECT_EQ(log.Order(), c.expected);
    EXPECT_EQ(log.destroyed.load(), static_cast<int>(c.queued.size()));
    EXPECT_EQ(PendingCount(*t.core, true), 0u);
  }
}

TEST(OnlineQueue, PendingCountLeavesOutBackgroundOnlyWhenNothingElseWaits) {
  CoreUnderTest t;
  RequestLog log;
  for (const char* name : {"B1", "B2", "B3"})
    t.core->EnqueueRequest(new LoggedRequest(7, name, log, false), false);
  EXPECT_EQ(PendingCount(*t.core, false), 0u);
  EXPECT_EQ(PendingCount(*t.core, true), 3u);

  // An ordinary request waiting makes every waiting request count.
  t.core->EnqueueRequest(new LoggedRequest(0, "A", log, false), false);
  EXPECT_EQ(PendingCount(*t.core, false), 4u);

  // A in flight counts; the three background requests alone do not.
  t.core->RunWorkerPass();
  EXPECT_EQ(log.Order(), "A");
  EXPECT_EQ(PendingCount(*t.core, false), 1u);
  EXPECT_EQ(PendingCount(*t.core, true), 4u);

  // A background request in flight on list 0 is not counted, one on list 1 is.
  t.core->FinishInFlightRequest(0);
  t.core->EnqueueRequest(new LoggedRequest(7, "Y", log, false), true);
  t.core->RunWorkerPass();
  EXPECT_EQ(log.Order(), "A,B1,Y");
  EXPECT_EQ(PendingCount(*t.core, false), 1u);
  EXPECT_EQ(PendingCount(*t.core, true), 3u);

  t.core->GetPendingRequestCount(nullptr, true);  // no output: nothing written, no crash
}

// A request that never finishes holds its list for more than 60000 ms; the next one starts in
// the pass after the watchdog, also when the millisecond clock wraps meanwhile.
TEST(OnlineQueue, WatchdogEndsARequestAfterSixtySeconds) {
  for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(start);
    CoreUnderTest t;
    RequestLog log;
    t.clock.now = start;
    t.core->EnqueueRequest(new LoggedRequest(0, "A", log, false), false);
    t.core->EnqueueRequest(new LoggedRequest(4, "B", log, false), false);
    t.core->RunWorkerPass();
    EXPECT_EQ(log.Order(), "A");

    for (const uint32_t later : {100u, 30000u}) {  // the clock wraps in between for the second start
      t.clock.now = start + later;
      t.core->RunWorkerPass();
    }
    t.clock.now = start + 60000;  // not more than 60000 yet
    t.core->RunWorkerPass();
    EXPECT_EQ(log.Order(), "A");
    EXPECT_EQ(log.destroyed.load(), 0);

    t.clock.now = start + 60001;
    t.core->RunWorkerPass();
    EXPECT_EQ(log.destroyed.load(), 1);
    EXPECT_EQ(log.Order(), "A");  // the pass takes before its watchdog runs

    t.clock.now = start + 60021;
    t.core->RunWorkerPass();
    EXPECT_EQ(log.Order(), "A,B");
    EXPECT_EQ(log.destroyed.load(), 1);
  }
}

TEST(OnlineQueue, WatchdogLeavesTheOtherListAlone) {
  CoreUnderTest t;
  RequestLog log;
  t.core->EnqueueRequest(new LoggedRequest(0, "A", log, false), false);
  t.core->RunWorkerPass();
  t.clock.now = 50000;
  t.core->EnqueueRequest(new LoggedRequest(8, "X", log, false), true);
  t.core->RunWorkerPass();
  t.clock.now = 60001;
  t.core->RunWorkerPass();
  EXPECT_EQ(log.destroyed.load(), 1);  // A only; X has run 10001 ms
  EXPECT_EQ(PendingCount(*t.core, true), 1u);
}

TEST(OnlineQueue, LateFinishOfAnEndedRequestFinishesNothing) {
  CoreUnderTest t;
  RequestLog log;
  t.core->EnqueueRequest(new LoggedRequest(4, "A", log, false), false);
  t.core->EnqueueRequest(new LoggedRequest(1, "B", log, false), false);
  t.core->RunWorkerPass();
  t.clock.now = 60001;
  t.core->RunWorkerPass();  // the watchdog ends A
  t.core->RunWorkerPass();  // B in flight
  ASSERT_EQ(log.Order(), "A,B");
  const OnlineRequestToken a = log.tokens[0];
  const OnlineRequestToken b = log.tokens[1];
  EXPECT_EQ(a.list, 0);
  EXPECT_NE(a.sequence, 0u);
  EXPECT_NE(a.sequence, b.sequence);

  t.core->FinishRequest(a);  // the provider's late answer for A
  EXPECT_EQ(log.destroyed.load(), 1);
  EXPECT_EQ(PendingCount(*t.core, true), 1u);

  t.core->FinishRequest(OnlineRequestToken{1, b.sequence});  // B's number on the wrong list
  t.core->FinishRequest(OnlineRequestToken{0, 0});
  t.core->FinishRequest(OnlineRequestToken{7, b.sequence});
  EXPECT_EQ(log.destroyed.load(), 1);

  t.core->FinishRequest(b);
  EXPECT_EQ(log.destroyed.load(), 2);
  EXPECT_EQ(PendingCount(*t.core, true), 0u);
}

TEST(OnlineQueue, TokenNamesTheRequestRunningOnThisThreadAndItsList) {
  CoreUnderTest t;
  RequestLog log;
  EXPECT_EQ(t.core->GetCurrentRequest().sequence, 0u);
  t.core->EnqueueRequest(new LoggedRequest(0, "A", log, false), false);
  t.core->EnqueueRequest(new LoggedRequest(0, "X", log, false), true);
  t.core->RunWorkerPass();
  ASSERT_EQ(log.Order(), "A,X");
  EXPECT_EQ(log.tokens[0].list, 0);
  EXPECT_EQ(log.tokens[1].list, 1);
  EXPECT_EQ(t.core->GetCurrentRequest().sequence, 0u);

  // Another core's request running on this thread is not this core's current request.
  CoreUnderTest other;
  OnlineRequestToken seenByOther{9, 9};
  struct Probe : OnlineRequest {
    Probe(COnlineService& o, OnlineRequestToken& s) : OnlineRequest(0), other(o), seen(s) {}
    bool Execute(IOnlineProvider&) override {
      seen = other.GetCurrentRequest();
      return true;
    }
    COnlineService& other;
    OnlineRequestToken& seen;
  };
  t.core->EnqueueRequest(new Probe(*other.core, seenByOther), false);
  t.core->FinishRequest(log.tokens[0]);
  t.core->RunWorkerPass();
  EXPECT_EQ(seenByOther.sequence, 0u);

  t.core->FinishRequest(log.tokens[1]);
  EXPECT_EQ(log.destroyed.load(), 2);
}

TEST(OnlineQueue, BusyStateFollowsCountListsAndEvents) {
  CoreUnderTest t;
  RequestLog requests;
  EventLog events;
  auto busy = [&] {
    bool value[2] = {true, true};
    t.core->GetBusyState(&value[0], &value[1]);
    return std::make_pair(value[0], value[1]);
  };
  EXPECT_EQ(busy(), std::make_pair(false, false));
  t.core->AdjustBusyCount(true);
  EXPECT_EQ(busy(), std::make_pair(true, false));
  t.core->AdjustBusyCount(false);
  EXPECT_EQ(busy(), std::make_pair(false, false));

  t.core->EnqueueRequest(new LoggedRequest(8, "X", requests, false), true);
  EXPECT_EQ(busy(), std::make_pair(false, true));
  t.core->RunWorkerPass();
  EXPECT_EQ(busy(), std::make_pair(false, true));
  t.core->FinishInFlightRequest(1);
  EXPECT_EQ(busy(), std::make_pair(false, false));

  t.core->PostEvent(new LoggedEvent(nullptr, 0, events));
  EXPECT_EQ(busy(), std::make_pair(true, false));
  t.core->Update(0);
  EXPECT_EQ(busy(), std::make_pair(false, false));

  t.core->EnqueueRequest(new LoggedRequest(0, "A", requests, false), false);
  EXPECT_EQ(busy(), std::make_pair(true, false));
  t.core->GetBusyState(nullptr, nullptr);
}

TEST(OnlineQueue, DestroyingTheCoreFreesWhatIsStillLinked) {
  RequestLog requests;
  EventLog events;
  SideListener listener(1);
  {
    CoreUnderTest t;
    t.core->EnqueueRequest(new LoggedRequest(0, "A", requests, false), false);
    t.core->EnqueueRequest(new LoggedRequest(7, "B", requests, false), false);
    t.core->EnqueueRequest(new LoggedRequest(0, "X", requests, false), true);
    t.core->RunWorkerPass();  // A and X in flight, B waits
    t.core->EnqueueRequest(new LoggedRequest(0, "C", requests, false), true);
    t.core->PostEvent(new LoggedEvent(&listener, 0, events));
    t.core->PostEvent(new LoggedEvent(nullptr, 1, events));
  }
  EXPECT_EQ(requests.destroyed.load(), 4);
  EXPECT_EQ(events.destroyed, 2);
  EXPECT_TRUE(events.fired.empty());
}

// A provider that, as it goes, finishes the request it still had in flight and tells a listener
// that its operation ended: both reach a core that still holds its lists.
TEST(OnlineQueue, WhatTheProviderHandsBackAsItGoesIsFreedWithTheCore) {
  struct PartingProvider : RecordingProvider {
    using RecordingProvider::RecordingProvider;
    ~PartingProvider() override {
      Sink().FinishRequest(kept);
      Sink().PostEvent(new LoggedEvent(nullptr, 9, *events));
    }
    OnlineRequestToken kept;
    EventLog* events = nullptr;
  };
  struct KeepingRequest : OnlineRequest {
    KeepingRequest(PartingProvider*& provider, RequestLog& log)
        : OnlineRequest(0), provider(provider), log(log) {}
    ~KeepingRequest() override { log.destroyed.fetch_add(1); }
    bool Execute(IOnlineProvider&) override {
      provider->kept = provider->Sink().GetCurrentRequest();
      return true;
    }
    PartingProvider*& provider;
    RequestLog& log;
  };
  RequestLog requests;
  EventLog events;
  {
    FakeOnlineClock clock;
    PartingProvider* provider = nullptr;
    COnlineService core(
        [&](IOnlineEventSink& sink) {
          auto made = std::make_unique<PartingProvider>(sink);
          made->events = &events;
          provider = made.get();
          return made;
        },
        &clock);
    core.EnqueueRequest(new KeepingRequest(provider, requests), false);
    core.RunWorkerPass();
    ASSERT_NE(provider->kept.sequence, 0u);
  }
  EXPECT_EQ(requests.destroyed.load(), 1);
  EXPECT_EQ(events.destroyed, 1);
  EXPECT_TRUE(events.fired.empty());
}

}  // namespace
}  // namespace qv::test
