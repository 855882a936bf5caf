// The bubble manager: which objects enter, refresh and leave in one update, the per-update
// limits, the handle rules, and callbacks that call back into the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/world/bubble/BubbleMgrImpl.h"
#include "tests/world/bubble/BubbleTestSupport.h"

namespace qv::test {
namespace {

// Drives bubble managers through updates and checks which objects they report and count as inside.
// A typical test adds a category whose callbacks feed a BubbleRecorder, adds objects under
// distinct user values, then places the viewers and updates. TakeEvents hands over what was
// reported since the last call, so setup updates are followed by a call that discards their
// events. Tests of the per-update limits repeat an update and watch the work advance in portions,
// while the handle tests follow the link between a handle, its entry and its manager.
constexpr uint32_t kCategory = 7;

TEST(BubbleMgrRegistration, ThreeSeparateManagersAreRegistered) {
  const char* names[] = {"IBubbleMgr.Default", "IBubbleMgr.Server", "IBubbleMgr.Client"};
  IBubbleMgr* expected[] = {&GetDefaultBubbleMgr(), &GetServerBubbleMgr(), &GetClientBubbleMgr()};
  for (int i = 0; i < 3; ++i) {
    TInterfaceHolder<IBubbleMgr> holder(names[i]);
    ASSERT_EQ(holder.GetInterface(), expected[i]) << names[i];
    EXPECT_STREQ(holder->GetClassName(), "CBubbleMgr");
  }
  // Matching each name to its getter would also succeed if all three getters returned one object,
  // so the pointers are compared in pairs too.
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[1], expected[2]);
  EXPECT_NE(expected[0], expected[2]);
}

// The budget is held to 4096 and both per-update limits are held to the stored budget. So 5000,
// 100, 10 is stored as 4096, 100, 10, while 50, 100, 100 becomes 50, 50, 50.
TEST(BubbleMgrCategories, LimitsAreClampedAndADuplicateIdIsIgnored) {
  const struct {
    uint32_t budget, maxEnters, maxLeaves;
    uint32_t storedBudget, storedEnters, storedLeaves;
  } cases[] = {
      {5000, 100, 10, 4096, 100, 10},
      {50, 100, 100, 50, 50, 50},
      {4096, 4096, 4096, 4096, 4096, 4096},
      {0, 3, 3, 0, 0, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 4096, 4096, 1},
  };
  for (const auto& c : cases) {
    CBubbleMgr mgr;
    BubbleRecorder recorder;
    ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, c.budget, c.maxEnters, c.maxLeaves)));
    // The duplicate asks for limits of 1, so the stored values checked below would show it if it
    // had overwritten the first category.
    EXPECT_FALSE(mgr.AddCategory(recorder.Category(kCategory, 1, 1, 1)));
    const BubbleCategory* stored = mgr.FindCategory(kCategory);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->budget, c.storedBudget) << c.budget;
    EXPECT_EQ(stored->maxEnters, c.storedEnters) << c.budget;
    EXPECT_EQ(stored->maxLeaves, c.storedLeaves) << c.budget;
  }
}

