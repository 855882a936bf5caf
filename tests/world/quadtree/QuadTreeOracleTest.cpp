// Property test against a brute-force oracle: 10,000 objects, many near the period boundaries or
// several periods away, move across the boundaries between rounds of random box, sphere and
// segment queries. Box and sphere queries must report exactly the matching set, once each; a walk
// must report every object whose box the segment crosses in x-z, once each. After each round of
// moves every object must sit in the deepest cell holding its wrapped box, and every occupied
// count must match the rings.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tests/world/quadtree/QuadTreeTestSupport.h"

namespace qv::quadtree_test {
namespace {

constexpr int kObjects = 10000;
constexpr int kRounds = 4;
constexpr int kQueriesPerRound = 60;

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Anywhere in the world box, near a period boundary several periods out, or hugging 0 / 100000.
  float Coordinate() {
    switch (Int(0, 4)) {
      case 0:
      case 1:
        return Uniform(-450000.0f, 450000.0f);
      case 2:
        return static_cast<float>(Int(-4, 4)) * 100000.0f + Uniform(-60.0f, 60.0f);
      case 3:
        return Uniform(-3.0f, 3.0f);
      default:
        return 100000.0f + Uniform(-3.0f, 3.0f);
    }
  }
  float HalfWidth() {
    const int pick = Int(0, 99);
    if (pick == 0) return Uniform(30000.0f, 70000.0f);  // wider than half the period
    if (pick < 6) return Uniform(0.0f, 5000.0f);
    if (pick < 10) return 0.0f;
    return Uniform(0.0f, 300.0f);
  }
  void Place(TestObject& object) {
    object.PlaceCentred({Coordinate(), Uniform(-1000.0f, 1000.0f), Coordinate()},
                        {HalfWidth(), Uniform(0.0f, 200.0f), HalfWidth()});
    if (Int(0, 19) == 0) object.SetRadius(object.GetBoundingRadius() + Uniform(0.0f, 2000.0f));
  }
  // Moves by whole periods and a little more, so the object crosses boundaries.
  void Move(TestObject& object) {
    const Aabb b = object.GetBounds();
    const float dx = static_cast<float>(Int(-2, 2)) * 100000.0f + Uniform(-200.0f, 200.0f);
    const float dz = static_cast<float>(Int(-2, 2)) * 100000.0f + Uniform(-200.0f, 200.0f);
    Vec3 min{b.min.x + dx, b.min.y, b.min.z + dz};
    Vec3 max{b.max.x + dx, b.max.y, b.max.z + dz};
    if (max.x > 480000.0f || min.x < -480000.0f || max.z > 480000.0f || min.z < -480000.0f) {
      Place(object);
      return;
    }
    const float radius = object.GetBoundingRadius();
    object.PlaceBox(min, max);
    object.SetRadius(radius);
  }
  float QuerySize() {
    const int pick = Int(0, 19);
    if (pick == 0) return Uniform(100000.0f, 200000.0f);  // wider than the period
    if (pick < 4) return Uniform(0.0f, 30000.0f);
    return Uniform(0.0f, 3000.0f);
  }

 private:
  std::mt19937 rng_;
};

class QuadTreeOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    objects = std::make_unique<TestObject[]>(kObjects);
    ASSERT_TRUE(tree.Build(kHalfSize, kLevels));
  }

  void CheckPlacementAndCounts() {
    std::vector<uint32_t> expected(tree.GetNodeCount(), 0);
    std::vector<bool> occupied(tree.GetNodeCount(), false);
    for (int i = 0; i < kObjects; ++i) {
      const int32_t node = tree.FindNodeOf(&objects[i]);
      ASSERT_EQ(node, static_cast<int32_t>(ExpectedNode(objects[i].GetBounds()))) << "object " << i;
      occupied[static_cast<uint32_t>(node)] = true;
    }
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n) {
      if (!occupied[n]) continue;
      for (uint32_t up = n;; up = ParentOf(up)) {
        ++expected[up];
        if (up == 0) break;
      }
    }
    for (uint32_t n = 0; n < tree.GetNodeCount(); ++n)
      ASSERT_EQ(tree.GetOccupiedCount(n), expected[n]) << "node " << n;
  }

  std::unique_ptr<TestObject[]> objects;
  CQuadTree tree;  // after the objects
};

TEST_F(QuadTreeOracle, QueriesMatchBruteForceWhileObjectsCrossThePeriod) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE(seed);
  Generator gen(seed);
  for (int i = 0; i < kObjects; ++i) {
    gen.Place(objects[i]);
    tree.Insert(&objects[i]);
  }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      for (int m = 0; m < kObjects / 4; ++m) {
        TestObject& o = objects[gen.Int(0, kObjects - 1)];
        if (gen.Int(0, 9) == 0) {
          tree.Remove(&o);
          gen.Move(o);
          tree.Insert(&o);
        } else {
          gen.Move(o);
          tree.Insert(&o);  // re-insertion leaves the old cell first
        }
      }
    }
    CheckPlacementAndCounts();

    for (int q = 0; q < kQueriesPerRound; ++q) {
      SCOPED_TRACE(q);
      // Box.
      const Vec3 min{gen.Coordinate(), gen.Uniform(-1500.0f, 1000.0f), gen.Coordinate()};
      const Vec3 max{min.x + gen.QuerySize(), min.y + gen.Uniform(0.0f, 3000.0f), min.z + gen.QuerySize()};
      Reports r = QueryBox(tree, min, max);
      ASSERT_LE(r.MaxRepeats(), 1);
      for (int i = 0; i < kObjects; ++i) {
        ASSERT_EQ(r.Has(&objects[i]), BoxOverlaps(objects[i].GetBounds(), min, max)) << "box, object " << i;
      }

      // Sphere.
      const Vec3 centre{gen.Coordinate(), gen.Uniform(-1000.0f, 1000.0f), gen.Coordinate()};
      const float radius = gen.Int(0, 9) == 0 ? 0.0f : 0.5f * gen.QuerySize();
      r = QuerySphere(tree, centre, radius);
      ASSERT_LE(r.MaxRepeats(), 1);
      for (int i = 0; i < kObjects; ++i) {
        ASSERT_EQ(r.Has(&objects[i]), SphereTouches(objects[i], centre, radius)) << "sphere, object " << i;
      }

      // Segment: short or crossing several periods, sometimes along an axis or vertical.
      const Vec3 start{gen.Coordinate(), 0.0f, gen.Coordinate()};
      Vec3 end{start.x + gen.Uniform(-300000.0f, 300000.0f), 50.0f,
               start.z + gen.Uniform(-300000.0f, 300000.0f)};
      switch (gen.Int(0, 5)) {
        case 0:
          end =
              Vec3{start.x + gen.Uniform(-2000.0f, 2000.0f), 0.0f, start.z + gen.Uniform(-2000.0f, 2000.0f)};
          break;
        case 1:
          end.z = start.z;
          break;
        case 2:
          end.x = start.x;
          break;
        case 3:
          end = Vec3{start.x, 100.0f, start.z};
          break;
        default:
          break;
      }
      r = WalkSegment(tree, start, end);
      ASSERT_LE(r.MaxRepeats(), 1);
      for (int i = 0; i < kObjects; ++i) {
        if (SegmentCrossesXZ(objects[i].GetBounds(), start, end)) {
          ASSERT_TRUE(r.Has(&objects[i])) << "segment, object " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::quadtree_test
