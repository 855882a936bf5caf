// The segment walk: points, period boundaries, touching, and ends that are huge or not finite.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <set>

#include "tests/world/quadtree/QuadTreeTestSupport.h"

namespace qv::quadtree_test {
namespace {

class QuadTreeSegment : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree.Build(kHalfSize, kLevels)); }

  TestObject a, b, c;
  CQuadTree tree;
};

// A segment with no x-z movement reaches exactly the cells that contain its point: its leaf and
// the leaf's ancestors.
TEST_F(QuadTreeSegment, VerticalSegmentReportsOnlyTheCellsAboveItsPoint) {
  constexpr int kCount = 3000;
  auto objects = std::make_unique<TestObject[]>(kCount);
  CQuadTree local;  // declared after the objects
  ASSERT_TRUE(local.Build(kHalfSize, kLevels));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-300000.0f, 300000.0f);
  std::uniform_real_distribution<float> size(0.0f, 4000.0f);
  for (int i = 0; i < kCount; ++i) {
    objects[i].PlaceCentred({pos(rng), 0, pos(rng)}, {size(rng), 1, size(rng)});
    local.Insert(&objects[i]);
  }
  for (int q = 0; q < 50; ++q) {
    const Vec3 p{pos(rng), -100, pos(rng)};
    const Reports r = WalkSegment(local, p, {p.x, 250, p.z});
    const double wx = WrapExact(p.x);
    const double wz = WrapExact(p.z);
    std::set<uint32_t> cells;  // the leaf holding the point and its ancestors
    for (uint32_t n =
             NodeOfCell(kLevels - 1, static_cast<uint32_t>(wx / 3125.0), static_cast<uint32_t>(wz / 3125.0));
         ; n = ParentOf(n)) {
      cells.insert(n);
      if (n == 0) break;
    }
    for (int i = 0; i < kCount; ++i) {
      const bool inPointCell = cells.count(static_cast<uint32_t>(local.FindNodeOf(&objects[i]))) != 0;
      EXPECT_EQ(r.Has(&objects[i]), inPointCell) << "query " << q << " object " << i;
      if (SegmentCrossesXZ(objects[i].GetBounds(), p, p)) {
        EXPECT_TRUE(r.Has(&objects[i]));
      }
    }
    EXPECT_LE(local.GetLastVisitedNodeCount(), static_cast<uint32_t>(kLevels));
  }
}

// Touching an object's box at a period boundary point still reaches its cell.
TEST_F(QuadTreeSegment, TouchAtPeriodBoundaries) {
  a.PlaceBox({100000, 0, 0}, {100010, 1, 10});           // cell at the period start on x
  b.PlaceBox({100000, 0, 100000}, {100010, 1, 100010});  // at the period start on both axes
  c.PlaceBox({-2000, 0, 0}, {-1990, 1, 10});             // wraps to the period end
  for (TestObject* o : {&a, &b, &c}) tree.Insert(o);
  const struct {
    const char* what;
    Vec3 start, end;
    const TestObject* object;
  } cases[] = {
      {"ends on the boundary", {99990, 0, 5}, {100000, 0, 5}, &a},
      {"starts on it, moving away", {100000, 0, 5}, {99990, 0, 5}, &a},
      {"crosses it", {99000, 0, 5}, {101000, 0, 6}, &a},
      {"through the corner only", {99990, 0, 100010}, {100010, 0, 99990}, &b},
      {"corner, other diagonal", {100010, 0, 100010}, {99990, 0, 99990}, &b},
      {"ends on the box's far face", {-1900, 0, 5}, {-1990, 0, 5}, &c},
  };
  for (const auto& s : cases) {
    EXPECT_TRUE(SegmentCrossesXZ(s.object->GetBounds(), s.start, s.end)) << s.what;
    const Reports r = WalkSegment(tree, s.start, s.end);
    EXPECT_TRUE(r.Has(s.object)) << s.what;
    EXPECT_EQ(r.MaxRepeats(), 1) << s.what;
  }
  // Cells are shared by all periodic images: crossing an image four periods away reports c too.
  EXPECT_TRUE(WalkSegment(tree, {-402500, 0, 2}, {-401000, 0, 8}).Has(&c));
}

