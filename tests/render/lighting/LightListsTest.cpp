// The light lists: screen rectangles of light volumes, the stencil groups of a run of equal keys,
// and the two lists built from a view's visible objects.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/render/lighting/LightLists.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "tests/render/lighting/LightingTestSupport.h"

namespace qv::test {
namespace {

// Follows lights on their way to ordered draw lists: a volume becomes a 16-bit pixel rectangle, a
// run of equal keys is split into groups of disjoint rectangles, and finally scene objects go
// through a whole build. The rectangle tests project through one forward view. The partition tests
// skip projection and use made-up entries, mostly marked by an id so that reordering shows. The
// stages meet in stencilClear, which is 1 on the last entry of a group and 0 on the entries before
// it.
class LightLists : public SceneTest {};

TEST_F(LightLists, ASphereInFrontGetsTheRectangleAroundIt) {
  const CViewState view = ForwardView();
  CScenePointLight light(PointAt(Vec3{0, 0, 10}));
  LightScreenRect rect;
  // False means a real rectangle was computed; true reports the whole-screen fallback.
  ASSERT_FALSE(ComputeLightScreenRect(view.worldToPixel, light, rect));
  // The unit sphere at depth 10 spans 128 +- 128 tan(asin(1/10)) pixels; the drawn volume's
  // corners lie at 1.26 and may reach 128 +- 128 x 1.26 / (10 - 1.26).
  const float silhouette = 128.0f * std::tan(std::asin(0.1f));
  // With silhouette about 12.9 and reach about 18.5, the low edges must fall in 110 to 115 and the
  // high edges in 141 to 146. The range allows for how tightly the volume is fitted.
  const float reach = 128.0f * 1.26f / (10.0f - 1.26f);
  for (const uint16_t low : {rect.left, rect.top}) {
    EXPECT_LE(low, 128.0f - silhouette);
    EXPECT_GE(low, 128.0f - reach);
  }
  for (const uint16_t high : {rect.right, rect.bottom}) {
    EXPECT_GE(high, 128.0f + silhouette);
    EXPECT_LE(high, 128.0f + reach);
  }
}

TEST_F(LightLists, VolumesBehindTheEyeOrNotFiniteGetTheWholeScreen) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct RectCase {
    const char* what;
    Vec3 position;
    bool whole;
  };
  // The sphere at depth 0.5 spans depths -0.5 to 1.5, so part of it has no usable projection. In
  // the last row the position itself is finite, but 3e38 times the 128 pixel scale passes the
  // largest float, about 3.4e38.
  const RectCase cases[] = {
      {"in front", {0, 0, 10}, false},
      {"behind the eye", {0, 0, -10}, true},
      {"across the near plane", {0, 0, 0.5f}, true},
      {"a NaN position", {nan, 0, 10}, true},
      {"an infinite position", {0, inf, 10}, true},
      {"a pixel too far to be finite", {3e38f, 0, 10}, true},
  };
  const CViewState view = ForwardView();
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    CScenePointLight light(PointAt(c.position));
    // Starts from values that are neither the fallback nor a likely result, so returning true
    // without writing the rectangle fails the checks below.
    LightScreenRect rect{1, 2, 3, 4};
    EXPECT_EQ(ComputeLightScreenRect(view.worldToPixel, light, rect), c.whole);
    if (c.whole) {
      EXPECT_EQ(rect.left, 0);
      EXPECT_EQ(rect.top, 0);
      EXPECT_EQ(rect.right, 65535);
      EXPECT_EQ(rect.bottom, 65535);
    }
  }
}

