// Building, cell choice, occupied counts and the wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/world/quadtree/QuadTreeTestSupport.h"

namespace qv::quadtree_test {
namespace {

// A tree with n levels has (4^n - 1) / 3 nodes: 1365 for 6 and 21845 for 8. Level counts below 1
// are raised to 1. Nine levels would need 87381 nodes, more than a 16-bit cell number can name,
// and are refused, as is a half size that is zero, negative or not finite.
TEST(QuadTreeBuild, NodeCountsAndRefusals) {
  struct Case {
    float halfSize;
    int32_t levels;
    bool built;
    uint32_t nodes;
    int32_t levelsAfter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {kHalfSize, 6, true, 1365, 6}, {kHalfSize, 0, true, 1, 1},     {kHalfSize, -3, true, 1, 1},
      {kHalfSize, 1, true, 1, 1},    {kHalfSize, 8, true, 21845, 8}, {kHalfSize, 9, false, 0, 0},
      {0.0f, 6, false, 0, 0},        {-5.0f, 6, false, 0, 0},        {nan, 6, false, 0, 0},
      {inf, 6, false, 0, 0},
  };
  for (const Case& c : cases) {
    CQuadTree tree;
    // Starts from a 3-level tree of 21 nodes, so the zeros after a refused build show that the old
    // tree was really dropped.
    ASSERT_TRUE(tree.Build(kHalfSize, 3));  // a rebuild frees what was there
    EXPECT_EQ(tree.Build(c.halfSize, c.levels), c.built) << c.halfSize << " " << c.levels;
    EXPECT_EQ(tree.GetNodeCount(), c.nodes);
    EXPECT_EQ(tree.GetLevels(), c.levelsAfter);
  }
}

TEST(QuadTreeBuild, UnbuiltTreeIgnoresEverything) {
  TestObject object;
  object.PlaceCentred({10, 0, 10}, {1, 1, 1});
  CQuadTree tree;
  tree.Insert(&object);
  EXPECT_FALSE(object.IsInTree());
  EXPECT_TRUE(QueryBox(tree, {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}).counts.empty());
  EXPECT_TRUE(WalkSegment(tree, {0, 0, 0}, {100, 0, 100}).counts.empty());
  EXPECT_EQ(tree.GetOccupiedCount(0), 0);
}

TEST(QuadTreeWrap, StaysInsideThePeriod) {
  CQuadTree tree;
  ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  // The largest float under the period. Adding 100000 to -1e-6 rounds to exactly 100000, because
  // floats there lie about 0.008 apart, so tiny negative inputs must end up here instead.
  const float below = std::nextafter(100000.0f, 0.0f);
  const struct {
    float in, out;
  } cases[] = {{0.0f, 0.0f},           {-0.0f, 0.0f},         {100000.0f, 0.0f}, {-100000.0f, 0.0f},
               {250000.5f, 50000.5f},  {-0.5f, 99999.5f},     {-1e-6f, below},   {-1e-30f, below},
               {99999.99f, 99999.99f}, {-350000.0f, 50000.0f}};
  for (const auto& c : cases) {
    const float w = tree.Wrap(c.in);
    EXPECT_EQ(w, c.out) << c.in;
    EXPECT_GE(w, 0.0f);
    // Strict, because 100000 / 3125 would give column 32 while the deepest level has columns 0 to
    // 31.
    EXPECT_LT(w, 100000.0f);
  }
}

// The deepest cell wholly containing the wrapped box; split lines and the period boundary keep a
// box higher up.
TEST(QuadTreeInsert, CellChoiceTable) {
  const float deepLine = 100000.0f / 32.0f;  // the deepest cells are 3125 wide
  // Cells include their lower edge but not their upper one: a box ending at 50000 stays in the
  // root, while one starting there goes down. The last three rows fix the order of the root's
  // children: node 1 is low x and low z, high z adds one and high x adds two.
  const struct {
    const char* what;
    Vec3 min, max;
    int32_t expected;  // -2: compare with the independent model only
  } cases[] = {
      {"crosses the period boundary", {99999, 0, 10}, {100009, 1, 20}, 0},
      {"crosses it on z", {10, 0, -5}, {20, 1, 5}, 0},
      {"wider than the period", {0, 0, 10}, {150000, 1, 20}, 0},
      {"max on the root's split line", {49990, 0, 10}, {50000, 1, 20}, 0},
      {"min on the root's split line", {50000, 0, 10}, {50010, 1, 20}, -2},
      {"max on a deep split line", {deepLine - 10, 0, 10}, {deepLine, 1, 20}, -2},
      {"min at the period start", {0, 0, 0}, {1, 1, 1}, static_cast<int32_t>(NodeOfCell(5, 0, 0))},
      {"just below the period end", {-10, 0, -10}, {-5, 1, -5}, static_cast<int32_t>(NodeOfCell(5, 31, 31))},
      {"three periods away",
       {300010, 0, -299990},
       {300020, 1, -299980},
       static_cast<int32_t>(NodeOfCell(5, 0, 0))},
      {"straddles z only", {10, 0, 49990}, {20, 1, 50010}, 0},
      {"one level down", {10, 0, 10}, {40000, 1, 40000}, 1},
      {"(+x,-z) quadrant", {60000, 0, 10}, {90000, 1, 40000}, 3},
      {"(-x,+z) quadrant", {10, 0, 60000}, {40000, 1, 90000}, 2},
  };
  CQuadTree tree;
  ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  for (const auto& c : cases) {
    TestObject object;
    object.PlaceBox(c.min, c.max);
    tree.Insert(&object);
    const int32_t node = tree.FindNodeOf(&object);
    // ExpectedNode is a separate model of the choice; the fixed numbers below also guard against
    // an error shared by both.
    EXPECT_EQ(node, static_cast<int32_t>(ExpectedNode(object.GetBounds()))) << c.what;
    if (c.expected != -2) {
      EXPECT_EQ(node, c.expected) << c.what;
    }
    EXPECT_EQ(object.treeCell, static_cast<uint16_t>(node)) << c.what;
    tree.Remove(&object);
  }
  // A box starting on the root's line goes to the +x side; one ending on a deep line stays a level up.
  TestObject onLine;
  onLine.PlaceBox({50000, 0, 10}, {50010, 1, 20});
  tree.Insert(&onLine);
  // Column 16 of the deepest level starts at 16 * 3125 = 50000 and holds the whole box.
  EXPECT_EQ(CellOfNode(tree.FindNodeOf(&onLine)).minX, 50000.0);
  EXPECT_EQ(LevelOf(tree.FindNodeOf(&onLine)), 5);
  TestObject onDeepLine;
  onDeepLine.PlaceBox({deepLine - 10, 0, 10}, {deepLine, 1, 20});
  tree.Insert(&onDeepLine);
  // The box spans 3115 to 3125, and 3125 already belongs to the next deepest cell, so the level 4
  // cell from 0 to 6250 is the smallest that holds it.
  EXPECT_EQ(LevelOf(tree.FindNodeOf(&onDeepLine)), 4);
}

// A node's count is the number of non-empty cells in its subtree, itself included, not the number
// of objects. It changes only when a ring goes from empty to non-empty or back.
TEST(QuadTreeInsert, OccupiedCountsFollowEmptyAndNonEmptyRings) {
  CQuadTree tree;
  ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  TestObject a, b, c;
  a.PlaceCentred({100, 0, 100}, {1, 1, 1});
  b.PlaceCentred({110, 0, 110}, {1, 1, 1});  // same deepest cell as a
  c.PlaceCentred({90000, 0, 100}, {1, 1, 1});
  tree.Insert(&a);
  const uint32_t cellA = static_cast<uint32_t>(tree.FindNodeOf(&a));
  const uint32_t level1 = ParentOf(ParentOf(ParentOf(ParentOf(cellA))));
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
  EXPECT_EQ(tree.GetOccupiedCount(cellA), 1);
  tree.Insert(&b);
  EXPECT_EQ(tree.FindNodeOf(&b), static_cast<int32_t>(cellA));
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
  EXPECT_EQ(tree.GetOccupiedCount(level1), 1);
  tree.Insert(&c);
  // c lies in the high x half, so the root gains a second occupied cell while a's quadrant stays
  // at 1.
  EXPECT_EQ(tree.GetOccupiedCount(0), 2);
  EXPECT_EQ(tree.GetOccupiedCount(level1), 1);
  tree.Remove(&a);
  EXPECT_EQ(tree.GetOccupiedCount(cellA), 1);  // b is still there
  tree.Remove(&b);
  EXPECT_EQ(tree.GetOccupiedCount(cellA), 0);
  EXPECT_EQ(tree.GetOccupiedCount(level1), 0);
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
  tree.Remove(&b);  // not in the tree: nothing
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
  EXPECT_EQ(b.treeCell, CQuadTree::kNoCell);
  // Re-inserting moves: the old cell empties.
  const uint32_t cellC = static_cast<uint32_t>(tree.FindNodeOf(&c));
  c.PlaceCentred({100, 0, 100}, {1, 1, 1});
  // Insert has to lower the counts from cellC up to the root before raising those above cellA, so
  // the root ends at 1 again.
  tree.Insert(&c);
  EXPECT_EQ(tree.FindNodeOf(&c), static_cast<int32_t>(cellA));
  EXPECT_EQ(tree.GetOccupiedCount(cellC), 0);
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
}

TEST(QuadTreeFree, EveryObjectLeaves) {
  TestObject a, b;
  a.PlaceCentred({100, 0, 100}, {1, 1, 1});
  // Spans 99994 to 100004 and crosses the period end, so it sits in the root; Free has to empty
  // that ring as well as a's deepest cell.
  b.PlaceCentred({99999, 0, 100}, {5, 1, 1});
  CQuadTree tree;
  ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  tree.Insert(&a);
  tree.Insert(&b);
  tree.Free();
  for (TestObject* o : {&a, &b}) {
    EXPECT_FALSE(o->IsInTree());
    EXPECT_EQ(o->treeCell, CQuadTree::kNoCell);
    EXPECT_EQ(tree.FindNodeOf(o), -1);
  }
  EXPECT_EQ(tree.GetNodeCount(), 0u);
  EXPECT_EQ(tree.GetHalfSize(), 0.0f);
  // A rebuilt tree takes them again.
  ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  tree.Insert(&a);
  EXPECT_TRUE(a.IsInTree());
  tree.Free();
}

}  // namespace
}  // namespace qv::quadtree_test
