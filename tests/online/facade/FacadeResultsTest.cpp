// What callers get back: empty results when the provider refuses a background request or an
// invitation, delivered at the next Update of the listener's side; the service-flag broadcast;
// the stats table kept on a null one; offer refreshes only when needed; queued calls that wait
// for Start; and the process's registered facade.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "tests/online/facade/FacadeTestKit.h"

namespace qv::test {
namespace {

// Listeners built with this value get their results at Update(1). RunRefused calls Update(0)
// first, so a result delivered to the wrong side shows up as a text that came too early.
constexpr uint32_t kSide = 1;

struct RefusalCase {
  const char* operation;  // the provider operation that refuses
  std::function<bool(FacadeFixture&, NotedFriendsListener*)> call;
  // There is one text for each posted event, so the size is also the expected event count. It is
  // empty for the release, which takes no listener.
  std::vector<std::string> told;  // what the listener hears at Update of its side
};

std::vector<RefusalCase> RefusalCases() {
  // The 66 in the expected avatar texts is this id's 0x42 in decimal (4 * 16 + 2). The lambdas
  // capture p by copy because they outlive this function.
  const OnlinePlayerId p = TestPlayer(0x42);
  return {
      {"RequestFriendsList",
       [](FacadeFixture& f, NotedFriendsListener* l) { return f.facade.RequestFriendsList(0, l); },
       {"friends null 0"}},
      {"SetWatchedPlayers",
       [](FacadeFixture& f, NotedFriendsListener* l) {
         return f.facade.SetWatchedPlayers(0, f.friendRecords, 2, l);
       },
       {"watched failed"}},
      {"RequestAvatarImage",
       [p](FacadeFixture& f, NotedFriendsListener* l) {
         return f.facade.RequestAvatarImage(9, p, 0, 0, 1, l);
       },
       {"avatar 9 66 none 0x0"}},
      {"RequestAvatarImages",
       [p](FacadeFixture& f, NotedFriendsListener* l) {
         // &p is the address of the copy inside the lambda, which lives in the RefusalCase, so it
         // still holds when the worker pass runs the request.
         return f.facade.RequestAvatarImages(9, &p, 1, 0, l);
       },
       {"avatars 9 none 0 failed"}},
      {"RequestPlayerInfo",
       [p](FacadeFixture& f, NotedFriendsListener* l) { return f.facade.RequestPlayerInfo(p, l); },
       {"info missing"}},
      {"ReleaseWatchedPlayers",
       [](FacadeFixture& f, NotedFriendsListener*) { return f.facade.ReleaseWatchedPlayers(0); },
       {}},
  };
}

// Runs one refused request; `finishesFirst`: the provider finishes the request before refusing
// (the request must not touch itself after the provider call).
void RunRefused(const RefusalCase& c, bool finishesFirst, bool withListener) {
  FacadeFixture f;
  NotedFriendsListener listener(kSide);
  f.provider->SetAnswer(c.operation, false);
  if (finishesFirst) f.provider->SetFinishes(c.operation);
  // True only means that the request was queued; the provider's refusal is not met until the
  // worker pass below.
  ASSERT_TRUE(c.call(f, withListener ? &listener : nullptr));
  ASSERT_TRUE(f.facade.RequestPlayerName(1, TestPlayer(7), nullptr));  // waits behind it on list 0
  f.core.RunWorkerPass();

  uint32_t events = 0;
  f.core.GetEventCount(&events);
  EXPECT_EQ(events, withListener ? c.told.size() : 0u);
  f.facade.Update(0);  // the other side gets nothing
  EXPECT_TRUE(listener.told.empty());
  f.facade.Update(kSide);
  EXPECT_EQ(listener.told, withListener ? c.told : std::vector<std::string>{});

  // The refused request finished itself: the next pass runs the one behind it.
  f.core.RunWorkerPass();
  const std::vector<std::string> texts = f.provider->Texts();
  // The pass is expected to make one more provider call after the request, so the text before the
  // last is compared. The size is tested first because size() - 2 on a shorter list would wrap
  // round to a huge index.
  EXPECT_EQ(texts.size() >= 2 ? texts[texts.size() - 2] : "",
            "RequestPlayerName(1, &id:110000100000007, null)")
      << ::testing::PrintToString(texts);
}

TEST(FacadeResults, RefusedBackgroundRequestsPostEmptyResultsAndFinish) {
  for (const RefusalCase& c : RefusalCases()) {
    for (bool finishesFirst : {false, true}) {
      for (bool withListener : {true, false}) {
        SCOPED_TRACE(std::string(c.operation) + (finishesFirst ? ", finished before refusing" : "") +
                     (withListener ? "" : ", no listener"));
        // Six cases, two finishing orders and two listener choices make 24 runs, each on a fixture
        // of its own. A failed ASSERT inside RunRefused leaves only that run, and the trace names
        // the combination.
        RunRefused(c, finishesFirst, withListener);
      }
    }
  }
}

TEST(FacadeResults, RefusedPlayerInfoCarriesTheRequestedPlayerWithEmptyTexts) {
  FacadeFixture f;
  NotedFriendsListener listener(kSide);
  f.provider->SetAnswer("RequestPlayerInfo", false);
  OnlinePlayerId asked = TestPlayer(0x1234);
  // A distinct value here lets the byte comparison below notice a result that carries only part of
  // the id.
  asked.trailing = 77;
  ASSERT_TRUE(f.facade.RequestPlayerInfo(asked, &listener));
  f.core.RunWorkerPass();
  f.facade.Update(kSide);
  // This must stop the test on an empty list, since infos[0] is read next.
  ASSERT_EQ(listener.infos.size(), 1u);
  const FriendRecord& record = listener.infos[0];
  EXPECT_EQ(std::memcmp(&record.id, &asked, sizeof(asked)), 0);
  EXPECT_EQ(record.name[0], 0);
  EXPECT_EQ(record.presence[0], 0);
}

TEST(FacadeResults, RefusedInvitationTellsOnlyAGivenListenerAndFinishes) {
  for (bool withListener : {true, false}) {
    SCOPED_TRACE(withListener ? "listener" : "no listener");
    FacadeFixture f;
    f.provider->SetAnswer("InviteToSession", false);
    ASSERT_TRUE(f.facade.InviteToSession(0, TestPlayer(0x42), TestPlayer(0x43), u"a", u"b",
                                         withListener ? &f.sessionListener : nullptr));
    // This waits behind the invitation, so the second pass reaches it only if the refused
    // invitation has finished itself.
    ASSERT_TRUE(f.facade.EndSession(&f.session, nullptr));
    f.core.RunWorkerPass();
    uint32_t events = 0;
    f.core.GetEventCount(&events);
    EXPECT_EQ(events, withListener ? 1u : 0u);
    f.facade.Update(0);
    // The fixture's session listener is served by Update(0), unlike the listeners on kSide. The 66
    // is 0x42, the first of the two ids; reporting the second, 0x43, would print 67.
    EXPECT_EQ(f.sessionListener.told,
              withListener ? std::vector<std::string>{"invite 0 66 failed"} : std::vector<std::string>{});
    f.core.RunWorkerPass();
    EXPECT_EQ(f.provider->Texts().size() >= 2 ? f.provider->Texts()[f.provider->Texts().size() - 2] : "",
              "EndSession(session, null)");
  }
}

struct FlagListener : CListener {
  std::vector<std::pair<uintptr_t, uintptr_t>> heard;
  // For the service flag the pair is the old value and then the new one, so switching it on is
  // heard as {0, 1}.
  void OnEvent(uintptr_t a, uintptr_t b) override { heard.emplace_back(a, b); }
};

TEST(FacadeResults, ServiceFlagBroadcastsOnlyChanges) {
  FacadeFixture f;
  FlagListener listener;
  f.facade.GetListenerRing().Add(&listener);
  using Heard = std::vector<std::pair<uintptr_t, uintptr_t>>;
  // The flag starts out false, so this call changes nothing and must stay silent.
  f.facade.SetServiceFlag(false);
  EXPECT_EQ(listener.heard, Heard{});
  f.facade.SetServiceFlag(true);
  f.facade.SetServiceFlag(true);
  EXPECT_EQ(listener.heard, (Heard{{0, 1}}));
  f.facade.SetServiceFlag(false);
  EXPECT_EQ(listener.heard, (Heard{{0, 1}, {1, 0}}));
  EXPECT_FALSE(f.facade.GetServiceFlag());
}

TEST(FacadeResults, NullStatsDefinitionsKeepTheTableHeld) {
  FacadeFixture f;
  StatsEntry entries[3];
  StatsDefinitionTable table{3, entries};
  uint32_t count = 0;
  EXPECT_FALSE(f.facade.GetStatsTableCount(&count));
  EXPECT_FALSE(f.facade.SetStatsDefinitions(nullptr));
  EXPECT_FALSE(f.facade.GetStatsTableCount(&count));
  ASSERT_TRUE(f.facade.SetStatsDefinitions(&table));
  // The false answer means that nothing was set, not that the table was dropped: the count below
  // is still 3.
  EXPECT_FALSE(f.facade.SetStatsDefinitions(nullptr));
  ASSERT_TRUE(f.facade.GetStatsTableCount(&count));
  EXPECT_EQ(count, 3u);
}

TEST(FacadeResults, OfferRefreshQueuesOnlyWhenTheProviderAsksForIt) {
  struct Case {
    bool answer;
    bool needed;
    bool queued;
  };
  // A provider that answers false makes its output count for nothing, so {false, true} must not
  // queue. Only a true answer together with a raised flag does.
  for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, false},
                        Case{true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "answer " << c.answer << ", needed " << c.needed);
    FacadeFixture f;
    f.provider->SetAnswer("UnsupportedOp18", c.answer);
    f.provider->offerRefreshNeeded = c.needed;
    EXPECT_EQ(f.facade.RequestOfferRefresh(&f.query), c.queued);
    EXPECT_EQ(f.Pending(), c.queued ? 1u : 0u);
  }
}

