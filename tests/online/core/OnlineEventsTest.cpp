// Event delivery by side, listeners going away, and the voice step after the events.
#include "engine/online/events/OnlineEvents.h"
#include "engine/online/talkers/OnlineTalkers.h"
#include "tests/online/core/CoreTestKit.h"

namespace qv::test {
namespace {

constexpr int kNoListener = -1;

struct UpdateStep {
  uint32_t side;
  std::vector<int> fired;  // indices of the events this Update fires
};

struct SideCase {
  const char* what;
  std::vector<int> postedSides;  // listener side per event, or kNoListener
  std::vector<UpdateStep> steps;
};

TEST(OnlineEvents, UpdateDeliversOldestFirstForItsSideAndHoldsBackAtTheOtherSide) {
  const SideCase cases[] = {
      {"sides 0, 1, 0", {0, 1, 0}, {{1, {}}, {0, {0}}, {1, {1}}, {0, {2}}}},
      {"no listener: any side", {kNoListener, kNoListener}, {{1, {0, 1}}}},
      {"any-side listener", {2, 0, 2, 1}, {{1, {0}}, {0, {1, 2}}, {1, {3}}}},
      {"an event nobody updates holds back later ones",
       {1, kNoListener, 0},
       {{0, {}}, {0, {}}, {1, {0, 1}}, {0, {2}}}},
      {"side 2 updates only any-side events", {2, 0}, {{2, {0}}, {2, {}}, {0, {1}}}},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.what);
    CoreUnderTest t;
    SideListener listeners[] = {SideListener(0), SideListener(1), SideListener(2)};
    EventLog log;
    for (size_t i = 0; i < c.postedSides.size(); ++i) {
      const int side = c.postedSides[i];
      t.core->PostEvent(
          new LoggedEvent(side == kNoListener ? nullptr : &listeners[side], static_cast<int>(i), log));
    }
    for (const UpdateStep& step : c.steps) {
      log.fired.clear();
      EXPECT_TRUE(t.core->Update(step.side));
      EXPECT_EQ(log.fired, step.fired) << "Update(" << step.side << ")";
    }
    uint32_t left = 99;
    t.core->GetEventCount(&left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(log.destroyed, static_cast<int>(c.postedSides.size()));
  }
}

// An event posted while Update fires waits for the next Update (no endless delivery loop).
TEST(OnlineEvents, EventsPostedDuringDeliveryWaitForTheNextUpdate) {
  CoreUnderTest t;
  EventLog log;
  COnlineService& core = *t.core;
  t.core->PostEvent(
      new LoggedEvent(nullptr, 0, log, [&] { core.PostEvent(new LoggedEvent(nullptr, 1, log)); }));
  t.core->Update(0);
  EXPECT_EQ(log.fired, std::vector<int>{0});
  t.core->Update(0);
  EXPECT_EQ(log.fired, (std::vector<int>{0, 1}));
}

TEST(OnlineEvents, ForgetListenerDestroysItsEventsUnfired) {
  CoreUnderTest t;
  SideListener going(0);
  SideListener staying(0);
  EventLog log;
  t.core->PostEvent(new LoggedEvent(&going, 0, log));
  t.core->PostEvent(new LoggedEvent(&staying, 1, log));
  t.core->PostEvent(new LoggedEvent(&going, 2, log));
  t.core->PostEvent(new LoggedEvent(nullptr, 3, log));

  t.core->ForgetListener(&going);
  t.core->ForgetListener(nullptr);
  EXPECT_EQ(log.destroyed, 2);
  uint32_t count = 0;
  t.core->GetEventCount(&count);
  EXPECT_EQ(count, 2u);

  t.core->Update(0);
  EXPECT_EQ(log.fired, (std::vector<int>{1, 3}));
}

// A listener that forgets itself and goes away while its own event fires: the event being fired
// is not touched through it afterwards, its later events never fire, other events still do.
TEST(OnlineEvents, ListenerForgottenAndGoneInsideItsOwnFire) {
  CoreUnderTest t;
  EventLog log;
  COnlineService& core = *t.core;
  auto* going = new SideListener(0);
  t.core->PostEvent(new LoggedEvent(going, 0, log, [&] {
    core.ForgetListener(going);
    delete going;
  }));
  t.core->PostEvent(new LoggedEvent(going, 1, log));
  t.core->PostEvent(new LoggedEvent(nullptr, 2, log));
  t.core->Update(0);
  EXPECT_EQ(log.fired, (std::vector<int>{0, 2}));
  EXPECT_EQ(log.destroyed, 3);
}

// A request that posts an event for its listener from inside Execute (as a provider answering at
// once does) and finishes, or stays in flight.
class PostingRequest : public OnlineRequest {
 public:
  PostingRequest(IOnlineListener* listener, int index, EventLog& log, bool finish)
      : OnlineRequest(kOnlineRequestOrdinary), listener_(listener), index_(index), log_(log), finish_(finish) {}
  bool Execute(IOnlineProvider& provider) override {
    IOnlineEventSink& sink = *provider.GetEventSink();
    const OnlineRequestToken token = sink.GetCurrentRequest();
    const bool finish = finish_;
    sink.PostEvent(new LoggedEvent(listener_, index_, log_));
    if (finish) sink.FinishRequest(token);
    return true;
  }