TEST(BubbleMgrUpdate, ViewerAndFrustumCountsAreClampedAndNullArraysCountAsNone) {
  // The manager has no categories here, so the contents of these arrays do not matter; six of each
  // is two more than the manager stores.
  BubbleFrustum frusta[6];
  Sphere viewers[6];
  const struct {
    const BubbleFrustum* frusta;
    uint32_t frustumCount;
    const Sphere* viewers;
    uint32_t viewerCount;
    uint32_t storedFrusta, storedViewers;
  } cases[] = {
      {frusta, 6, viewers, 6, 4, 4},
      {frusta, 2, viewers, 3, 2, 3},
      {nullptr, 3, nullptr, 5, 0, 0},
      {frusta, 0, viewers, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CBubbleMgr mgr;
    mgr.Update(c.frusta, c.frustumCount, c.viewers, c.viewerCount);
    EXPECT_EQ(mgr.GetFrustumCount(), c.storedFrusta);
    EXPECT_EQ(mgr.GetViewerCount(), c.storedViewers);
  }
}

// One object, one update: what it is told. "Inside" objects are brought in first by an update
// with a viewer on them, with the band of the case.
TEST(BubbleMgrUpdate, OneObjectEntersRefreshesOrLeavesAsItsDistanceSays) {
  const float nan = std::nanf("");
  const Vec3 origin{0, 0, 0};
  const Vec3 far4{1e6f, 0, 0};
  enum Outcome { kNothing, kEnters, kRefreshed, kLeaves };
  // Distances act through their truncated keys: 10.5 gives key 10 and the object stays, 11.5 gives
  // key 11 and it may leave. A refresh needs a key above 10 in the same way, so an object 8 away
  // is left alone although its band starts at 50. Without viewers the squared distance is the
  // largest float, which gets the same out-of-range key as an object 3e9 away; such objects
  // neither enter nor leave.
  const struct {
    const char* name;
    Vec3 centre;
    float reach;
    bool inside;
    BubbleBand band;
    std::vector<Vec3> viewers;
    Outcome outcome;
  } cases[] = {
      {"no viewers: an out-object stays out", {5, 0, 0}, 100, false, {}, {}, kNothing},
      {"no viewers: an in-object stays in", {50, 0, 0}, 10, true, {}, {}, kNothing},
      {"within one unit of a viewer enters", {0.5f, 0, 0}, 2, false, {}, {origin}, kEnters},
      {"on the viewer enters", {0, 0, 0}, 1, false, {}, {origin}, kEnters},
      {"within reach enters", {30, 0, 0}, 40, false, {}, {origin}, kEnters},
      {"exactly at its reach stays out", {3, 0, 0}, 3, false, {}, {origin}, kNothing},
      {"out of reach stays out", {30, 0, 0}, 20, false, {}, {origin}, kNothing},
      {"key 10 out of reach never leaves by update", {10.5f, 0, 0}, 5, true, {}, {origin}, kNothing},
      {"key 11 out of reach leaves", {11.5f, 0, 0}, 5, true, {}, {origin}, kLeaves},
      {"a distance beyond the int range never enters", {3e9f, 0, 0}, 1e10f, false, {}, {origin}, kNothing},
      {"a distance beyond the int range never leaves", {3e9f, 0, 0}, 1, true, {}, {origin}, kNothing},
      {"a NaN centre never enters", {nan, 0, 0}, 100, false, {}, {origin}, kNothing},
      {"nearer than its band is refreshed", {20, 0, 0}, 100, true, {50, kFar}, {origin}, kRefreshed},
      {"beyond its band is refreshed", {80, 0, 0}, 100, true, {0, 60}, {origin}, kRefreshed},
      {"within its band is left alone", {55, 0, 0}, 100, true, {50, 60}, {origin}, kNothing},
      {"out of band with key 10 is left alone", {8, 0, 0}, 100, true, {50, kFar}, {origin}, kNothing},
      {"out of reach and out of band only leaves", {200, 0, 0}, 100, true, {0, 60}, {origin}, kLeaves},
      {"the nearest viewer counts", {11.5f, 0, 0}, 5, true, {}, {far4, {10, 0, 0}}, kNothing},
      {"a fifth viewer takes no part", {0, 0, 0}, 10, false, {}, {far4, far4, far4, far4, origin}, kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBubbleMgr mgr;
    BubbleRecorder recorder;
    ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 10, 10, 10)));
    BubbleHandle handle;
    ASSERT_TRUE(mgr.AddObject(&handle, kCategory, {c.centre, c.reach}, 42));
    if (c.inside) {
      recorder.bands[42] = c.band;
      // With a viewer at its centre the distance is 0, so even the object 3e9 from the origin gets
      // in. The events of this update are then discarded, so that the setup enter is not taken for
      // the outcome.
      UpdateWith(mgr, {c.centre});
      ASSERT_EQ(mgr.CountInside(kCategory), 1u);
      recorder.TakeEvents();
    }
    std::vector<Sphere> viewers;
    // The viewer's own radius does not extend the reach: an object 3 away with reach 3 is expected
    // to stay out although the viewer's radius is 1.
    for (const Vec3& v : c.viewers) viewers.push_back({v, 1.0f});
    mgr.Update(nullptr, 0, viewers.data(), static_cast<uint32_t>(viewers.size()));
    const BubbleEvents events = recorder.TakeEvents();
    const std::set<uint32_t> none, one{42};
    EXPECT_EQ(events.entered, c.outcome == kEnters ? one : none);
    EXPECT_EQ(events.refreshed, c.outcome == kRefreshed ? one : none);
    EXPECT_EQ(events.left, c.outcome == kLeaves ? one : none);
    // Being refreshed or left alone keeps an object inside; only an enter or a leave changes the
    // count.
    const bool insideAfter = c.outcome == kEnters || (c.inside && c.outcome != kLeaves);
    EXPECT_EQ(mgr.CountInside(kCategory), insideAfter ? 1u : 0u);
  }
}