TEST_F(LightLists, PixelsFarOffScreenAreClampedTo16Bits) {
  const CViewState view = ForwardView();
  // The centre lands near pixel 128 + 128 x 100000 / 10 = 1280128. Both edges clamp to the same
  // value, which leaves a rectangle without width, yet the call still returns false because the
  // projection is valid.
  CScenePointLight right(PointAt(Vec3{100000, 0, 10}));
  LightScreenRect rect;
  ASSERT_FALSE(ComputeLightScreenRect(view.worldToPixel, right, rect));
  EXPECT_EQ(rect.left, 65535);
  EXPECT_EQ(rect.right, 65535);
  CScenePointLight left(PointAt(Vec3{-100000, 0, 10}));
  ASSERT_FALSE(ComputeLightScreenRect(view.worldToPixel, left, rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 0);
}

TEST_F(LightLists, ABoxLightsRectangleCoversItsLengthAlongItsAxis) {
  // A box light at depth 10 pointing away from the eye: 1 x 1 half widths, 10 long. Its near face
  // (depth 10) is the larger on screen: 128 +- 12.8 pixels.
  SceneDirectionalLightDescription d;
  d.transform.position = Vec3{0, 0, 10};
  d.boxSize = Vec3{1, 1, 10};
  CSceneDirectionalLight light(d);
  LightScreenRect rect;
  ASSERT_FALSE(ComputeLightScreenRect(ForwardView().worldToPixel, light, rect));
  // The edges 115.2 and 140.8 lose their fractions; rounding to the nearest pixel would give 141
  // on the right. The far face at depth 20 reaches only 128 +- 6.4 and does not widen the result.
  EXPECT_EQ(rect.left, 115);
  EXPECT_EQ(rect.right, 140);
}

// One entry of a partition case: the id is kept in the spare byte.
LightEntry Entry(uint8_t id, LightScreenRect rect, bool fullScreen = false) {
  LightEntry entry;
  entry.spare = id;
  entry.rect = rect;
  entry.fullScreen = fullScreen ? 1 : 0;
  // Starts at 1 so that the partition has to write the 0 of an entry that does not end its group,
  // not just leave it.
  entry.stencilClear = 1;
  return entry;
}

// A group grows while the next rectangle is disjoint from its members. The first overlap closes
// it, and the overlapping entry opens the next group. Members of one group can share the stencil
// buffer because their pixels do not meet.
TEST_F(LightLists, PartitionGroupsDisjointRectanglesAndClearsAfterEachGroup) {
  const LightScreenRect a{0, 0, 10, 10};
  const LightScreenRect b{20, 0, 30, 10};
  const LightScreenRect c{40, 0, 50, 10};
  const LightScreenRect overA{5, 5, 15, 15};
  const LightScreenRect overB{25, 5, 35, 15};
  const LightScreenRect touchingA{10, 0, 20, 10};  // shares an edge only
  struct PartitionCase {
    const char* what;
    std::vector<LightEntry> run;
    std::vector<uint8_t> order;
    std::vector<uint8_t> clears;
  };
  // In the new-group case, overA hits a, so entry 1 clears. Entry 3 is disjoint from overA and
  // joins its group, then overB hits entry 3, so that one clears, and the last entry closes the
  // run: 1, 0, 1, 1. With two full-screen entries the swaps turn 1, 2, 3 into 2, 1, 3 and then 2,
  // 3, 1.
  const PartitionCase cases[] = {
      {"three disjoint: one clear after the third",
       {Entry(1, a), Entry(2, b), Entry(3, c)},
       {1, 2, 3},
       {0, 0, 1}},
      {"an overlap chain clears after each",
       {Entry(1, a), Entry(2, overA), Entry(3, {8, 8, 20, 20})},
       {1, 2, 3},
       {1, 1, 1}},
      {"the third overlaps the first", {Entry(1, a), Entry(2, b), Entry(3, overA)}, {1, 2, 3}, {0, 1, 1}},
      {"a new group starts at the overlap",
       {Entry(1, a), Entry(2, overA), Entry(3, b), Entry(4, overB)},
       {1, 2, 3, 4},
       {1, 0, 1, 1}},
      {"shared edges do not overlap", {Entry(1, a), Entry(2, touchingA)}, {1, 2}, {0, 1}},
      {"full screen moves to the front",
       {Entry(1, a), Entry(2, kWholeScreenLightRect, true), Entry(3, b)},
       {2, 1, 3},
       {1, 0, 1}},
      {"two full-screen entries",
       {Entry(1, a), Entry(2, kWholeScreenLightRect, true), Entry(3, kWholeScreenLightRect, true)},
       {2, 3, 1},
       {1, 1, 1}},
      {"one entry", {Entry(1, a)}, {1}, {1}},
  };
  for (const PartitionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The partition reorders and marks entries in place, so it works on a copy of the constant
    // case.
    std::vector<LightEntry> run = c.run;
    PartitionLightRun(run);
    std::vector<uint8_t> order;
    std::vector<uint8_t> clears;
    for (const LightEntry& entry : run) {
      order.push_back(entry.spare);
      clears.push_back(entry.stencilClear);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(clears, c.clears);
  }
}

// Long runs (thousands of lights) are grouped exactly as the greedy rule says, whatever the mix:
// small and large rectangles, rectangles without area, pixels beyond the grid's reach, full
// screen. The oracle walks every earlier member of the open group.
TEST_F(LightLists, LongRunsGroupAsTheGreedyRuleSays) {
  // Takes the run by value, since its swaps must not disturb the entries the real partition
  // receives afterwards.
  const auto oracle = [](std::vector<LightEntry> out) {
    // Full-screen entries are swapped to the front, one after the other.
    size_t front = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i].fullScreen != 0) std::swap(out[front++], out[i]);
    }
    std::vector<uint8_t> clears(out.size(), 0);
    // A full-screen rectangle overlaps any rectangle with area, so these entries form groups of
    // one.
    for (size_t i = 0; i < front; ++i) clears[i] = 1;
    size_t start = front;
    for (size_t i = front; i < out.size(); ++i) {
      // Comparing with the whole open group, not just the previous entry, matters: in a, b, overA
      // the third is disjoint from b but overlaps a.
      for (size_t j = start; j < i; ++j) {
        const LightScreenRect& a = out[j].rect;
        const LightScreenRect& b = out[i].rect;
        // The <= lets rectangles that share an edge stay together. A rectangle without width still
        // counts as overlapping when it lies strictly inside another: at x = 5 within 0 to 10,
        // neither 10 <= 5 nor 5 <= 0 holds.
        const bool apartX = a.right <= b.left || b.right <= a.left;
        const bool apartY = a.bottom <= b.top || b.bottom <= a.top;
        if (!apartX && !apartY) {
          // An overlap needs an earlier member j < i, so i - 1 is still inside the open group and
          // never a full-screen entry.
          clears[i - 1] = 1;
          start = i;
          break;
        }
      }
    }
    // The end of the run closes the last group; the check is needed because back() on an empty
    // vector is undefined.
    if (!clears.empty()) clears.back() = 1;
    return clears;
  };
  // The fixed seed gives the same runs each time, so a failure can be repeated.
  std::mt19937 random(47);
  // Gives 0 to below - 1. The argument must not be zero and the result must fit 16 bits; the
  // largest extent here is 65000.
  const auto next = [&random](uint32_t below) { return static_cast<uint16_t>(random() % below); };
  struct RunCase {
    const char* what;
    size_t length;
    uint32_t extent;  // pixels the rectangles start in
    uint32_t size;    // their largest width and height
  };
  const RunCase cases[] = {
      {"short run", 40, 200, 40},
      {"many small lights on a screen", 3000, 1920, 12},
      {"many lights that often overlap", 2000, 600, 120},
      {"lights far past the grid", 1500, 65000, 3000},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LightEntry> run;
    for (size_t i = 0; i < c.length; ++i) {
      const uint16_t left = next(c.extent);
      const uint16_t top = next(c.extent);
      // One in eight has no width or no height.
      const uint16_t width = next(8) == 0 ? 0 : next(c.size);
      const uint16_t height = next(8) == 0 ? 0 : next(c.size);
      // Ids repeat after 256 entries, so this test compares the clears and not the order.
      LightEntry entry = Entry(static_cast<uint8_t>(i), {left, top, static_cast<uint16_t>(left + width),
                                                         static_cast<uint16_t>(top + height)});
      if (next(200) == 0) entry = Entry(static_cast<uint8_t>(i), kWholeScreenLightRect, true);
      run.push_back(entry);
    }
    // The expected clears come first, because the next call changes the run.
    const std::vector<uint8_t> expected = oracle(run);
    PartitionLightRun(run);
    std::vector<uint8_t> clears;
    for (const LightEntry& entry : run) clears.push_back(entry.stencilClear);
    EXPECT_EQ(clears, expected);
    // Guards the test data: if no group held two lights, clearing after each entry would pass too.
    EXPECT_GT(std::count(clears.begin(), clears.end(), 0), 0) << "some groups hold more than one light";
  }
}

