// Key arrays, cell ranges and the grid's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeGrid.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

TEST(SortedKeyArray, GrowsAndShrinksThroughTheSizeClasses) {
  KeyArrayPools pools;
  SortedKeyArray keys;
  // Class c holds up to 32 × 2^c - 1 keys: the insertion that reaches the capacity moves up first.
  const struct {
    uint32_t count;
    uint8_t sizeClass;
  } growth[] = {{1, 0}, {31, 0}, {32, 1}, {63, 1}, {64, 2}, {4095, 7}, {4096, 8}, {5000, 8}};
  uint32_t inserted = 0;
  for (const auto& step : growth) {
    for (; inserted < step.count; ++inserted) ASSERT_TRUE(keys.Insert((inserted * 7919u) % 100003u, pools));
    EXPECT_EQ(keys.Count(), step.count);
    EXPECT_EQ(keys.SizeClass(), step.sizeClass) << step.count;
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
  // Removal moves down once count + 4 is below the next smaller class's capacity.
  const struct {
    uint32_t count;
    uint8_t sizeClass;
  } shrink[] = {{4092, 8}, {4091, 7}, {2044, 7}, {2043, 6}, {28, 1}, {27, 0}, {1, 0}};
  for (const auto& step : shrink) {
    while (keys.Count() > step.count) {
      const uint32_t before = keys.Count();
      keys.Remove(*(keys.end() - 1), pools);
      ASSERT_EQ(keys.Count(), before - 1);
    }
    EXPECT_EQ(keys.SizeClass(), step.sizeClass) << step.count;
  }
  keys.Remove(12345678u, pools);  // absent: nothing
  EXPECT_EQ(keys.Count(), 1u);
  keys.Remove(*keys.begin(), pools);
  EXPECT_FALSE(keys.HasStorage());
}

TEST(SortedKeyArray, KeepsDuplicatesAndRemovesOneAtATime) {
  KeyArrayPools pools;
  SortedKeyArray keys;
  for (uint32_t k : {5u, 3u, 5u, 9u}) keys.Insert(k, pools);
  EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()), (std::vector<uint32_t>{3, 5, 5, 9}));
  keys.Remove(5, pools);
  EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()), (std::vector<uint32_t>{3, 5, 9}));
  keys.Release(pools);
}

TEST(CellRange, TruncatesTowardZeroAndWrapsWithAPeriodOf128) {
  CVolumeGrid grid;
  const struct {
    float min, max;
    uint32_t first, end;
    bool all;
  } cases[] = {
      {-100, 100, 0, 1, false},          // trunc(-0.098) = 0: one double-wide cell at the origin
      {-1500, -100, 127, 1, false},      // wraps from 127 to 0
      {1024, 2047, 1, 2, false},
      {131000, 131200, 127, 1, false},   // across the period boundary at 128 cells
      {0, 127 * 1024.0f - 1, 0, 127, false},
      {0, 127 * 1024.0f, 0, 0, true},    // 128 cells: every column
      {-100000, 100000, 0, 0, true},     // 197 cells
      {100, -100, 0, 1, false},          // inverted bounds cover the cells between them
      {1e30f, 2e30f, 0, 1, false},       // far out: clamped, no overflow
  };
  for (const auto& c : cases) {
    const CellRange range = grid.ColumnRange(c.min, c.max);
    EXPECT_EQ(range.all, c.all) << c.min << ".." << c.max;
    if (!c.all) {
      EXPECT_EQ(range.first, c.first) << c.min << ".." << c.max;
      EXPECT_EQ(range.end, c.end) << c.min << ".." << c.max;
    }
  }
}

class GridLimits : public ::testing::Test {
 protected:
  void SetUp() override { s.mgr.RegisterVolumeType("Crowd"); }
  uint32_t crowd = ComputeNameHash("Crowd", 0);
  ScopedMgr s;
};

TEST_F(GridLimits, AWideBrushLivesOnlyInTheOversizedArray) {
  CVolumeGrid* grid = s.mgr.GetTypeGrid(crowd);
  VolumeBrush* wide = MakeBox(s.mgr, crowd, {70 * 1024.0f, 10, 10}, At({0, 0, 0}));
  VolumeBrush* deep = MakeBox(s.mgr, crowd, {10, 10, 64 * 1024.0f}, At({0, 0, 0}));
  EXPECT_EQ(grid->Oversized().Count(), 2u);
  for (uint32_t c = 0; c < kGridCells; ++c) {
    EXPECT_EQ(grid->Column(c).Count(), 0u);
    EXPECT_EQ(grid->Row(c).Count(), 0u);
  }
  // Found from anywhere its shape reaches, whatever the cells.
  EXPECT_EQ(QueryOnce(s.mgr, crowd, VolumeQueryShape::MakePoint({35000, 0, 0})), std::set<VolumeBrush*>{wide});
  EXPECT_EQ(QueryOnce(s.mgr, crowd, VolumeQueryShape::MakePoint({0, 0, -32000})), std::set<VolumeBrush*>{deep});
  wide->Release();
  deep->Release();
  EXPECT_EQ(grid->Oversized().Count(), 0u);
}