// Objects on the x axis at distinct distances 20, 25, 30, ... (keys all above 10), every one
// within reach of a viewer at the origin; user value i is the i-th nearest.
std::vector<BubbleHandle> AddRow(CBubbleMgr& mgr, uint32_t count, float reach = 1e6f) {
  // The vector gets its full size before any handle's address is passed to AddObject, so no growth
  // can move a handle that is already in use.
  std::vector<BubbleHandle> handles(count);
  for (uint32_t i = 0; i < count; ++i)
    EXPECT_TRUE(mgr.AddObject(&handles[i], kCategory, {{20.0f + 5.0f * i, 0, 0}, reach}, i));
  return handles;
}

// Both ends are included, so Range(7, 9) is {7, 8, 9}; a first above last gives an empty set.
std::set<uint32_t> Range(uint32_t first, uint32_t last) {
  std::set<uint32_t> values;
  for (uint32_t v = first; v <= last; ++v) values.insert(v);
  return values;
}

TEST(BubbleMgrLimits, EntersPerUpdateStopAtMaxEntersAndTheBudget) {
  // Each update lets in the smaller of maxEnters and the places left in the budget. With a budget
  // of 8 and maxEnters 3 the count goes 3, 6, 8, since the third update finds only two places, and
  // then stays at 8.
  const struct {
    uint32_t budget, maxEnters, objects;
    std::vector<uint32_t> insideAfterEachUpdate;
  } cases[] = {
      {8, 3, 20, {3, 6, 8, 8}},
      {50, 100, 60, {50, 50}},
      {5000, 5000, 4200, {4096, 4096}},
      {10, 0, 5, {0, 0}},
      {0, 5, 5, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    CBubbleMgr mgr;
    BubbleRecorder recorder;
    ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, c.budget, c.maxEnters, 0)));
    std::vector<BubbleHandle> handles = AddRow(mgr, c.objects);
    for (uint32_t expected : c.insideAfterEachUpdate) {
      UpdateWith(mgr, {{0, 0, 0}});
      EXPECT_EQ(mgr.CountInside(kCategory), expected);
    }
  }
}

// The ten objects stand at 20 to 65 and all are within reach, so only the order of choice decides
// who enters. The first update takes 55, 60 and 65, which are values 7 to 9, and the second takes
// the next three inward.
TEST(BubbleMgrLimits, TheFarthestCandidatesAreChosenFirst) {
  CBubbleMgr mgr;
  BubbleRecorder recorder;
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 100, 3, 2)));
  std::vector<BubbleHandle> handles = AddRow(mgr, 10);
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(recorder.TakeEvents().entered, Range(7, 9));
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(recorder.TakeEvents().entered, Range(4, 6));
  // Value 9 stands at 20 + 5 * 9 = 65.
  EXPECT_EQ(recorder.lastDistance[9], 65.0f);  // the key, as a float
}