TEST(FacadeResults, QueuedCallBeforeStartRunsAfterStart) {
  FacadeFixture f;
  // The background request goes in first on purpose. If requests simply ran in order of arrival,
  // the comparison at the end would fail.
  ASSERT_TRUE(f.facade.RequestFriendsList(0, &f.friendsListener));
  ASSERT_TRUE(f.facade.EndSession(&f.session, nullptr));
  EXPECT_EQ(f.Pending(), 2u);
  EXPECT_TRUE(f.provider->Texts().empty());
  // Both are set to finish so that the pending count can fall to zero, and this is done before
  // Start because the worker thread may reach them at once.
  f.provider->SetFinishes("EndSession");
  f.provider->SetFinishes("RequestFriendsList");

  ASSERT_TRUE(f.facade.Start(27015, nullptr));
  // The worker runs on its own thread; wait (generously) for it to reach both requests.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Running into the deadline is not a failure by itself; a request that was not reached is then
  // missing from the texts compared below.
  while (f.Pending() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The worker is stopped before the texts are read, so that the list no longer grows.
  ASSERT_TRUE(f.facade.Stop());
  const std::vector<std::string> texts = f.provider->Texts();
  // The background request waits behind the ordinary one.
  std::vector<std::string> requests;
  for (const std::string& text : texts) {
    // The number of Update() calls depends on how many passes the worker made, so they are
    // dropped. Initialize is matched by its prefix because its text also carries arguments.
    if (text != "Update()" && text.rfind("Initialize", 0) != 0 && text != "Shutdown()")
      requests.push_back(text);
  }
  EXPECT_EQ(requests,
            (std::vector<std::string>{"EndSession(session, null)", "RequestFriendsList(0, friends)"}));
}

TEST(FacadeResults, ProcessFacadeIsRegisteredAndAnswersWithoutThePlatform) {
  TInterfaceHolder<INetOnlineService> holder(kNetOnlineServiceName);
  ASSERT_TRUE(holder);
  // Looking the service up by name must give the very object that GetDefault returns, not a second
  // facade.
  EXPECT_EQ(holder.GetInterface(), &CNetOnlineService::GetDefault());
  EXPECT_STREQ(holder->GetClassName(), "INetOnlineService");
  // The process's core runs over the provider of a machine without the service.
  uint32_t state = 7;
  // The state was preset to 7, so reading 0 proves that the call wrote it.
  holder->GetUserSignInState(0, &state);
  EXPECT_EQ(state, 0u);
  EXPECT_FALSE(holder->RequestFriendsList(0, nullptr));  // the gate refuses
}

}  // namespace
}  // namespace qv::test