// Any end terminates: huge or non-finite ends are clipped to the world box; a non-finite start or
// a segment outside the box walks nothing.
TEST_F(QuadTreeSegment, HugeAndNonFiniteEndsTerminate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  a.PlaceCentred({423456, 0, 10}, {5, 5, 5});   // on the +x path from the start
  b.PlaceCentred({10, 0, 10}, {5, 5, 5});       // at the start
  c.PlaceCentred({10, 0, -480000}, {5, 5, 5});  // on the -z path from the start
  for (TestObject* o : {&a, &b, &c}) tree.Insert(o);
  const Vec3 start{10, 0, 10};
  const struct {
    const char* what;
    Vec3 start, end;
    bool a, b, c;
  } cases[] = {
      {"+inf on x", start, {inf, 0, 10}, true, true, false},
      {"-inf on z", start, {10, 0, -inf}, false, true, true},
      {"1e30 on x", start, {1e30f, 0, 10}, true, true, false},
      {"float max on x, -max on z", start, {big, -big, -big}, false, true, false},
      {"NaN on x keeps the start's x", start, {nan, 0, -490000}, false, true, true},
      {"all NaN is a point", start, {nan, nan, nan}, false, true, false},
      {"infinite on y only", start, {10, inf, 10}, false, true, false},
      {"NaN start", {nan, 0, 10}, {400000, 0, 10}, false, false, false},
      {"infinite start", {-inf, 0, 10}, {400000, 0, 10}, false, false, false},
      {"outside the world box", {600000, 0, 10}, {900000, 0, 10}, false, false, false},
      {"from outside into the box", {-1e30f, 0, 10}, {400000, 0, 10}, true, true, false},
  };
  for (const auto& s : cases) {
    const Reports r = WalkSegment(tree, s.start, s.end);
    EXPECT_EQ(r.Has(&a), s.a) << s.what;
    EXPECT_EQ(r.Has(&b), s.b) << s.what;
    EXPECT_EQ(r.Has(&c), s.c) << s.what;
    EXPECT_LE(r.MaxRepeats(), 1) << s.what;
  }
}

// A tree with a tiny period would cross thousands of boundaries inside the world box: the walk
// reports every non-empty cell instead, once each.
TEST_F(QuadTreeSegment, TinyPeriodFallsBackToEveryCell) {
  CQuadTree small;
  ASSERT_TRUE(small.Build(10.0f, 4));
  a.PlaceCentred({3, 0, 3}, {1, 1, 1});
  b.PlaceCentred({-250000, 0, 44}, {1, 1, 1});
  small.Insert(&a);
  small.Insert(&b);
  const Reports r = WalkSegment(small, {-500000, 0, -5}, {500000, 0, 5});
  EXPECT_TRUE(r.Has(&a));
  EXPECT_TRUE(r.Has(&b));
  EXPECT_EQ(r.MaxRepeats(), 1);
  small.Free();
}

// A callback may move the object it is given.
TEST_F(QuadTreeSegment, CallbackMayReinsertItsObject) {
  a.PlaceCentred({100, 0, 100}, {1, 1, 1});
  b.PlaceCentred({110, 0, 100}, {1, 1, 1});
  tree.Insert(&a);
  tree.Insert(&b);
  struct Mover {
    CQuadTree* tree;
    int calls = 0;
    static void Move(CEngineObject* object, void* self) {
      auto* m = static_cast<Mover*>(self);
      ++m->calls;
      static_cast<TestObject*>(object)->PlaceCentred({70000, 0, 70000}, {1, 1, 1});
      m->tree->Insert(object);
    }
  } mover{&tree};
  tree.WalkSegment({90, 0, 100}, {120, 0, 100}, &Mover::Move, &mover);
  EXPECT_EQ(mover.calls, 2);
  EXPECT_EQ(tree.FindNodeOf(&a), tree.FindNodeOf(&b));
  EXPECT_EQ(tree.GetOccupiedCount(0), 1);
}

}  // namespace
}  // namespace qv::quadtree_test
