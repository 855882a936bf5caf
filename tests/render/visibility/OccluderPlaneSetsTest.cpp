// The occluder store: what it refuses (an eye inside the box, a 65th set), which sets compaction
// drops (only those a later set hides), and the mask a box keeps.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/visibility/OccluderPlaneSets.h"
#include "tools/worldbuild/WorldWriter.h"

namespace qv {
namespace {

// Corners and planes come from the world builder's own layout, in its order, so the tests use the
// same geometry as a built world.
SectionOccluder OccluderBox(const Vec3& lo, const Vec3& hi) {
  const tools::WorldOccluderLayout layout = tools::OccluderFromBox(lo, hi, 0.0f);
  SectionOccluder occluder;
  occluder.boundsMin = {lo.x, lo.y, lo.z, 0};
  occluder.boundsMax = {hi.x, hi.y, hi.z, 0};
  // The largest finite float, so no finite squared distance lies beyond the range.
  for (float& r : occluder.rangeSquared) r = 3.4028235e38f;
  for (int k = 0; k < 8; ++k) occluder.corners[k] = {layout.corners[k].x, layout.corners[k].y, layout.corners[k].z, 0};
  for (int f = 0; f < 6; ++f) {
    occluder.planes[f] = {layout.planes[f][0], layout.planes[f][1], layout.planes[f][2], layout.planes[f][3]};
  }
  return occluder;
}

// With the eye at the origin, a box's shadow can be read from ratios: a face at x = 2 reaching y =
// 3 shades up to y = 9 at x = 6.
const Vec3 kEye{0, 0, 0};

TEST(OccluderPlaneSetsTest, RefusesAnEyeInsideAndASixtyFifthSet) {
  OccluderPlaneSets sets;
  const SectionOccluder around = OccluderBox({-1, -1, -1}, {1, 1, 1});
  EXPECT_FALSE(sets.Add(kEye, around));
  EXPECT_EQ(sets.GetSetCount(), 0u);
  EXPECT_EQ(sets.GetPlaneCount(), 0u);

  // Face-on walls one behind the other along +x: five planes each, so the set count runs out
  // before the planes do.
  std::vector<SectionOccluder> walls;
  // Wall i starts at x = 2 + i and reaches 1 + i to each side, a ratio of 1/2, then 2/3, then 3/4,
  // so each wall shows past those in front of it. The vector is filled before the first Add
  // because a set's key is its occluder's address, which a reallocation would change.
  for (int i = 0; i < 65; ++i) {
    const float x = 2.0f + static_cast<float>(i);
    walls.push_back(OccluderBox({x, -1.0f - i, -1.0f - i}, {x + 0.5f, 1.0f + i, 1.0f + i}));
  }
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(sets.Add(kEye, walls[i])) << i;
    EXPECT_EQ(sets.GetSetPlaneCount(i), 5u);
    if (i == 3) {
      EXPECT_TRUE(sets.Add(kEye, walls[3])) << "a key already held answers true";
      EXPECT_EQ(sets.GetSetCount(), 4u) << "... and adds nothing";
    }
  }
  // The refused wall must leave both counts as they were.
  EXPECT_FALSE(sets.Add(kEye, walls[64]));
  EXPECT_EQ(sets.GetSetCount(), 64u);
  EXPECT_EQ(sets.GetPlaneCount(), 64u * 5u);
}

TEST(OccluderPlaneSetsTest, CompactDropsOnlySetsALaterSetHides) {
  // At x = 6 the shadow of big reaches 9 to each side, which takes in small, while aside starts at
  // y = 10 and stays in view.
  const SectionOccluder big = OccluderBox({2, -3, -3}, {3, 3, 3});
  const SectionOccluder small = OccluderBox({6, -1, -1}, {7, 1, 1});     // behind big
  const SectionOccluder aside = OccluderBox({6, 10, -1}, {7, 12, 1});    // hidden by nothing
  struct Case {
    const char* name;
    std::vector<const SectionOccluder*> order;
    std::vector<const SectionOccluder*> kept;
  };
  // Both orders hold the same three boxes. In the second, big still hides small but was added
  // earlier, so small is kept.
  const Case cases[] = {
      {"hidden set before its hider goes", {&small, &big, &aside}, {&big, &aside}},
      {"hidden set after its hider stays", {&big, &small, &aside}, {&big, &small, &aside}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OccluderPlaneSets sets;
    for (const SectionOccluder* o : c.order) ASSERT_TRUE(sets.Add(kEye, *o));
    sets.Compact(0);
    ASSERT_EQ(sets.GetSetCount(), c.kept.size());
    uint32_t planes = 0;
    for (uint32_t i = 0; i < sets.GetSetCount(); ++i) {
      // Keys are compared in order too: the sets that remain keep their relative order.
      EXPECT_EQ(sets.GetKey(i), c.kept[i]);
      // The sets share one plane array, each starting where the one before it ends: with big first
      // and its five planes, aside starts at plane 5.
      EXPECT_EQ(sets.GetSetPlanes(i), sets.GetSetPlanes(0) + planes) << "planes moved down without gaps";
      planes += sets.GetSetPlaneCount(i);
    }
    EXPECT_EQ(sets.GetPlaneCount(), planes);
    // Whatever was dropped is still covered by what is kept.
    EXPECT_TRUE(sets.ContainsBox(OccluderPlaneSets::kAllSets, {6, -1, -1}, {7, 1, 1}));
  }
}

TEST(OccluderPlaneSetsTest, CullMaskKeepsSetsThatCanCoverTheBox) {
  OccluderPlaneSets sets;
  const SectionOccluder wall = OccluderBox({2, -3, -3}, {3, 3, 3});
  const SectionOccluder high = OccluderBox({2, 10, -3}, {3, 12, 3});
  ASSERT_TRUE(sets.Add(kEye, wall));
  ASSERT_TRUE(sets.Add(kEye, high));
  // Bit i stands for the i-th set added, so wall is 1 and high is 2.
  EXPECT_EQ(sets.CullMaskForBox(OccluderPlaneSets::kAllSets, {5, -1, -1}, {6, 1, 1}), 1u);
  // Covering part of the box is enough: at x = 5 the shadow of high runs from about y = 16.7 to
  // 30, and the box from 15 to 20. The shadow of wall ends at y = 9 even at x = 6.
  EXPECT_EQ(sets.CullMaskForBox(OccluderPlaneSets::kAllSets, {5, 15, -1}, {6, 20, 1}), 2u);
  // The incoming mask limits which sets are asked: wall would cover this box, but its bit is not
  // set, so it is not added back.
  EXPECT_EQ(sets.CullMaskForBox(2u, {5, -1, -1}, {6, 1, 1}), 0u);
  EXPECT_EQ(sets.CullMaskForBox(OccluderPlaneSets::kAllSets, {-6, -1, -1}, {-5, 1, 1}), 0u) << "behind the eye";
}

}  // namespace
}  // namespace qv