TEST(BubbleMgrLimits, LeavesAndRefreshesPerUpdateStopAtMaxLeaves) {
  // Six objects at two per update take three updates, and the fourth expects an empty set to show
  // that nothing is reported twice. With maxLeaves 0 neither update reports anything, although
  // every object is out of reach.
  const struct {
    const char* name;
    uint32_t maxLeaves;
    bool leaving;  // else refreshed
    std::vector<std::set<uint32_t>> perUpdate;
  } cases[] = {
      {"two leave at a time, farthest first", 2, true, {Range(4, 5), Range(2, 3), Range(0, 1), {}}},
      {"all leave at once", 10, true, {Range(0, 5), {}}},
      {"none may leave", 0, true, {{}, {}}},
      {"two refreshed at a time, farthest first", 2, false, {Range(4, 5), Range(2, 3), Range(0, 1), {}}},
      {"all refreshed at once", 6, false, {Range(0, 5), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBubbleMgr mgr;
    BubbleRecorder recorder;
    ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 100, 100, c.maxLeaves)));
    std::vector<BubbleHandle> handles = AddRow(mgr, 6, 100.0f);
    // In-objects nearer than their band are refreshed (the refresh callback puts them back).
    if (!c.leaving)
      for (uint32_t v = 0; v < 6; ++v) recorder.bands[v] = {1000.0f, kFar};
    // All six stand 20 to 45 from the origin, within their reach of 100, and the category admits
    // up to 100 per update, so one update brings them all in.
    UpdateWith(mgr, {{0, 0, 0}});
    ASSERT_EQ(mgr.CountInside(kCategory), 6u);
    recorder.TakeEvents();
    // Out of everyone's reach (100) for leaving; the same viewer for refreshing.
    const Vec3 viewer = c.leaving ? Vec3{-200, 0, 0} : Vec3{0, 0, 0};
    // From -200 the nearest object is 220 away and the farthest 245, so all are candidates to
    // leave in every update until they are gone.
    for (const std::set<uint32_t>& expected : c.perUpdate) {
      UpdateWith(mgr, {viewer});
      const BubbleEvents events = recorder.TakeEvents();
      EXPECT_EQ(c.leaving ? events.left : events.refreshed, expected);
      EXPECT_TRUE(events.entered.empty());
    }
  }
}

// A refused object stays outside and is the farthest candidate again next time. With maxEnters 1
// the refusal also uses up the update's single enter, so value 0 is not offered until value 1 has
// been accepted.
TEST(BubbleMgrEnter, AnEnterAnsweredFalseIsOfferedAgain) {
  CBubbleMgr mgr;
  BubbleRecorder recorder;
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 10, 1, 1)));
  std::vector<BubbleHandle> handles = AddRow(mgr, 2);
  recorder.accept = [](uint32_t) { return false; };
  for (int i = 0; i < 3; ++i) {
    UpdateWith(mgr, {{0, 0, 0}});
    const BubbleEvents events = recorder.TakeEvents();
    EXPECT_EQ(events.offered, std::set<uint32_t>{1});
    EXPECT_TRUE(events.entered.empty());
  }
  // With no accept function set the recorder accepts every offer, so value 1 now gets in, and the
  // following update reaches value 0.
  recorder.accept = nullptr;
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(recorder.TakeEvents().entered, std::set<uint32_t>{1});
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(recorder.TakeEvents().entered, std::set<uint32_t>{0});
}

TEST(BubbleMgrObjects, RemovingAnInObjectCallsNoLeaveAndFreesItsPlace) {
  CBubbleMgr mgr;
  BubbleRecorder recorder;
  // A budget of 1 means value 0 can enter only once value 1 has given up its place, which makes
  // the freed place visible.
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 1, 1, 1)));
  std::vector<BubbleHandle> handles = AddRow(mgr, 2);
  UpdateWith(mgr, {{0, 0, 0}});
  ASSERT_EQ(recorder.TakeEvents().entered, std::set<uint32_t>{1});
  mgr.RemoveObject(&handles[1]);
  EXPECT_EQ(handles[1].entry, nullptr);
  EXPECT_EQ(handles[1].manager, nullptr);
  EXPECT_EQ(mgr.CountInside(kCategory), 0u);
  mgr.RemoveObject(&handles[1]);  // an empty handle: nothing
  mgr.RemoveObject(nullptr);
  // The only object still registered is outside, so there is nothing to take out.
  mgr.LeaveAll();
  UpdateWith(mgr, {{0, 0, 0}});
  // No events were taken since the removal, so the empty left set covers RemoveObject, LeaveAll
  // and the update together.
  const BubbleEvents events = recorder.TakeEvents();
  EXPECT_TRUE(events.left.empty());
  EXPECT_EQ(events.entered, std::set<uint32_t>{0});
}