TEST_F(GridLimits, MoreThan4096KeysInOneColumnAreAllKeptAndRemoved) {
  CVolumeGrid* grid = s.mgr.GetTypeGrid(crowd);
  std::vector<VolumeBrush*> brushes;
  // 5000 small brushes in column 3, spread over rows so that each row stays small.
  for (int i = 0; i < 5000; ++i)
    brushes.push_back(MakeBox(s.mgr, crowd, {10, 10, 10}, At({3 * 1024.0f + 500, 0, (i % 100) * 1024.0f + (i / 100) * 10.0f + 5})));
  EXPECT_EQ(grid->Column(3).Count(), 5000u);
  EXPECT_GE(grid->Column(3).SizeClass(), kPooledKeyClasses);  // past the pools, on the heap
  EXPECT_TRUE(std::is_sorted(grid->Column(3).begin(), grid->Column(3).end()));
  // Every brush's key is there, the last ones too (a query of this column gathers only the first
  // 2048 of them: that cap has its own test).
  for (VolumeBrush* brush : brushes)
    ASSERT_TRUE(std::binary_search(grid->Column(3).begin(), grid->Column(3).end(), brush->GetKey()));
  // Removing from the middle keeps the rest.
  brushes[2500]->Release();
  brushes.erase(brushes.begin() + 2500);
  EXPECT_EQ(grid->Column(3).Count(), 4999u);
  EXPECT_EQ(QueryOnce(s.mgr, crowd, VolumeQueryShape::MakePoint({3 * 1024.0f + 500, 0, 5})).size(), 1u);
  for (VolumeBrush* brush : brushes) brush->Release();
  EXPECT_EQ(grid->Column(3).Count(), 0u);
  EXPECT_FALSE(grid->Column(3).HasStorage());
}

TEST_F(GridLimits, CandidatesBeyond2048AreNotConsidered) {
  std::vector<VolumeBrush*> brushes;
  for (int i = 0; i < 2100; ++i) brushes.push_back(MakeBox(s.mgr, crowd, {10, 10, 10}, At({i * 0.1f, 0, 0})));
  VolumeQuery* query = nullptr;
  s.mgr.CreateQuery(&query, crowd, VolumeQueryShape::MakeBox({-100, -100, -100}, {400, 100, 100}), 0);
  EXPECT_EQ(query->GetResultCount(), kMaxQueryCandidates);
  query->Release();
  for (VolumeBrush* brush : brushes) brush->Release();
}

// A placement the game got wrong (not a number, or finite but overflowing once applied) gives a
// brush bounds that are not a box; whatever cells they put it in, moving it on or releasing it
// must take every copy of its key out again, or stale keys crowd later queries.
TEST_F(GridLimits, BrushesPlacedWithUnusableNumbersLeaveNoKeysBehind) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    Placement placement;
  } cases[] = {
      {"position not a number", At({nan, 0, 0})},
      {"scale not a number", At({0, 0, 0}, nan)},
      {"rotation far from unit length", At({0, 0, 0}, 1.0f, Quaternion{1e30f, 0, 1e30f, 1e30f})},
      {"position beyond the float range once scaled", At({3e38f, 0, 3e38f}, 3e38f)},
  };
  CVolumeGrid* grid = s.mgr.GetTypeGrid(crowd);
  const auto keysLeft = [grid] {
    uint32_t keys = grid->Oversized().Count();
    for (uint32_t c = 0; c < kGridCells; ++c) keys += grid->Column(c).Count() + grid->Row(c).Count();
    return keys;
  };
  for (const auto& c : cases) {
    VolumeBrush* brush = MakeBox(s.mgr, crowd, {10, 10, 10}, At({0, 0, 0}));
    ASSERT_NE(brush, nullptr);
    s.mgr.SetBrushTransform(brush, c.placement);
    s.mgr.SetBrushTransform(brush, At({5000, 0, 5000}));
    EXPECT_EQ(keysLeft(), 2u) << c.name << ": one column and one row";
    EXPECT_EQ(QueryOnce(s.mgr, crowd, VolumeQueryShape::MakePoint({5001, 0, 5001})), std::set<VolumeBrush*>{brush})
        << c.name;
    s.mgr.SetBrushTransform(brush, c.placement);
    brush->Release();
    EXPECT_EQ(keysLeft(), 0u) << c.name;
  }
}

// Query shapes a careless caller builds: nothing is found where the numbers say nothing, and the
// whole grid is searched without fault where they say everything.
TEST_F(GridLimits, QueriesWithUnusableBoundsAnswerWithoutFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::set<VolumeBrush*> brushes = {MakeBox(s.mgr, crowd, {10, 10, 10}, At({0, 0, 0})),
                                          MakeBox(s.mgr, crowd, {10, 10, 10}, At({-1e30f, 0, 1e30f})),
                                          MakeBox(s.mgr, crowd, {1e30f, 10, 1e30f}, At({0, 0, 0}))};
  const struct {
    const char* name;
    VolumeQueryShape shape;
    size_t found;
  } cases[] = {
      {"NaN point", VolumeQueryShape::MakePoint({nan, 0, 0}), 0},
      {"NaN box", VolumeQueryShape::MakeBox({nan, nan, nan}, {nan, nan, nan}), 0},
      {"inverted box", VolumeQueryShape::MakeBox({1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}), 0},
      {"NaN sphere radius", VolumeQueryShape::MakeSphere({0, 0, 0}, nan), 0},
      {"negative cylinder", VolumeQueryShape::MakeCylinder({0, 0, 0}, -5, -5), 0},
      {"infinite box", VolumeQueryShape::MakeBox({-inf, -inf, -inf}, {inf, inf, inf}), 3},
      {"infinite sphere", VolumeQueryShape::MakeSphere({0, 0, 0}, inf), 3},
  };
  for (const auto& c : cases) {
    const std::set<VolumeBrush*> found = QueryOnce(s.mgr, crowd, c.shape);
    EXPECT_EQ(found.size(), c.found) << c.name;
    for (VolumeBrush* brush : found) EXPECT_EQ(brushes.count(brush), 1u) << c.name;
  }
  for (VolumeBrush* brush : brushes) brush->Release();
}

}  // namespace
}  // namespace qv::test
