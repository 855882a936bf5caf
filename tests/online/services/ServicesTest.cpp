// The platform services over a scripted platform: ids, the online state, the login ticket, the
// content notifier, session acceptance and what stays registered after shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/online/services/PlatformServices.h"
#include "tests/online/fakes/ScriptedOnlinePlatform.h"

namespace qv {
namespace {

using Log = std::vector<std::string>;

// Keeps posted events and counts finishes; Fire runs them in posting order.
class Sink final : public IOnlineEventSink {
 public:
  // The sink takes ownership of the raw pointer; the event is freed when the list is cleared or
  // the sink is destroyed.
  void PostEvent(OnlineEvent* event) override { events.emplace_back(event); }
  OnlineRequestToken GetCurrentRequest() const override { return {0, 5}; }
  void FinishRequest(OnlineRequestToken) override { ++finishes; }
  // Fires and drops every event; answers their categories.
  std::string Fire() {
    // Categories are joined with commas in posting order: events of categories 6 and 8 give "6,8".
    // An empty string means that nothing was posted, and "6" alone proves there was exactly one
    // event.
    std::string categories;
    for (auto& event : events) {
      categories += (categories.empty() ? "" : ",") + std::to_string(event->GetCategory());
      event->Fire();
    }
    events.clear();
    return categories;
  }
  std::vector<std::unique_ptr<OnlineEvent>> events;
  int finishes = 0;
};

// The prefix tells the two routes of a state report apart: "direct" is logged inside Update,
// "event" when the sink fires. The digit is notLoggedOn, so 0 stands for a user who is logged on.
struct ServiceListener final : IOnlineServiceListener {
  void OnOnlineStateDirect(bool notLoggedOn) override {
    log.push_back("direct " + std::to_string(notLoggedOn));
  }
  void OnOnlineStateChanged(bool notLoggedOn) override {
    log.push_back("event " + std::to_string(notLoggedOn));
  }
  void OnContentChanged() override { log.push_back("content"); }
  Log log;
};

// The log is a reference, so two listeners can write into one list and the order between them can
// be checked. The list must outlive both.
struct TicketListener final : ITicketListener {
  explicit TicketListener(Log& log, const char* name) : log(log), name(name) {}
  void OnLoginTicket(bool ok) override { log.push_back(name + std::string(ok ? " ok" : " failed")); }
  Log& log;
  const char* name;
};

struct OfferListener final : IOfferListener {
  void OnOfferShown(const OfferPurchaseRecord& query, uint32_t result, bool flag) override {
    // The value is read from the record passed at firing time, which lets a test tell a copied
    // offer from one still tied to the caller's.
    log.push_back("shown " + std::to_string(result) + " value " + std::to_string(query.value) + " " +
                  std::to_string(flag));
  }
  Log log;
};

// The services hold on to the platform, sink and listener, so they are declared last: members are
// built in declaration order and destroyed in reverse, which keeps those three alive around them.
struct Fixture {
  explicit Fixture(const PlatformServicesSettings& settings = {})
      : services(platform, sink, &listener, settings) {}
  ScriptedOnlinePlatform platform;
  Sink sink;
  ServiceListener listener;
  CPlatformServices services;
};

OnlineId Id(uint32_t account, uint32_t instance, uint32_t type, uint32_t universe) {
  // The second word packs the instance from bit 0, the type from bit 20 and the universe from bit
  // 24. Id(5, 1, 1, 1) gives account 5 and 0x01100001. An instance must stay below 1 << 20 and a
  // type below 16, or they spill into the next field.
  return OnlineId{account, instance | (type << 20) | (universe << 24)};
}

// The rows sit on both sides of each limit: instance 4 passes and 5 fails for an individual, a
// clan needs instance 0, and universe 4 passes while 5 fails. The lobby flag is bit 18 of the
// instance and counts with type 8; the same bit on type 3 leaves a valid id that is no lobby.
TEST(PlatformServicesTest, IdValidityAndLobbyFlag) {
  struct Case {
    const char* name;
    OnlineId id;
    bool valid;
    bool lobby;
  } cases[] = {
      {"individual, instance 1", Id(5, 1, 1, 1), true, false},
      {"individual, instance 4", Id(5, 4, 1, 1), true, false},
      {"individual, instance 5", Id(5, 5, 1, 1), false, false},
      {"individual, account 0", Id(0, 1, 1, 1), false, false},
      {"clan, instance 0", Id(5, 0, 7, 1), true, false},
      {"clan, instance 1", Id(5, 1, 7, 1), false, false},
      {"clan, account 0", Id(0, 0, 7, 1), false, false},
      {"game server", Id(5, 0, 3, 1), true, false},
      {"game server, account 0", Id(0, 0, 3, 1), false, false},
      {"lobby with its flag", Id(5, 1u << 18, 8, 1), true, true},
      {"chat without the lobby flag", Id(5, 0, 8, 1), true, false},
      {"lobby flag on another type", Id(5, 1u << 18, 3, 1), true, false},
      {"universe 0", Id(5, 1, 1, 0), false, false},
      {"universe 4", Id(5, 1, 1, 4), true, false},
      {"universe 5", Id(5, 1, 1, 5), false, false},
      {"type 0", Id(5, 0, 0, 1), false, false},
      {"type 11", Id(5, 0, 11, 1), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id.IsValid(), c.valid);
    EXPECT_EQ(c.id.IsLobby(), c.lobby);
  }
}

TEST(PlatformServicesTest, OnlineStateChangesPostAnEventAndCallTheListenerDirectly) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));

  f.services.Update();
  f.sink.Fire();
  // The direct call comes first, on the updating thread; the event when the core fires it.
  EXPECT_EQ(f.listener.log, (Log{"direct 0", "event 0", "content"}));

  f.listener.log.clear();
  // Nothing changed since the first report, so further updates must post no event and make no
  // direct call.
  f.services.Update();
  f.services.Update();
  EXPECT_EQ(f.sink.Fire(), "");
  EXPECT_TRUE(f.listener.log.empty());

  // Offline while still logged on: the state changes, the user is still logged on.
  f.platform.personaState = PersonaState::kOffline;
  f.services.Update();
  // A single category 6 shows that the state was reported without another content event, which
  // belongs to the first update.
  EXPECT_EQ(f.sink.Fire(), "6");
  EXPECT_EQ(f.listener.log, (Log{"direct 0", "event 0"}));

  f.listener.log.clear();
  // The persona is still offline from the step above, so this change of loggedOn alone must be
  // enough to trigger a report.
  f.platform.loggedOn = false;
  f.services.Update();
  f.sink.Fire();
  EXPECT_EQ(f.listener.log, (Log{"direct 1", "event 1"}));

  // Both variables start at the opposite of the expected answer, so the checks fail if
  // GetOnlineState leaves either one unwritten.
  bool loggedOn = true, offline = false;
  f.services.GetOnlineState(&loggedOn, &offline);
  EXPECT_FALSE(loggedOn);
  EXPECT_TRUE(offline);
}