TEST(BubbleMgrObjects, AddObjectChecksTheCategoryBeforeReplacingTheHandlesObject) {
  CBubbleMgr mgr;
  CBubbleMgr other;
  BubbleRecorder recorder;
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 4, 4, 4)));
  // Both managers use the same category id, so the handle can move between them without any change
  // but the manager it belongs to.
  ASSERT_TRUE(other.AddCategory(recorder.Category(kCategory, 4, 4, 4)));
  BubbleHandle handle;
  ASSERT_TRUE(mgr.AddObject(&handle, kCategory, {{20, 0, 0}, 100}, 1));
  UpdateWith(mgr, {{0, 0, 0}});
  ASSERT_EQ(mgr.CountInside(kCategory), 1u);
  recorder.TakeEvents();
  // The entry is remembered so that the refused call below can be shown to have left the very same
  // object in place, not an equal new one.
  BubbleEntry* first = handle.entry;

  // An unknown category: the handle keeps its object, which stays in.
  EXPECT_FALSE(mgr.AddObject(&handle, kCategory + 1, {{0, 0, 0}, 1}, 2));
  EXPECT_EQ(handle.entry, first);
  EXPECT_EQ(mgr.CountInside(kCategory), 1u);
  EXPECT_FALSE(mgr.AddObject(nullptr, kCategory, {{0, 0, 0}, 1}, 2));

  // A known one: the old object goes silently and the new one starts out.
  ASSERT_TRUE(mgr.AddObject(&handle, kCategory, {{30, 0, 0}, 100}, 3));
  EXPECT_EQ(handle.manager, &mgr);
  // The replacement is also within reach, but it counts as outside until an update lets it in; it
  // does not inherit the old object's place.
  EXPECT_EQ(mgr.CountInside(kCategory), 0u);
  UpdateWith(mgr, {{0, 0, 0}});
  BubbleEvents events = recorder.TakeEvents();
  EXPECT_TRUE(events.left.empty());
  EXPECT_EQ(events.entered, std::set<uint32_t>{3});

  // Moving the handle to another manager takes the object out of the first one.
  ASSERT_TRUE(other.AddObject(&handle, kCategory, {{30, 0, 0}, 100}, 4));
  EXPECT_EQ(handle.manager, &other);
  EXPECT_EQ(mgr.CountInside(kCategory), 0u);
  // Removing through the wrong manager reaches the right one.
  UpdateWith(other, {{0, 0, 0}});
  ASSERT_EQ(other.CountInside(kCategory), 1u);
  // The handle still names `other` as its manager, so the count that must drop is that of `other`,
  // not of `mgr`.
  mgr.RemoveObject(&handle);
  EXPECT_EQ(handle.entry, nullptr);
  EXPECT_EQ(other.CountInside(kCategory), 0u);
}

