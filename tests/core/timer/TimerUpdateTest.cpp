/*
 * Tests how timers turn elapsed time into whole-millisecond frames, a carried fraction and a
 * running total, alone, in a parent-child tree and under a game clock. The table test drives
 * single timers through `Update`, while the tree tests update the root and read the results
 * further down. Timers made by a list are released through `ListReleaser`, and those from
 * `CEngineTimer::Create` by an explicit `Release`. The last tests cover clock wrap-around, a very
 * deep chain and reference counting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/timer/EngineTimer.h"
#include "tests/core/timer/TimerTestSupport.h"

namespace qv {
namespace {

using timer_test::ListReleaser;

// State expected after one `Update`: `frameMs` is the whole part of the step, `fraction` the
// remainder carried into the next one, and `totalMs` the sum of the frames modulo 2^32.
struct Expected {
  double elapsedMs;
  uint32_t frameMs;
  double fraction;
  uint32_t totalMs;
};

// One timer runs through all `steps` of a case, so each row depends on the fraction and total left
// by the rows before it. The two limits may come in either order; the smaller one acts as the
// minimum.
struct UpdateCase {
  const char* name;
  uint32_t numerator;
  uint32_t denominator;
  uint32_t limitA;
  uint32_t limitB;
  bool paused;
  std::vector<Expected> steps;
};

constexpr uint32_t kNoMax = 0xffffffffu;

// At scale 1/2, 3 ms gives 1.5: frame 1, fraction 0.5. The next 3 ms gives 1.5 + 0.5 = 2: frame 2,
// fraction 0. A step raised to the minimum or cut to the maximum leaves fraction 0, so clamped
// time isn't carried over. In the wrap case 4294967000 + 500 - 4294967296 = 204.
TEST(TimerUpdateTest, FrameFractionAndTotalFollowScaleLimitsAndPause) {
  const UpdateCase cases[] = {
      {"fraction carries", 1, 1, 0, kNoMax, false, {{0.4, 0, 0.4, 0}, {0.4, 0, 0.8, 0}, {0.4, 1, 0.2, 1}}},
      {"minimum 10 with 3 ms", 1, 1, 10, kNoMax, false, {{3, 10, 0, 10}, {12.5, 12, 0.5, 22}}},
      {"maximum 100 with 250 ms", 1, 1, 100, 0, false, {{250, 100, 0, 100}, {99.5, 99, 0.5, 199}}},
      {"maximum reached exactly clears the fraction", 1, 1, 0, 10, false, {{10.25, 10, 0, 10}}},
      {"paused gives the minimum", 1, 1, 5, 50, true, {{16, 5, 0, 5}, {16, 5, 0, 10}}},
      {"paused without a minimum stands still", 1, 1, 0, kNoMax, true, {{16, 0, 0, 0}}},
      {"scale 1/2", 1, 2, 0, kNoMax, false, {{3, 1, 0.5, 1}, {3, 2, 0, 3}, {1, 0, 0.5, 3}}},
      {"scale 3/2 under a minimum of 4", 3, 2, 4, 6, false, {{2, 4, 0, 4}, {3, 4, 0.5, 8}}},
      {"numerator 70000 becomes 65535, denominator 0 becomes 1",
       70000,
       0,
       0,
       kNoMax,
       false,
       {{1, 65535, 0, 65535}}},
      {"denominator 70000 becomes 65535", 65535, 70000, 0, kNoMax, false, {{2.5, 2, 0.5, 2}}},
      {"total wraps at 32 bits",
       1,
       1,
       0,
       kNoMax,
       false,
       {{4294967000.0, 4294967000u, 0, 4294967000u}, {500, 500, 0, 204}}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    CEngineTimer* timer = CEngineTimer::Create();
    ASSERT_NE(timer, nullptr);
    timer->SetScale(c.numerator, c.denominator);
    timer->SetFrameLimits(c.limitA, c.limitB);
    timer->SetPaused(c.paused);
    for (const Expected& step : c.steps) {
      timer->Update(step.elapsedMs);
      EXPECT_EQ(timer->GetFrameMs(), step.frameMs);
      // Needs a tolerance because values such as 0.4 have no exact binary form, so their sums are
      // slightly off.
      EXPECT_NEAR(timer->GetFraction(), step.fraction, 1e-9);
      EXPECT_EQ(timer->GetTotalMs(), step.totalMs);
      // The division is done in double and only then narrowed to float; exact equality holds only
      // if the timer rounds the same way.
      EXPECT_EQ(timer->GetFrameSeconds(), static_cast<float>(step.frameMs / 1000.0));
      EXPECT_EQ(timer->GetTotalSeconds(), step.totalMs / 1000.0);
    }
    timer->Release();
  }
}

TEST(TimerUpdateTest, ScaleAndLimitsAreNormalised) {
  CEngineTimer* timer = CEngineTimer::Create();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetScaleNumerator(), 1u);
  EXPECT_EQ(timer->GetScaleDenominator(), 1u);
  EXPECT_EQ(timer->GetMinFrameMs(), 0u);
  EXPECT_EQ(timer->GetMaxFrameMs(), kNoMax);
  EXPECT_EQ(timer->GetId(), -1);
  timer->SetScale(70000, 0);
  EXPECT_EQ(timer->GetScaleNumerator(), 65535u);
  EXPECT_EQ(timer->GetScaleDenominator(), 1u);
  // Passed larger first on purpose: the pair is sorted into minimum 30 and maximum 90.
  timer->SetFrameLimits(90, 30);
  EXPECT_EQ(timer->GetMinFrameMs(), 30u);
  EXPECT_EQ(timer->GetMaxFrameMs(), 90u);
  timer->Release();
}

// parent (limits 20..30) → child (1/1) → grandchild (1/2).
class TimerTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = list.CreateTimer();
    child = list.CreateTimer();
    grandchild = list.CreateTimer();
    ASSERT_TRUE(parent && child && grandchild);
    parent->SetFrameLimits(20, 30);
    ASSERT_TRUE(parent->AddChild(*child));
    ASSERT_TRUE(child->AddChild(*grandchild));
    grandchild->SetScale(1, 2);
  }

  CTimerList list;
  // Must be declared after `list`: it binds a reference to it, and members are destroyed in
  // reverse order, so `Destroy` runs while the list still exists.
  ListReleaser releaser{list};
  CEngineTimer* parent = nullptr;
  CEngineTimer* child = nullptr;
  CEngineTimer* grandchild = nullptr;
};

// Each child is fed its parent's clamped result, then applies its own scale. The grandchild
// therefore gets 20 / 2 = 10, then 30 / 2 = 15, for a total of 25.
TEST_F(TimerTreeTest, ChildrenReceiveTheClampedScaledTime) {
  parent->Update(3);  // below the minimum: the children get 20
  EXPECT_EQ(parent->GetFrameMs(), 20u);
  EXPECT_EQ(child->GetFrameMs(), 20u);
  EXPECT_EQ(grandchild->GetFrameMs(), 10u);

  parent->Update(100);  // above the maximum: the children get 30
  EXPECT_EQ(parent->GetFrameMs(), 30u);
  EXPECT_EQ(child->GetFrameMs(), 30u);
  EXPECT_EQ(grandchild->GetFrameMs(), 15u);
  EXPECT_EQ(grandchild->GetTotalMs(), 25u);

  parent->SetScale(2, 1);
  parent->SetFrameLimits(0, 10);
  parent->Update(8);  // scaled 16, clamped to 10 for the children
  EXPECT_EQ(child->GetFrameMs(), 10u);
}

// A pause doesn't stop the children when the parent has a minimum: they get 5 ms, which the
// grandchild halves to 2.5, giving frame 2 and fraction 0.5.
TEST_F(TimerTreeTest, APausedParentHandsItsMinimumDown) {
  parent->SetPaused(true);
  parent->SetFrameLimits(5, 30);
  parent->Update(16);
  EXPECT_EQ(parent->GetFrameMs(), 5u);
  EXPECT_EQ(child->GetFrameMs(), 5u);
  EXPECT_EQ(grandchild->GetFrameMs(), 2u);
  EXPECT_NEAR(grandchild->GetFraction(), 0.5, 1e-12);
}

TEST_F(TimerTreeTest, ATimerCannotBecomeItsOwnAncestor) {
  EXPECT_FALSE(parent->AddChild(*parent));
  EXPECT_FALSE(grandchild->AddChild(*parent));
  // Linking straight into a child list must refuse a cycle too, not just `AddChild`.
  EXPECT_FALSE(CTimerList::Link(grandchild->Children(), *child));
  EXPECT_FALSE(parent->IsAttached());
  EXPECT_EQ(child->Parent(), parent);
  EXPECT_EQ(grandchild->Parent(), child);
  EXPECT_TRUE(grandchild->Children().IsEmpty());

  // Moving a timer elsewhere in its own tree is fine.
  EXPECT_TRUE(parent->AddChild(*grandchild));
  EXPECT_EQ(grandchild->Parent(), parent);
  EXPECT_EQ(parent->Children().First(), grandchild);  // linked at the front
  EXPECT_EQ(parent->Children().Count(), 2u);
}

TEST_F(TimerTreeTest, ReleasingAParentDetachesItsChildren) {
  // The live count covers timers outside this list as well, so the test compares against a
  // starting value instead of a fixed number.
  const uint32_t live = CEngineTimer::LiveCount();
  EXPECT_EQ(child->AddRef(), 2u);
  EXPECT_EQ(child->Release(), 1u);
  EXPECT_EQ(parent->Release(), 0u);
  // The timer is gone once its count reaches 0, so the fixture's pointer is cleared.
  parent = nullptr;
  EXPECT_EQ(CEngineTimer::LiveCount(), live - 1);
  EXPECT_FALSE(child->IsAttached());
  EXPECT_EQ(grandchild->Parent(), child);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.First(), child);
}

TEST_F(TimerTreeTest, ListResetsFramesButKeepsTotals) {
  parent->Update(25);
  list.ResetFrames();
  for (CEngineTimer* t : {parent, child, grandchild}) {
    EXPECT_EQ(t->GetFrameMs(), 0u);
    EXPECT_EQ(t->GetFrameSeconds(), 0.0f);
    EXPECT_NE(t->GetTotalMs(), 0u);
  }
  parent->ResetTotal();
  EXPECT_EQ(parent->GetTotalMs(), 0u);
  EXPECT_EQ(parent->GetTotalSeconds(), 0.0);
}

// The game timer takes its clock as a plain function, so the fake time has to live in a global.
uint32_t g_fakeNow = 0;
uint32_t FakeClock() { return g_fakeNow; }

TEST(GameTimerTest, TheClockDrivesOnlyAttachedTimersAcrossTheWrap) {
  CTimerList list;
  ListReleaser releaser{list};
  CGameTimer game(&FakeClock);
  CEngineTimer* top = list.CreateTimer();
  CEngineTimer* below = list.CreateTimer();
  CEngineTimer* loose = list.CreateTimer();
  ASSERT_TRUE(top && below && loose);
  ASSERT_TRUE(CTimerList::Link(game.TopLevel(), *top));
  ASSERT_TRUE(top->AddChild(*below));

  // Starts 16 ms before the 32-bit clock wraps and ends 16 ms after it; unsigned subtraction still
  // gives 0x10 - 0xfffffff0 = 32.
  g_fakeNow = 0xfffffff0u;
  game.Init();
  g_fakeNow = 0x10;
  game.Update();
  EXPECT_EQ(game.GetLastUpdateMs(), 0x10u);
  EXPECT_EQ(top->GetFrameMs(), 32u);
  EXPECT_EQ(below->GetFrameMs(), 32u);
  EXPECT_EQ(loose->GetFrameMs(), 0u);

  top->Detach();
  game.Update(0x20);
  EXPECT_EQ(top->GetFrameMs(), 32u);  // detached timers keep their values
  EXPECT_EQ(top->GetTotalMs(), 32u);

  ASSERT_TRUE(CTimerList::Link(game.TopLevel(), *top));
  // Detaches the top-level timer only; `below` stays linked to its parent.
  game.Term();
  EXPECT_FALSE(top->IsAttached());
  EXPECT_TRUE(below->IsAttached());
}

TEST(GameTimerTest, AVeryDeepTreeUpdatesWithoutRecursion) {
  // Deep enough that one stack frame per level would risk overflowing the stack.
  constexpr int kDepth = 200000;
  CTimerList list;
  ListReleaser releaser{list};
  CGameTimer game;
  // Built from the bottom up (each new timer takes the chain so far as its child), so the
  // deepest timer is the first one.
  CEngineTimer* deepest = list.CreateTimer();
  ASSERT_NE(deepest, nullptr);
  CEngineTimer* top = deepest;
  for (int i = 1; i < kDepth; ++i) {
    CEngineTimer* next = list.CreateTimer();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->AddChild(*top));
    top = next;
  }
  ASSERT_TRUE(CTimerList::Link(game.TopLevel(), *top));
  game.Init(0);
  game.Update(16);
  EXPECT_EQ(deepest->GetFrameMs(), 16u);
  EXPECT_EQ(deepest->GetTotalMs(), 16u);
}

// Taking the new reference before dropping the old one keeps a timer alive when both are the same
// and the ref is its last holder. Here the count stays at 2, one for the test and one for `ref`,
// and falls to 1 when the scope ends.
TEST(EngineTimerRefTest, AssignTakesTheNewReferenceFirst) {
  CEngineTimer* timer = CEngineTimer::Create();
  ASSERT_NE(timer, nullptr);
  {
    EngineTimerRef ref;
    ref.Assign(timer);
    EXPECT_EQ(timer->GetRefCount(), 2u);
    ref.Assign(timer);
    EXPECT_EQ(timer->GetRefCount(), 2u);
    EXPECT_EQ(ref.Get(), timer);
  }
  EXPECT_EQ(timer->GetRefCount(), 1u);
  timer->Release();
}

}  // namespace
}  // namespace qv
