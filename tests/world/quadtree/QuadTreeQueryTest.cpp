// Box and sphere queries: the cases around the period boundary, strictness, and empty trees.
#include <gtest/gtest.h>

#include <limits>

#include "tests/world/quadtree/QuadTreeTestSupport.h"

namespace qv::quadtree_test {
namespace {

class QuadTreeQuery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree.Build(kHalfSize, kLevels)); }

  TestObject a, b, c, d;
  CQuadTree tree;  // after the objects: it lets them go before they are destroyed
};

TEST_F(QuadTreeQuery, ObjectsOnePeriodApartShareACellButNotAnAnswer) {
  a.PlaceCentred({1000, 0, 2000}, {5, 5, 5});
  b.PlaceCentred({101000, 0, 2000}, {5, 5, 5});
  tree.Insert(&a);
  tree.Insert(&b);
  EXPECT_EQ(tree.FindNodeOf(&a), tree.FindNodeOf(&b));
  Reports r = QueryBox(tree, {990, -10, 1990}, {1010, 10, 2010});
  EXPECT_TRUE(r.Has(&a));
  EXPECT_FALSE(r.Has(&b));
  r = QuerySphere(tree, {101000, 0, 2000}, 3);
  EXPECT_FALSE(r.Has(&a));
  EXPECT_TRUE(r.Has(&b));
}

TEST_F(QuadTreeQuery, QueryAcrossTheOriginFindsBothSides) {
  a.PlaceBox({-8, 0, 1}, {-6, 1, 2});            // wraps to just below the period end
  b.PlaceBox({6, 0, 1}, {8, 1, 2});              // just after the period start
  c.PlaceBox({99994, 0, 1}, {99996, 1, 2});      // a's cell, a period away
  d.PlaceBox({-8, 0, 100001}, {-6, 1, 100002});  // a's cell, a period away on z
  for (TestObject* o : {&a, &b, &c, &d}) tree.Insert(o);
  EXPECT_EQ(tree.FindNodeOf(&a), tree.FindNodeOf(&c));
  EXPECT_EQ(tree.FindNodeOf(&a), tree.FindNodeOf(&d));
  const Reports r = QueryBox(tree, {-10, -1, 0}, {10, 2, 3});
  EXPECT_TRUE(r.Has(&a));
  EXPECT_TRUE(r.Has(&b));
  EXPECT_FALSE(r.Has(&c));
  EXPECT_FALSE(r.Has(&d));
  EXPECT_EQ(r.MaxRepeats(), 1);
}

TEST_F(QuadTreeQuery, BoxOverlapIsStrictOnEveryAxis) {
  a.PlaceBox({100, 0, 100}, {110, 10, 110});
  tree.Insert(&a);
  const struct {
    Vec3 min, max;
    bool found;
  } cases[] = {
      {{90, 0, 90}, {100, 10, 100}, false},     // touches a corner
      {{110, 0, 100}, {120, 10, 110}, false},   // touches the +x face
      {{100, 10, 100}, {110, 20, 110}, false},  // touches the top
      {{109.9f, 9.9f, 109.9f}, {200, 200, 200}, true},
      {{101, 1, 101}, {102, 2, 102}, true},     // inside
      {{0, -100, 0}, {1000, 100, 1000}, true},  // around
      {{100, 20, 100}, {110, 30, 110}, false},  // above on y only
  };
  for (const auto& q : cases)
    EXPECT_EQ(QueryBox(tree, q.min, q.max).Has(&a), q.found) << q.min.x << " " << q.min.y;
}

// A flat object's bounding sphere reaches well past its box; the query must still find it.
TEST_F(QuadTreeQuery, SphereFindsObjectsWhoseSphereLeavesTheirBox) {
  a.PlaceCentred({26000, 0, 28100}, {100, 0, 0});  // radius 100.1, box flat on z, near its cell's edge
  b.PlaceCentred({70000, 0, 71800}, {1, 1, 1});
  b.SetRadius(500);  // a kind whose sphere is far larger than its box
  tree.Insert(&a);
  tree.Insert(&b);
  EXPECT_TRUE(QuerySphere(tree, {26000, 0, 28250}, 50).Has(&a));  // 150 <= 50 + 100.1, in the next cell
  EXPECT_FALSE(QuerySphere(tree, {26000, 0, 28251}, 50).Has(&a));
  EXPECT_TRUE(QuerySphere(tree, {70000, 0, 72400}, 100).Has(&b));
  EXPECT_FALSE(QuerySphere(tree, {70000, 0, 72401}, 100).Has(&b));
  // Across the period boundary as well.
  c.PlaceCentred({-5, 0, 10}, {3, 3, 3});  // wraps to the period end
  tree.Insert(&c);
  EXPECT_TRUE(QuerySphere(tree, {2, 0, 10}, 8).Has(&c));
  EXPECT_FALSE(QuerySphere(tree, {100002, 0, 10}, 8).Has(&c));
}

TEST_F(QuadTreeQuery, EmptyTreeVisitsOnlyTheRoot) {
  QueryBox(tree, {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f});
  EXPECT_EQ(tree.GetLastVisitedNodeCount(), 1u);
  QuerySphere(tree, {5, 5, 5}, 60000);
  EXPECT_EQ(tree.GetLastVisitedNodeCount(), 1u);
  WalkSegment(tree, {-400000, 0, -400000}, {400000, 0, 399000});
  EXPECT_EQ(tree.GetLastVisitedNodeCount(), 1u);
  // Emptied again after use.
  a.PlaceCentred({1234, 0, 4321}, {1, 1, 1});
  tree.Insert(&a);
  QueryBox(tree, {1200, -5, 4300}, {1300, 5, 4400});
  EXPECT_GT(tree.GetLastVisitedNodeCount(), 1u);
  tree.Remove(&a);
  QueryBox(tree, {1200, -5, 4300}, {1300, 5, 4400});
  EXPECT_EQ(tree.GetLastVisitedNodeCount(), 1u);
}

// Queries that are wider than the period, far away, or not finite still answer and end.
TEST_F(QuadTreeQuery, DegenerateQueryAreas) {
  a.PlaceCentred({10, 0, 10}, {1, 1, 1});
  b.PlaceCentred({-250000, 0, 380000}, {1, 1, 1});
  tree.Insert(&a);
  tree.Insert(&b);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Reports r = QueryBox(tree, {-inf, -inf, -inf}, {inf, inf, inf});
  EXPECT_TRUE(r.Has(&a));
  EXPECT_TRUE(r.Has(&b));
  r = QueryBox(tree, {-300000, -5, -300000}, {300000, 5, 400000});
  EXPECT_TRUE(r.Has(&a));
  EXPECT_TRUE(r.Has(&b));
  EXPECT_TRUE(QuerySphere(tree, {0, 0, 0}, inf).Has(&b));
  EXPECT_TRUE(QueryBox(tree, {nan, nan, nan}, {nan, nan, nan}).counts.empty());
  EXPECT_TRUE(QuerySphere(tree, {nan, 0, 0}, 5).counts.empty());
}

}  // namespace
}  // namespace qv::quadtree_test