TEST(BubbleMgrObjects, LeaveAllTakesOutEveryInObjectEvenThoseUpdateWouldKeep) {
  CBubbleMgr mgr;
  BubbleRecorder recorder;
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, 10, 10, 10)));
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory + 1, 10, 10, 10)));
  BubbleHandle near, far, other;
  ASSERT_TRUE(mgr.AddObject(&near, kCategory, {{5, 0, 0}, 6}, 1));  // key 5 once the viewer moves
  ASSERT_TRUE(mgr.AddObject(&far, kCategory, {{50, 0, 0}, 100}, 2));
  ASSERT_TRUE(mgr.AddObject(&other, kCategory + 1, {{50, 0, 0}, 100}, 3));
  UpdateWith(mgr, {{0, 0, 0}});
  ASSERT_EQ(recorder.TakeEvents().entered, Range(1, 3));
  // The distance of `near` grows from 5 to 6, which equals its reach and so counts as outside it.
  // Key 6 is not above 10, however, so the update does not make it leave, and LeaveAll has an
  // object to take out that Update would have kept.
  UpdateWith(mgr, {{-1, 0, 0}});  // `near` is now out of reach but within 10 units: it stays
  ASSERT_TRUE(recorder.TakeEvents().left.empty());
  mgr.LeaveAll();
  EXPECT_EQ(recorder.TakeEvents().left, Range(1, 3));
  EXPECT_EQ(mgr.CountInside(kCategory) + mgr.CountInside(kCategory + 1), 0u);
  // LeaveAll leaves the objects registered, so the next update can bring all three back in.
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(recorder.TakeEvents().entered, Range(1, 3));
}

TEST(BubbleMgrCallbacks, MissingCallbacksAreSafe) {
  CBubbleMgr mgr;
  const BubbleCategory noEnter{1, 10, 10, 10, nullptr, nullptr, nullptr};
  BubbleRecorder recorder;
  // The enter callback stays in place so that objects of this category can get inside, where the
  // missing refresh and leave callbacks come into play.
  BubbleCategory noRefreshNoLeave = recorder.Category(2, 10, 10, 10);
  noRefreshNoLeave.refresh = nullptr;
  noRefreshNoLeave.leave = nullptr;
  ASSERT_TRUE(mgr.AddCategory(noEnter));
  ASSERT_TRUE(mgr.AddCategory(noRefreshNoLeave));
  BubbleHandle refused, refreshed, leaving;
  ASSERT_TRUE(mgr.AddObject(&refused, 1, {{20, 0, 0}, 100}, 1));
  ASSERT_TRUE(mgr.AddObject(&refreshed, 2, {{20, 0, 0}, 100}, 2));
  ASSERT_TRUE(mgr.AddObject(&leaving, 2, {{60, 0, 0}, 100}, 3));
  recorder.bands[2] = {1000, kFar};  // always nearer than its band
  UpdateWith(mgr, {{0, 0, 0}});
  EXPECT_EQ(mgr.CountInside(1), 0u);  // a missing enter callback refuses
  EXPECT_EQ(mgr.CountInside(2), 2u);
  // From -50, `refreshed` is 70 away, within its reach of 100 but nearer than its band, so it is
  // due for a refresh. `leaving` is 110 away and goes out; the count drops to 1 even with no
  // callback to tell.
  UpdateWith(mgr, {{-50, 0, 0}});  // `leaving` out of reach, `refreshed` out of band
  EXPECT_EQ(mgr.CountInside(2), 1u);
  mgr.LeaveAll();
  EXPECT_EQ(mgr.CountInside(2), 0u);
}