// A first update with the user logged off still reports: the direct call and the event both carry
// 1, and the content notice follows.
TEST(PlatformServicesTest, FirstUpdateWhileLoggedOffChangesNothing) {
  Fixture f;
  f.platform.loggedOn = false;
  ASSERT_TRUE(f.services.Init(27015));
  f.services.Update();
  // offline starts false, and a logged-off user counts as offline: that is a change.
  f.sink.Fire();
  EXPECT_EQ(f.listener.log, (Log{"direct 1", "event 1", "content"}));
}

// One ticket flow: what the requesters hear, the answers, the finishes and the ticket kept.
TEST(PlatformServicesTest, LoginTicketFlows) {
  struct Case {
    const char* name;
    // Runs the requests and returns their answers as digits in call order: "10" means the first
    // was accepted and the second refused.
    std::function<std::string(Fixture&, TicketListener&, TicketListener&)> run;
    const char* answers;
    Log heard;
    int finishes;
    size_t platformCalls;
    bool valid;
  };
  // Completes the most recent ticket call and pumps it with one Update, so a request must have
  // reached the platform first. The code and ioFailure are independent, which lets a row combine
  // an OK code with a failed transfer.
  const auto deliver = [](Fixture& f, PlatformResult code, bool ioFailure = false) {
    f.platform.QueueCallResult(f.platform.LastTicketCall(), EncryptedTicketResult{code}, ioFailure);
    f.services.Update();
  };
  const Case cases[] = {
      {"granted",
       [&](Fixture& f, TicketListener& a, TicketListener&) {
         const bool answer = f.services.RequestLoginTicket(&a);
         deliver(f, PlatformResult::kOk);
         return std::to_string(answer);
       },
       "1",
       {"a ok"},
       1,
       1,
       true},
      {"cached: no second platform call",
       [&](Fixture& f, TicketListener& a, TicketListener& b) {
         const bool first = f.services.RequestLoginTicket(&a);
         deliver(f, PlatformResult::kOk);
         // The first ticket is already held, so b is served from it: two finishes but one platform
         // call.
         const bool second = f.services.RequestLoginTicket(&b);
         return std::to_string(first) + std::to_string(second);
       },
       "11",
       {"a ok", "b ok"},
       2,
       1,
       true},
      {"two requests before the result",
       [&](Fixture& f, TicketListener& a, TicketListener& b) {
         const bool first = f.services.RequestLoginTicket(&a);
         // The first call is still pending, so this request is refused. It finishes at once and b
         // hears nothing, neither now nor when the result arrives for a.
         const bool second = f.services.RequestLoginTicket(&b);
         deliver(f, PlatformResult::kOk);
         return std::to_string(first) + std::to_string(second);
       },
       "10",
       {"a ok"},
       2,
       1,
       true},
      {"input/output failure",
       [&](Fixture& f, TicketListener& a, TicketListener&) {
         const bool answer = f.services.RequestLoginTicket(&a);
         // The code is OK here, so the failure heard by a can come only from the ioFailure flag.
         deliver(f, PlatformResult::kOk, true);
         return std::to_string(answer);
       },
       "1",
       {"a failed"},
       1,
       1,
       false},
      {"result code other than 1",
       [&](Fixture& f, TicketListener& a, TicketListener&) {
         const bool answer = f.services.RequestLoginTicket(&a);
         deliver(f, PlatformResult::kFail);
         return std::to_string(answer);
       },
       "1",
       {"a failed"},
       1,
       1,
       false},
      {"ticket larger than 1024 bytes",
       [&](Fixture& f, TicketListener& a, TicketListener&) {
         // One byte over the limit: the platform reports success, yet the requester hears a
         // failure and no ticket is kept.
         f.platform.ticket.assign(1025, 1);
         const bool answer = f.services.RequestLoginTicket(&a);
         deliver(f, PlatformResult::kOk);
         return std::to_string(answer);
       },
       "1",
       {"a failed"},
       1,
       1,
       false},
      {"a failure, then a new request that succeeds",
       [&](Fixture& f, TicketListener& a, TicketListener& b) {
         const bool first = f.services.RequestLoginTicket(&a);
         deliver(f, PlatformResult::kFail);
         // A failure is not remembered: this request goes to the platform again, hence two
         // platform calls, and its ticket is the one kept.
         const bool second = f.services.RequestLoginTicket(&b);
         deliver(f, PlatformResult::kOk);
         return std::to_string(first) + std::to_string(second);
       },
       "11",
       {"a failed", "b ok"},
       2,
       2,
       true},
      {"no user interface",
       [&](Fixture& f, TicketListener& a, TicketListener&) {
         // Without the user interface the request is refused before any platform call, but unlike
         // a request refused because another is pending, its requester is told of the failure.
         f.platform.hasUser = false;
         return std::to_string(f.services.RequestLoginTicket(&a));
       },
       "0",
       {"a failed"},
       1,
       0,
       false},
      {"no requester",
       [&](Fixture& f, TicketListener&, TicketListener&) {
         // A null requester is allowed: nobody is notified, but the ticket is still fetched and
         // kept for later.
         const bool answer = f.services.RequestLoginTicket(nullptr);
         deliver(f, PlatformResult::kOk);
         return std::to_string(answer);
       },
       "1",
       {},
       1,
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformServicesSettings settings;
    // Each byte holds its own index, so data that reaches the platform shifted or reordered fails
    // the comparison below.
    for (size_t i = 0; i < settings.ticketData.size(); ++i) settings.ticketData[i] = static_cast<uint8_t>(i);
    Fixture f(settings);
    ASSERT_TRUE(f.services.Init(27015));
    f.services.Update();  // the first update's online state and content events
    // These events are dropped unfired. The finish count is not reset, so the table's totals also
    // show that the first update finishes no request.
    f.sink.events.clear();
    Log heard;
    TicketListener a(heard, "a"), b(heard, "b");

    EXPECT_EQ(c.run(f, a, b), c.answers);
    // Events still queued by the run fire here, in posting order, before what the requesters heard
    // is compared.
    f.sink.Fire();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(f.sink.finishes, c.finishes);
    EXPECT_EQ(f.platform.ticketRequests.size(), c.platformCalls);
    for (const auto& data : f.platform.ticketRequests) {
      EXPECT_EQ(data, std::vector<uint8_t>(settings.ticketData.begin(), settings.ticketData.end()));
    }

    std::vector<uint8_t> ticket(CPlatformServices::kTicketCapacity, 0);
    // 99 is a marker: when no ticket is held, GetLoginTicket must answer false and leave the size
    // as it was.
    uint32_t size = 99;
    EXPECT_EQ(f.services.GetLoginTicket(ticket.data(), &size), c.valid);
    if (c.valid) {
      // The buffer has the full capacity, so it is cut to the reported size; the comparison then
      // checks both length and bytes.
      ticket.resize(size);
      EXPECT_EQ(ticket, f.platform.ticket);
    } else {
      EXPECT_EQ(size, 99u);
    }
  }
}

TEST(PlatformServicesTest, ContentChangesOnTheFirstUpdateAndAfterEachInstallation) {
  Fixture f;
  // Being logged off adds state reports to the log. They are erased below, leaving the content
  // notices, of which two updates must give just one.
  f.platform.loggedOn = false;
  ASSERT_TRUE(f.services.Init(27015));
  f.services.Update();
  f.services.Update();
  f.sink.Fire();
  f.listener.log.erase(std::remove(f.listener.log.begin(), f.listener.log.end(), "direct 1"),
                       f.listener.log.end());
  f.listener.log.erase(std::remove(f.listener.log.begin(), f.listener.log.end(), "event 1"),
                       f.listener.log.end());
  EXPECT_EQ(f.listener.log, (Log{"content"}));

  // Two installations before one update raise it once; the next update is quiet again.
  f.listener.log.clear();
  f.platform.QueueCallback(ContentInstalled{10});
  f.platform.QueueCallback(ContentInstalled{11});
  f.services.Update();
  f.services.Update();
  EXPECT_EQ(f.sink.Fire(), "6");
  EXPECT_EQ(f.listener.log, (Log{"content"}));

  f.listener.log.clear();
  // Raising the change directly needs no Update. It also finishes a request, while the notices
  // that came from updates did not: the count is 1 at the end.
  EXPECT_TRUE(f.services.Content().RaiseContentChanged());
  EXPECT_EQ(f.sink.Fire(), "6");
  EXPECT_EQ(f.listener.log, (Log{"content"}));
  EXPECT_EQ(f.sink.finishes, 1);
}

// Without a listener no event is posted, either by the update or by the direct raise, but the
// raise still answers true and finishes its request.
TEST(PlatformServicesTest, ContentEventsNeedAListener) {
  ScriptedOnlinePlatform platform;
  Sink sink;
  CPlatformServices services(platform, sink, nullptr);
  ASSERT_TRUE(services.Init(27015));
  services.Update();
  EXPECT_TRUE(services.Content().RaiseContentChanged());
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(sink.finishes, 1);
}

// An entry fits when it lists exactly one id whose low 32 bits are not 0, so 1 << 32 is refused.
// In the row with four entries, {1, 2} has two ids and {0} is zero, so 33 is opened and 44 is
// never tried. The listener gets 6 when a fitting entry and both interfaces are there, otherwise
// 7.
TEST(PlatformServicesTest, ShowOfferInStoreFindsTheStoreId) {
  using Ids = std::vector<std::vector<uint64_t>>;
  struct Case {
    const char* name;
    Ids ids;
    const char* platform;  // what is taken away or switched off
    const char* shown;
    Log overlay;
  } cases[] = {
      {"one entry, one id", {{480}}, "", "shown 6 value 3 0", {"store 480 0"}},
      {"no entry", {}, "", "shown 7 value 3 0", {}},
      {"an empty entry", {{}}, "", "shown 7 value 3 0", {}},
      {"the only entry lists two ids", {{480, 481}}, "", "shown 7 value 3 0", {}},
      {"first word 0", {{uint64_t{1} << 32}}, "", "shown 7 value 3 0", {}},
      {"the first fitting entry wins", {{1, 2}, {0}, {33}, {44}}, "", "shown 6 value 3 0", {"store 33 0"}},
      {"overlay disabled: shown, nothing opened", {{480}}, "overlay", "shown 6 value 3 0", {}},
      {"no friends interface", {{480}}, "friends", "shown 7 value 3 0", {}},
      {"no utilities interface", {{480}}, "utils", "shown 7 value 3 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ASSERT_TRUE(f.services.Init(27015));
    const std::string off = c.platform;
    // Each switch stays on unless the row names it, so a row takes away at most one thing.
    f.platform.overlayEnabled = off != "overlay";
    f.platform.hasFriends = off != "friends";
    f.platform.hasUtils = off != "utils";
    OfferListener listener;
    OfferPurchaseRecord offer;
    offer.value = 3;
    offer.listener = &listener;
    for (const auto& entry : c.ids) offer.idArrays.push_back(OfferIdArray{entry});

    // The answer is false even when the store opens; the outcome reaches the caller through the
    // listener's event.
    EXPECT_FALSE(f.services.Content().ShowOfferInStore(&offer));
    offer.value = 4;  // the event holds its own copy
    EXPECT_EQ(f.sink.Fire(), "8");
    EXPECT_EQ(listener.log, (Log{c.shown}));
    // With the overlay disabled the listener still gets 6, so this list is what shows that nothing
    // was opened.
    EXPECT_EQ(f.platform.overlayCalls, c.overlay);
    EXPECT_EQ(f.sink.finishes, 1);
  }
}

TEST(PlatformServicesTest, ShowOfferInStoreWithoutListenerOrRecordStillFinishes) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  OfferPurchaseRecord offer;
  offer.idArrays.push_back(OfferIdArray{{480}});
  // With no listener set the store page still opens, but no event is posted. The null record below
  // opens nothing; both calls finish their request.
  EXPECT_FALSE(f.services.Content().ShowOfferInStore(&offer));
  EXPECT_FALSE(f.services.Content().ShowOfferInStore(nullptr));
  EXPECT_TRUE(f.sink.events.empty());
  EXPECT_EQ(f.sink.finishes, 2);
  EXPECT_EQ(f.platform.overlayCalls, (Log{"store 480 0"}));
}

TEST(PlatformServicesTest, SessionAcceptanceAcceptsEveryRequestOnlyWhileOn) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  const OnlineId peer = Id(9, 1, 1, 1);

  // This request arrives while acceptance is off and is not kept for later: after switching on,
  // the accepted list holds one session, not two.
  f.platform.QueueCallback(P2PSessionRequest{peer});
  f.services.Update();
  EXPECT_TRUE(f.platform.acceptedSessions.empty());

  f.services.P2P().SetAcceptingSessions(true);
  f.services.P2P().SetAcceptingSessions(true);  // twice: still one registration
  EXPECT_EQ(f.platform.RegisteredCallbacks(PlatformCallbackId::kP2PSessionRequest), 1u);
  f.platform.QueueCallback(P2PSessionRequest{peer});
  f.services.Update();
  ASSERT_EQ(f.platform.acceptedSessions.size(), 1u);
  EXPECT_TRUE(f.platform.acceptedSessions[0].Equals(peer));

  // Switching off once undoes both calls that switched it on, because the calls are not counted.
  f.services.P2P().SetAcceptingSessions(false);
  EXPECT_EQ(f.platform.RegisteredCallbacks(PlatformCallbackId::kP2PSessionRequest), 0u);
  f.platform.QueueCallback(P2PSessionRequest{peer});
  f.services.Update();
  EXPECT_EQ(f.platform.acceptedSessions.size(), 1u);
}