 private:
  IOnlineListener* listener_;
  int index_;
  EventLog& log_;
  bool finish_;
};

// Forgetting a listener also drops the results still to come from the requests outstanding at
// that moment, whether they are posted by the request itself or later from outside any request;
// requests queued after the forget are heard, so a new listener at the same address is not muted.
TEST(OnlineEvents, ForgetListenerDropsResultsOfRequestsAlreadyOutstanding) {
  CoreUnderTest t;
  EventLog log;
  SideListener going(0);
  SideListener other(0);
  t.core->EnqueueRequest(new PostingRequest(&going, 0, log, true), false);
  t.core->EnqueueRequest(new PostingRequest(&other, 1, log, true), false);
  t.core->EnqueueRequest(new PostingRequest(&going, 2, log, false), true);  // stays in flight
  t.core->ForgetListener(&going);
  t.core->EnqueueRequest(new PostingRequest(&going, 3, log, true), false);  // queued afterwards
  for (int pass = 0; pass < 4; ++pass) t.core->RunWorkerPass();

  // Outside any request while the in-flight one (queued before the forget) is outstanding.
  t.core->PostEvent(new LoggedEvent(&going, 4, log));
  t.core->Update(0);
  EXPECT_EQ(log.fired, (std::vector<int>{1, 3}));
  EXPECT_EQ(log.destroyed, 5);  // two fired, three dropped unfired

  // Once nothing queued before the forget is left, the listener's events are delivered again.
  t.core->FinishInFlightRequest(1);
  t.core->PostEvent(new LoggedEvent(&going, 5, log));
  t.core->Update(0);
  EXPECT_EQ(log.fired, (std::vector<int>{1, 3, 5}));
}

// The generic event stores its own copies of the arguments and calls the listener's operation.
TEST(OnlineEvents, CallEventsReachTheirListenerOperation) {
  struct Sessions : ISessionListener {
    uint32_t GetSide() const override { return 1; }
    void OnInviteSent(uint8_t localUser, const OnlinePlayerId& player, bool ok) override {
      seen.push_back({localUser, AccountOf(player), ok});
    }
    std::vector<std::tuple<int, uint32_t, bool>> seen;
  };
  CoreUnderTest t;
  Sessions sessions;
  {
    OnlinePlayerId invitee = PlayerWithAccount(77);
    t.core->PostEvent(
        MakeOnlineEvent(0, &sessions, &ISessionListener::OnInviteSent, uint8_t{0}, invitee, true));
    invitee.Clear();  // the event holds its own copy
  }
  t.core->Update(0);
  EXPECT_TRUE(sessions.seen.empty());
  t.core->Update(1);
  ASSERT_EQ(sessions.seen.size(), 1u);
  EXPECT_EQ(sessions.seen[0], std::make_tuple(0, 77u, true));
}

TEST(OnlineEvents, UpdateRunsTheVoiceStepAfterTheEvents) {
  struct Voice : IOnlineVoiceListener {
    explicit Voice(std::vector<std::string>& o) : order(o) {}
    void OnLocalTalkingStarted() override { order.push_back("talking"); }
    std::vector<std::string>& order;
  };
  CoreUnderTest t;
  std::vector<std::string> order;
  Voice voice(order);
  EventLog log;
  t.core->GetTalkers().SetLocalVoiceListener(0, 0, &voice);
  t.core->GetTalkers().SetVoiceChannel(0, 0);
  t.provider->localTalking = true;
  t.core->PostEvent(new LoggedEvent(nullptr, 0, log, [&] { order.push_back("event"); }));
  t.core->Update(0);
  EXPECT_EQ(order, (std::vector<std::string>{"event", "talking"}));
}

}  // namespace
}  // namespace qv::test