// Callbacks that remove, replace and add objects, add categories, call LeaveAll and Update while
// an update runs. Afterwards the manager must still agree with itself: the in-count matches what
// a final LeaveAll reports, every value it reports belongs to a live object, and the budget held
// throughout. Run under AddressSanitizer, this also proves no retired entry was touched after
// being freed.
TEST(BubbleMgrCallbacks, CallingBackIntoTheManagerDuringUpdateIsSafe) {
  // With 64 objects and only 24 places, updates have more candidates than they can admit, so a
  // callback can hit objects still waiting as well as those inside.
  constexpr uint32_t kObjects = 64;
  constexpr uint32_t kBudget = 24;
  CBubbleMgr mgr;
  BubbleRecorder recorder;
  ASSERT_TRUE(mgr.AddCategory(recorder.Category(kCategory, kBudget, 12, 12)));
  std::vector<BubbleHandle> handles(kObjects);
  std::map<uint32_t, uint32_t> handleOfValue;  // live objects only
  uint32_t nextValue = 0;
  auto place = [&](uint32_t h, float x) {
    if (handles[h].entry != nullptr) {
      // The map is keyed by user value, so the value held by this handle has to be searched for.
      // The loop breaks right after the erase because the iterator is no longer valid then.
      for (auto it = handleOfValue.begin(); it != handleOfValue.end(); ++it)
        if (it->second == h) {
          handleOfValue.erase(it);
          break;
        }
    }
    // Every added object gets a value not used before, so an event for a replaced object cannot be
    // mistaken for one about its successor.
    const uint32_t value = nextValue++;
    ASSERT_TRUE(mgr.AddObject(&handles[h], kCategory, {{x, 0, 0}, 60.0f}, value));
    handleOfValue[value] = h;
  };
  // A value that was never given out, or whose object is already gone, is ignored, so callers may
  // pass any neighbouring value without checking it.
  auto remove = [&](uint32_t value) {
    auto it = handleOfValue.find(value);
    if (it == handleOfValue.end()) return;
    // The removal comes before the erase because the map entry supplies the handle's index.
    mgr.RemoveObject(&handles[it->second]);
    handleOfValue.erase(it);
  };
  for (uint32_t h = 0; h < kObjects; ++h) place(h, 12.0f + 3.0f * h);

  uint32_t extraCategory = 100;
  auto meddle = [&](uint32_t value) {
    // The user value alone selects the action, so the mix does not depend on which callback runs.
    // Value 3 puts a new object at x = 23 into handle 21, replacing whatever that handle held, and
    // value 6 satisfies 6 % 4 == 2 and calls LeaveAll.
    switch (value % 9) {
      case 0: remove(value); break;                                   // itself
      case 1: remove(value + 1); break;                               // a later candidate, maybe
      case 2: remove(value - 2); break;                               // an earlier one, maybe
      case 3: place((value * 7) % kObjects, 20.0f + value % 50); break;  // replace some handle's object
      case 4: mgr.AddCategory(recorder.Category(extraCategory++, 4, 4, 4)); break;
      case 5: UpdateWith(mgr, {{0, 0, 0}}); break;                    // nested: ignored
      case 6: if (value % 4 == 2) mgr.LeaveAll(); break;
      default: break;
    }
  };
  recorder.onEnter = meddle;
  recorder.onLeave = meddle;
  recorder.onRefresh = meddle;
  // Bands start at 0 to 39 and end at 30 to 99, so moving viewers keep pushing objects out of
  // them; value 35 gets the band from 35 to 65.
  for (uint32_t v = 0; v < 1000; ++v) recorder.bands[v] = {float(v % 40), 30.0f + float(v % 70)};

  for (int step = 0; step < 40; ++step) {
    // The first viewer jumps 37 units per step and wraps, with x going -20, 17, 54 and so on,
    // while the second stays 90 further along. With a reach of 60, objects keep entering and
    // leaving.
    const float x = float((step * 37) % 200) - 20.0f;
    UpdateWith(mgr, {{x, 0, 0}, {x + 90.0f, 0, 5}});
    ASSERT_LE(mgr.CountInside(kCategory), kBudget);
    recorder.TakeEvents();
  }

  // The callbacks are cleared first, because otherwise the final LeaveAll could add or remove
  // objects while its own report is being compared with the count.
  recorder.onEnter = recorder.onLeave = recorder.onRefresh = nullptr;
  const uint32_t inside = mgr.CountInside(kCategory);
  mgr.LeaveAll();
  const std::set<uint32_t> left = recorder.TakeEvents().left;
  EXPECT_EQ(left.size(), inside);
  // A reported value missing from the map would mean that the manager still held an object already
  // removed or replaced.
  for (uint32_t value : left) EXPECT_TRUE(handleOfValue.count(value)) << value;
  // Every live handle still reaches its object.
  for (auto [value, h] : handleOfValue) {
    EXPECT_EQ(handles[h].manager, &mgr) << value;
    // Only the handle is changed here; the map stays as it is, so iterating over it remains valid.
    mgr.RemoveObject(&handles[h]);
  }
  EXPECT_EQ(mgr.CountInside(kCategory), 0u);
}

}  // namespace
}  // namespace qv::test
