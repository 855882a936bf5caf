/*
 * Checks the timer interface that other code obtains by name from the registry, separately for the
 * client and the server side. The calls return 0 on success, 60 for a null timer or object and 1
 * when valid arguments are refused. A fixture binds the client side to its own list and clock, and
 * the tests then compare what the interface reports with the timers underneath. References that
 * the interface hands out are counted, so the tests release them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/timer/EngineTimer.h"
#include "tests/core/timer/TimerTestSupport.h"

namespace qv {
namespace {

using timer_test::ListReleaser;

// Stands in for an engine object: the object access hands out its timer slot.
struct FakeObject {
  EngineTimerRef timer;
};

EngineTimerRef* FakeObjectTimer(CEngineObject* object) {
  // The cast holds because AsObject made the pointer from a FakeObject; it is turned back before
  // any member is touched.
  return &reinterpret_cast<FakeObject*>(object)->timer;
}

CEngineObject* AsObject(FakeObject& object) { return reinterpret_cast<CEngineObject*>(&object); }

TEST(TimerInterfaceTest, BothSidesAreRegistered) {
  TInterfaceHolder<IEngineTimer> client("IEngineTimer.Client");
  TInterfaceHolder<IEngineTimer> server("IEngineTimer.Server");
  ASSERT_TRUE(client);
  ASSERT_TRUE(server);
  EXPECT_STREQ(client->GetClassName(), "CZTTimerClient");
  EXPECT_STREQ(server->GetClassName(), "CZTTimerServer");
  // The registry hands out the same object as the accessor function. The fixture relies on this:
  // it binds through the accessor and calls through the registry.
  EXPECT_EQ(client.GetInterface(), &GetClientTimerInterface());
  EXPECT_EQ(server.GetInterface(), &GetServerTimerInterface());
}

TEST(TimerInterfaceTest, ANullTimerGives60AndZeroes) {
  TInterfaceHolder<IEngineTimer> timers("IEngineTimer.Client");
  ASSERT_TRUE(timers);
  IEngineTimer& api = *timers.GetInterface();
  // A real timer, so that in the two-timer calls exactly one argument is null.
  CEngineTimer* some = CEngineTimer::Create();
  ASSERT_NE(some, nullptr);

  EXPECT_EQ(api.AddRefTimer(nullptr), 60);
  EXPECT_EQ(api.ReleaseTimer(nullptr), 60);
  EXPECT_EQ(api.AddChildTimer(nullptr, some), 60);
  EXPECT_EQ(api.AddChildTimer(some, nullptr), 60);
  EXPECT_EQ(api.DetachTimer(nullptr), 60);
  EXPECT_EQ(api.AttachTimer(nullptr), 60);
  EXPECT_EQ(api.SetScale(nullptr, 1, 2), 60);
  EXPECT_EQ(api.SetFrameLimits(nullptr, 1, 2), 60);
  EXPECT_EQ(api.SetPaused(nullptr, true), 60);
  EXPECT_EQ(api.SetObjectTimer(nullptr, some), 60);
  EXPECT_EQ(api.GetObjectTimer(nullptr), nullptr);

  // The outputs start with values that differ from the expected ones, so an output left unwritten
  // would show.
  bool flag = true;
  EXPECT_EQ(api.IsAttached(nullptr, flag), 60);
  EXPECT_FALSE(flag);
  flag = true;
  EXPECT_EQ(api.IsPaused(nullptr, flag), 60);
  EXPECT_FALSE(flag);
  uint32_t a = 7, b = 7;
  EXPECT_EQ(api.GetScale(nullptr, a, b), 60);
  EXPECT_EQ(a, 0u);
  // The neutral scale is 0/1: a denominator of 1 keeps it a valid fraction.
  EXPECT_EQ(b, 1u);
  a = b = 7;
  EXPECT_EQ(api.GetFrameLimits(nullptr, a, b), 60);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  float frameSeconds = 7;
  double totalSeconds = 7;
  a = b = 7;
  EXPECT_EQ(api.GetFrameSeconds(nullptr, frameSeconds), 60);
  EXPECT_EQ(api.GetFrameMs(nullptr, a), 60);
  EXPECT_EQ(api.GetTotalSeconds(nullptr, totalSeconds), 60);
  EXPECT_EQ(api.GetTotalMs(nullptr, b), 60);
  EXPECT_EQ(frameSeconds, 0.0f);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(totalSeconds, 0.0);
  EXPECT_EQ(b, 0u);
  some->Release();
}

// Binds the client side to a list with one main timer, linked at the top level of a game clock.
// The interface object and the access function are global, so TearDown must take back what SetUp
// installed.
class BoundTimerInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(timers);
    GetClientTimerInterface().BindSide(&list, &game);
    main = list.CreateTimer();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(CTimerList::Link(game.TopLevel(), *main));
    GetClientTimerInterface().SetMainTimer(main);
    SetObjectTimerAccess(&FakeObjectTimer);
    // The clock starts at 0, so the first Update(21) is a step of 21 ms.
    game.Init(0);
  }
  void TearDown() override {
    // Unbound here because list and game die with the fixture, while the interface lives on.
    GetClientTimerInterface().UnbindSide();
    SetObjectTimerAccess(nullptr);
  }

  TInterfaceHolder<IEngineTimer> timers{"IEngineTimer.Client"};
  CTimerList list;
  // Declared after the list, and so destroyed before it, while the list still exists.
  ListReleaser releaser{list};
  CGameTimer game;
  CEngineTimer* main = nullptr;
};

TEST_F(BoundTimerInterfaceTest, OperationsActOnThisSidesTimers) {
  IEngineTimer& api = *timers.GetInterface();
  CEngineTimer* main2 = api.GetMainTimer();
  EXPECT_EQ(main2, main);
  // One reference belongs to the list and one to the caller of GetMainTimer, who must give it
  // back.
  EXPECT_EQ(main->GetRefCount(), 2u);
  EXPECT_EQ(api.ReleaseTimer(main2), 0);

  CEngineTimer* mine = api.CreateTimer();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(list.Count(), 2u);
  bool attached = true;
  EXPECT_EQ(api.IsAttached(mine, attached), 0);
  EXPECT_FALSE(attached);

  // Out-of-range scales are adjusted, not refused: 70000 is cut to 65535 and a denominator of 0
  // becomes 1.
  EXPECT_EQ(api.SetScale(mine, 70000, 0), 0);
  uint32_t numerator = 0, denominator = 0;
  EXPECT_EQ(api.GetScale(mine, numerator, denominator), 0);
  EXPECT_EQ(numerator, 65535u);
  EXPECT_EQ(denominator, 1u);
  EXPECT_EQ(api.SetScale(mine, 1, 2), 0);
  // The limits are given in the wrong order and come back sorted, as 3 and 50.
  EXPECT_EQ(api.SetFrameLimits(mine, 50, 3), 0);
  uint32_t minimum = 0, maximum = 0;
  EXPECT_EQ(api.GetFrameLimits(mine, minimum, maximum), 0);
  EXPECT_EQ(minimum, 3u);
  EXPECT_EQ(maximum, 50u);

  // Under the main timer, driven by the clock.
  EXPECT_EQ(api.AddChildTimer(main, mine), 0);
  EXPECT_EQ(api.IsAttached(mine, attached), 0);
  EXPECT_TRUE(attached);
  EXPECT_EQ(api.AddChildTimer(mine, main), 1);  // would close a loop
  // The 21 ms step at scale 1/2 is 10.5 ms, of which 10 whole milliseconds are reported. The
  // seconds agree with them: 0.01, not 0.0105.
  game.Update(21);
  uint32_t frameMs = 0, totalMs = 0;
  float frameSeconds = 0;
  double totalSeconds = 0;
  EXPECT_EQ(api.GetFrameMs(mine, frameMs), 0);
  EXPECT_EQ(api.GetTotalMs(mine, totalMs), 0);
  EXPECT_EQ(api.GetFrameSeconds(mine, frameSeconds), 0);
  EXPECT_EQ(api.GetTotalSeconds(mine, totalSeconds), 0);
  EXPECT_EQ(frameMs, 10u);
  EXPECT_EQ(totalMs, 10u);
  EXPECT_EQ(frameSeconds, 0.01f);
  EXPECT_EQ(totalSeconds, 0.01);

  bool paused = false;
  EXPECT_EQ(api.SetPaused(mine, true), 0);
  EXPECT_EQ(api.IsPaused(mine, paused), 0);
  EXPECT_TRUE(paused);
  game.Update(42);
  EXPECT_EQ(mine->GetFrameMs(), 3u);  // paused: its minimum

  // Detached, then attached at the top level of this side.
  EXPECT_EQ(api.DetachTimer(mine), 0);
  EXPECT_FALSE(mine->IsAttached());
  // Without this the timer would report its minimum of 3 again after the next update.
  EXPECT_EQ(api.SetPaused(mine, false), 0);
  // AttachTimer links the timer straight into the clock's top-level ring, so it is attached
  // although it has no parent.
  EXPECT_EQ(api.AttachTimer(mine), 0);
  EXPECT_EQ(mine->Parent(), nullptr);
  EXPECT_EQ(mine->ParentRing(), &game.TopLevel());
  // From 42 to 62 is a step of 20 ms, which halved gives the 10 below.
  game.Update(62);
  EXPECT_EQ(mine->GetFrameMs(), 10u);

  EXPECT_EQ(api.AddRefTimer(mine), 0);
  EXPECT_EQ(mine->GetRefCount(), 2u);
  EXPECT_EQ(api.ReleaseTimer(mine), 0);
  EXPECT_EQ(api.ReleaseTimer(mine), 0);  // the creator's reference: gone
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(BoundTimerInterfaceTest, ObjectsHoldACountedTimer) {
  IEngineTimer& api = *timers.GetInterface();
  FakeObject object;
  EXPECT_EQ(api.GetObjectTimer(AsObject(object)), nullptr);
  // The object's slot takes a reference of its own (1 to 2), and GetObjectTimer adds one for its
  // caller (2 to 3). Releasing that one and storing null bring the count back to 1.
  EXPECT_EQ(api.SetObjectTimer(AsObject(object), main), 0);
  EXPECT_EQ(main->GetRefCount(), 2u);
  CEngineTimer* got = api.GetObjectTimer(AsObject(object));
  EXPECT_EQ(got, main);
  EXPECT_EQ(main->GetRefCount(), 3u);
  api.ReleaseTimer(got);
  EXPECT_EQ(api.SetObjectTimer(AsObject(object), nullptr), 0);
  EXPECT_EQ(main->GetRefCount(), 1u);

  // Without an access function the slot cannot be reached, so setting is refused with 1 and
  // reading gives null.
  SetObjectTimerAccess(nullptr);
  EXPECT_EQ(api.SetObjectTimer(AsObject(object), main), 1);
  EXPECT_EQ(api.GetObjectTimer(AsObject(object)), nullptr);
}

TEST(UnboundTimerInterfaceTest, ASideWithoutTimersRefusesWhatNeedsThem) {
  TInterfaceHolder<IEngineTimer> server("IEngineTimer.Server");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->CreateTimer(), nullptr);
  EXPECT_EQ(server->GetMainTimer(), nullptr);
  CEngineTimer* timer = CEngineTimer::Create();
  ASSERT_NE(timer, nullptr);
  // The timer is valid, so the result is 1 and not 60: this side has no top level to attach it to.
  EXPECT_EQ(server->AttachTimer(timer), 1);
  EXPECT_FALSE(timer->IsAttached());
  timer->Release();
}

}  // namespace
}  // namespace qv