TEST_F(LightLists, EachRunOfEqualKeysIsPartitionedOnItsOwn) {
  const LightScreenRect a{0, 0, 10, 10};
  const LightScreenRect b{20, 0, 30, 10};
  std::vector<LightEntry> list = {Entry(1, a), Entry(2, b), Entry(3, b), Entry(4, a)};
  // The keys alternate, so the list must be sorted before equal keys form runs. Key 2 then holds
  // entries 2 and 4, key 5 entries 1 and 3, each pair being b and a.
  list[0].key = 5;
  list[1].key = 2;
  list[2].key = 5;
  list[3].key = 2;
  OrderLightList(list);
  std::vector<uint8_t> keys;
  std::vector<uint8_t> clears;
  for (const LightEntry& entry : list) {
    keys.push_back(entry.key);
    clears.push_back(entry.stencilClear);
  }
  EXPECT_EQ(keys, (std::vector<uint8_t>{2, 2, 5, 5}));
  // Each run of two disjoint rectangles clears once, at its end.
  EXPECT_EQ(clears, (std::vector<uint8_t>{0, 1, 0, 1}));
}

TEST_F(LightLists, BuildSplitsByListSelectorSkipsUndrawnLightsAndPutsBehindTheEyeFirst) {
  const CViewState view = ForwardView();
  auto first = [](Vec3 p, uint8_t key) {
    ScenePointLightDescription d = PointAt(p);
    d.listSelector = 1;
    d.sortKey = key;
    return std::make_unique<CScenePointLight>(d);
  };
  std::vector<std::unique_ptr<CSceneLight>> lights;
  lights.push_back(first(Vec3{-3, 0, 10}, 4));
  lights.push_back(first(Vec3{3, 0, 10}, 1));
  lights.push_back(first(Vec3{0, 0, -10}, 4));                                    // behind the eye
  lights.push_back(std::make_unique<CScenePointLight>(PointAt(Vec3{0, 0, 20})));  // second list
  // Its range is too small to be drawn. Were it kept, it would join the second list and break the
  // size check there.
  ScenePointLightDescription tiny = PointAt(Vec3{0, 0, 20}, 0.005f);
  lights.push_back(std::make_unique<CScenePointLight>(tiny));  // not drawn
  // These are borrowed pointers; the lights vector owns the objects and must outlive the lists
  // that refer to them.
  std::vector<CSceneObject*> objects;
  for (auto& light : lights) objects.push_back(light.get());

  RenderSceneParams params;
  LightListView listView{&params, view.camera.position, view.worldToPixel};
  LightList firstList = {LightEntry{}};  // emptied first
  LightList secondList;
  BuildLightLists(listView, objects, firstList, secondList);
  ASSERT_EQ(firstList.size(), 3u);
  EXPECT_EQ(firstList[0].light, lights[1].get()) << "key 1 first";
  EXPECT_EQ(firstList[1].light, lights[2].get()) << "the whole-screen light leads its run";
  EXPECT_EQ(firstList[1].fullScreen, 1);
  EXPECT_EQ(firstList[2].light, lights[0].get());
  // All three clear for different reasons: a run of one, a full-screen entry, and the end of the
  // key 4 run.
  EXPECT_EQ(firstList[0].stencilClear, 1);
  EXPECT_EQ(firstList[1].stencilClear, 1);
  EXPECT_EQ(firstList[2].stencilClear, 1);
  ASSERT_EQ(secondList.size(), 1u);
  EXPECT_EQ(secondList[0].light, lights[3].get());

  // The list view points at params, so the change reaches the second build without a new view.
  // Both lists still hold entries from the first build, which shows that they are emptied even
  // when nothing is drawn.
  params.lightDetail = 3;
  BuildLightLists(listView, objects, firstList, secondList);
  EXPECT_TRUE(firstList.empty());
  EXPECT_TRUE(secondList.empty());
}

}  // namespace
}  // namespace qv::test