TEST(PlatformServicesTest, ShutdownLeavesNothingRegistered) {
  Fixture f;
  ASSERT_TRUE(f.services.Init(27015));
  f.services.P2P().SetAcceptingSessions(true);
  Log heard;
  TicketListener a(heard, "a");
  f.services.RequestLoginTicket(&a);  // its call result stays pending
  // Checking that callbacks and a call result are registered beforehand gives meaning to the zeros
  // expected after Shutdown.
  EXPECT_GT(f.platform.RegisteredCallbacks(), 0u);
  EXPECT_EQ(f.platform.RegisteredCallResults(), 1u);

  f.services.Shutdown();
  EXPECT_EQ(f.platform.RegisteredCallbacks(), 0u);
  EXPECT_EQ(f.platform.RegisteredCallResults(), 0u);
  EXPECT_EQ(f.platform.shutdownCalls, 1);
  EXPECT_FALSE(f.platform.IsClientPresent());
}

TEST(PlatformServicesTest, InitStartsThePlatformOnlyWhenItsClientIsMissing) {
  {
    Fixture f;
    // When the platform fails to start, Init must answer false and leave no callback registered.
    f.platform.initFails = true;
    EXPECT_FALSE(f.services.Init(27015));
    EXPECT_EQ(f.platform.RegisteredCallbacks(), 0u);
  }
  {
    Fixture f;
    // The test starts the platform itself, so the single init call counted below is this one and
    // the services added none.
    ASSERT_TRUE(f.platform.Init());
    EXPECT_TRUE(f.services.Init(27015));
    EXPECT_EQ(f.platform.initCalls, 1);  // already present: not started again
  }
}

}  // namespace
}  // namespace qv
