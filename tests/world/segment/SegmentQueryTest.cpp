// Segment queries over the real object manager and quadtree, with world models bound to elements
// read from writer-built streams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/job/JobDescriptors.h"
#include "engine/world/segment/BspRayTest.h"
#include "tests/world/segment/SegmentTestWorld.h"

namespace qv::test {
namespace {

using SegmentQueryTest = SegmentWorldTest;

TEST_F(SegmentQueryTest, FrontFacesAreHitWithinTheEdgeToleranceAndAcrossSplitPlanes) {
  // A wall on x = 5 facing +x splits two floor quads meeting under it.
  const uint16_t element = AddElement({Quad({5, 0, 0}, {5, 4, 0}, {5, 4, 10}, {5, 0, 10}, 1),
                                       Floor(0, 5, 0, 10, 0, 2), Floor(5, 10, 0, 10, 0, 3),
                                       // a triangle over z >= x - 20 with a zero-length last edge
                                       Quad({20, 0, 0}, {20, 0, 10}, {30, 0, 10}, {30, 0, 10}, 5)});
  MakeModel(element);
  struct Case {
    const char* what;
    Vec3 start;
    Vec3 end;
    bool hit;
    Vec3 point;
    Vec3 normal;
  };
  const Case cases[] = {
      {"down onto the floor", {2, 10, 5}, {2, -10, 5}, true, {2, 0, 5}, {0, 1, 0}},
      {"beside the floor", {-3, 10, 5}, {-3, -10, 5}, false, {}, {}},
      {"up from behind the floor", {2, -10, 5}, {2, 10, 5}, false, {}, {}},
      {"0.005 past the floor's edge", {10.005f, 10, 5}, {10.005f, -10, 5}, true, {10.005f, 0, 5}, {0, 1, 0}},
      {"0.05 past the floor's edge", {10.05f, 10, 5}, {10.05f, -10, 5}, false, {}, {}},
      {"along the split plane", {5, 10, 5}, {5, -10, 5}, true, {5, 0, 5}, {0, 1, 0}},
      {"into the wall's front", {8, 2, 5}, {2, 2, 5}, true, {5, 2, 5}, {1, 0, 0}},
      {"through the wall's back", {2, 2, 5}, {8, 2, 5}, false, {}, {}},
      {"inside the triangle", {22, 10, 8}, {22, -10, 8}, true, {22, 0, 8}, {0, 1, 0}},
      {"outside the triangle, beside its zero-length edge", {28, 10, 2}, {28, -10, 2}, false, {}, {}},
      {"ending short of the floor", {2, 10, 5}, {2, 1, 5}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SegmentHit hit;
    const bool found = Cast(SegmentQuery{c.start, c.end, kSegmentAllObjects}, hit);
    ASSERT_EQ(found, c.hit);
    if (!found) continue;
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-4f);
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-4f);
    EXPECT_NEAR(hit.point.z, c.point.z, 1e-4f);
    EXPECT_NEAR(hit.plane.normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(hit.plane.normal.y, c.normal.y, 1e-5f);
    EXPECT_EQ(hit.info, kSegmentNoPolygon);
  }
}

// A floor straddling a wall's plane is filed on both sides of that split, so the walk meets it
// again in the sub-segment that overlaps the split by a unit: a segment that starts under the
// floor, or ends above it, within a unit of the split must still not hit it.
TEST_F(SegmentQueryTest, HitsNeverLieOutsideTheSegment) {
  const uint16_t element = AddElement({Quad({5, 0, 0}, {5, 4, 0}, {5, 4, 10}, {5, 0, 10}, 1), Floor(0, 10, 0, 10, 0, 2)});
  MakeModel(element);
  struct Case {
    const char* what;
    Vec3 start;
    Vec3 end;
    bool hit;
  };
  const Case cases[] = {
      {"starting under the floor just past the wall's plane", {5.02f, -0.3f, 5}, {4, -10, 5}, false},
      {"ending above the floor just past the wall's plane", {4, 10, 5}, {5.05f, 0.3f, 5}, false},
      {"the same segment carried through the floor", {4, 10, 5}, {5.05f, -0.3f, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SegmentHit hit;
    const bool found = Cast(SegmentQuery{c.start, c.end, kSegmentAllObjects}, hit);
    EXPECT_EQ(found, c.hit);
    if (found && c.hit) {
      EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    }
  }
}

// The ray along -x crosses the root wall's plane x = 5 beside the wall. The near (front) side
// holds a copy of a slope straddling that plane, met at x = 4.5 inside the unit the near side
// reaches past the split; the far side holds a wall at x = 4.8, which the ray meets first.
TEST_F(SegmentQueryTest, NearestHitWinsOverOneFoundPastASplit) {
  const uint16_t element = AddElement({Quad({5, 2, 0}, {5, 4, 0}, {5, 4, 10}, {5, 2, 10}, 1),
                                       Quad({5.5f, 0, 0}, {3.5f, 2, 0}, {3.5f, 2, 10}, {5.5f, 0, 10}, 2),
                                       Quad({4.8f, 0, 0}, {4.8f, 4, 0}, {4.8f, 4, 10}, {4.8f, 0, 10}, 3)});
  MakeModel(element);
  SegmentHit hit;
  ASSERT_TRUE(Cast(SegmentQuery{{8, 1, 5}, {0, 1, 5}, kSegmentAllObjects | kSegmentPolygonMode}, hit));
  EXPECT_EQ(hit.polygonId, 3u);
  EXPECT_NEAR(hit.point.x, 4.8f, 1e-4f);
}

TEST_F(SegmentQueryTest, PolygonCollapsedOntoALineIsNeverHit) {
  const uint16_t index = AddElement({Floor(0, 10, 0, 10, 0, 1)}, kCollisionElementStatic,
                                    [](tools::ElementRecord& record) {
                                      record.polygons[0].vertices = {0, 0, 2, 2};  // two corners, each twice
                                    });
  MakeModel(index);
  SegmentHit hit;
  EXPECT_FALSE(Cast(SegmentQuery{{5, 10, 5}, {5, -10, 5}, kSegmentAllObjects}, hit));
}

bool RefuseUpper(const SegmentPolygonInfo& polygon, uint32_t refusedId, const Vec3&) { return polygon.polygonId != refusedId; }

TEST_F(SegmentQueryTest, PolygonFilterPassesThroughToTheNextPolygon) {
  const uint16_t element = AddElement({Floor(0, 10, 0, 10, 5, 7), Floor(0, 10, 0, 10, 0, 8)});
  CWorldModel* model = MakeModel(element);
  SegmentQuery query{{3, 20, 3}, {3, -20, 3}, kSegmentAllObjects | kSegmentPolygonMode};
  SegmentHit hit;
  ASSERT_TRUE(Cast(query, hit));
  EXPECT_EQ(hit.info, kSegmentPolygonHit | 7u);
  query.polygonFilter = &RefuseUpper;
  query.userDataA = 7;
  ASSERT_TRUE(Cast(query, hit));
  EXPECT_EQ(hit.object, model);
  EXPECT_EQ(hit.info, kSegmentPolygonHit | 8u);
  EXPECT_EQ(hit.polygonId, 8u);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
}

TEST_F(SegmentQueryTest, PlainBoxesNeedTheAllObjectsFlagAndStartInsideNeedsItsOwn) {
  CEngineObject* box = MakeBox({0, 0, 0}, {2, 2, 2});
  SegmentHit hit;
  EXPECT_FALSE(Cast(SegmentQuery{{-10, 0.5f, 0.5f}, {10, 0.5f, 0.5f}, 0}, hit));
  ASSERT_TRUE(Cast(SegmentQuery{{-10, 0.5f, 0.5f}, {10, 0.5f, 0.5f}, kSegmentAllObjects}, hit));
  EXPECT_EQ(hit.object, box);
  EXPECT_FLOAT_EQ(hit.point.x, -2.0f);
  EXPECT_FLOAT_EQ(hit.plane.normal.x, -1.0f);
  EXPECT_FLOAT_EQ(hit.plane.d, 2.0f);
  EXPECT_EQ(hit.info, kSegmentNoPolygon);
  ASSERT_TRUE(Cast(SegmentQuery{{0.5f, 10, 0.5f}, {0.5f, -10, 0.5f}, kSegmentAllObjects}, hit));
  EXPECT_FLOAT_EQ(hit.plane.normal.y, 1.0f);
  EXPECT_FLOAT_EQ(hit.plane.d, 2.0f);

  const SegmentQuery inside{{0.5f, 0, 0}, {0.5f, 0, 10}, kSegmentAllObjects};
  EXPECT_FALSE(Cast(inside, hit));
  SegmentQuery startInside = inside;
  startInside.flags |= kSegmentStartInside;
  ASSERT_TRUE(Cast(startInside, hit));
  EXPECT_FLOAT_EQ(hit.point.x, 0.5f);
  EXPECT_FLOAT_EQ(hit.plane.normal.z, -1.0f);
  EXPECT_FLOAT_EQ(hit.plane.d, 0.0f);
}

TEST_F(SegmentQueryTest, NearestOfTwoWinsWhicheverWasMadeFirst) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    CEngineObject* nearBox = nullptr;
    CEngineObject* farBox = nullptr;
    if (nearFirst) nearBox = MakeBox({5, 0, 0}, {1, 1, 1});
    farBox = MakeBox({9, 0, 0}, {1, 1, 1});
    if (!nearFirst) nearBox = MakeBox({5, 0, 0}, {1, 1, 1});
    SegmentHit hit;
    ASSERT_TRUE(Cast(SegmentQuery{{0, 0.1f, 0.1f}, {20, 0.1f, 0.1f}, kSegmentAllObjects}, hit));
    EXPECT_EQ(hit.object, nearBox);
    ASSERT_TRUE(IntersectSegmentWithObject(SegmentQuery{{0, 0.1f, 0.1f}, {20, 0.1f, 0.1f}, kSegmentAllObjects}, hit, farBox));
    EXPECT_EQ(hit.object, farBox);
    for (CEngineObject* object : {nearBox, farBox}) {
      std::erase(objects_, object);
      manager_.FreeObject(object);
    }
  }
}

TEST_F(SegmentQueryTest, ZeroLengthAndNullObjectLeaveTheHitAlone) {
  MakeBox({0, 0, 0}, {2, 2, 2});
  SegmentHit hit;
  hit.info = 1234;
  EXPECT_FALSE(Cast(SegmentQuery{{0, 0, 0}, {0, 0, 0}, kSegmentAllObjects | kSegmentStartInside}, hit));
  EXPECT_FALSE(IntersectSegmentWithObject(SegmentQuery{{0, 0, 0}, {1, 0, 0}, kSegmentAllObjects}, hit, nullptr));
  EXPECT_EQ(hit.info, 1234u);
}

TEST_F(SegmentQueryTest, ElementWithoutNodesIsNeverHit) {
  const uint16_t index = AddElement({}, kCollisionElementStatic,
                                    [](tools::ElementRecord& record) { record.halfExtents = Vec3{10, 10, 10}; });
  EXPECT_EQ(Data().GetElement(index)->root, nullptr);
  MakeModel(index);
  SegmentHit hit;
  EXPECT_FALSE(Cast(SegmentQuery{{0, 20, 0}, {0, -20, 0}, kSegmentAllObjects | kSegmentStartInside}, hit));
}

TEST_F(SegmentQueryTest, RotatedAndMovedModelMapsPointAndPlaneBack) {
  // A floor quad in model space facing +y; turned a quarter about z it faces -x.
  const uint16_t element = AddElement({Floor(0, 10, 0, 10, 0, 4)}, 0);
  const float s = std::sqrt(0.5f);
  const Quaternion turn{0, 0, s, s};
  MakeModel(element, {100, 0, 0}, turn);
  SegmentHit hit;
  ASSERT_TRUE(Cast(SegmentQuery{{80, 5, 5}, {120, 5, 5}, kSegmentAllObjects}, hit));
  EXPECT_NEAR(hit.point.x, 100.0f, 1e-3f);
  EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
  EXPECT_NEAR(hit.plane.normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(hit.plane.d, -100.0f, 1e-3f);
  EXPECT_FALSE(Cast(SegmentQuery{{120, 5, 5}, {80, 5, 5}, kSegmentAllObjects}, hit));
}

TEST_F(SegmentQueryTest, IntersectLineJobsRunTheSinglePrecisionWalk) {
  const uint16_t index = AddElement({Floor(0, 10, 0, 10, 0, 3)});
  WorldRayRecord record;
  record.element = Data().GetElement(index);
  record.start = Vec3{4, 5, 4};
  record.end = Vec3{4, -5, 4};
  const uint32_t placeholderRuns = GetJobsRunWithoutWork(IntersectLine);
  IntersectLine.function(&record);
  EXPECT_EQ(GetJobsRunWithoutWork(IntersectLine), placeholderRuns);
  ASSERT_NE(record.hitNode, nullptr);
  EXPECT_FLOAT_EQ(record.hitPoint.y, 0.0f);
  EXPECT_FLOAT_EQ(record.plane.normal.y, 1.0f);
}

// A plane whose normal the file gives as infinite has no crossing point a walk could compute: the
// crossing reads as NaN, and a NaN point passes every inside test that only refuses on a
// comparison being true. Neither walk may report such a point.
TEST(BspRayNonFiniteTest, NonFiniteCrossingIsNeverAHit) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Vec3 normal;
  };
  const Case cases[] = {
      {"infinite normal", {0, inf, 0}},
      {"infinite normal, tilted", {inf, inf, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vec3> normals;
    const tools::ElementRecord record = tools::BuildElement({Floor(0, 10, 0, 10, 0, 3)}, normals, 0);
    ASSERT_EQ(normals.size(), 1u);
    normals[0] = c.normal;
    ElementBlocks blocks = ElementBlocks::For(record);
    CollisionElement element;
    if (!ReadElementBytes(tools::WriteElementStream(record), element, normals, blocks)) continue;  // refused: fine
    Vec3 point{};
    const CollisionNode* node = BspRayTest(element, {4, 5, 4}, {4, -5, 4}, nullptr, &point);
    if (node != nullptr) {
      EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    }
    WorldRayRecord job;
    job.element = &element;
    job.start = Vec3{4, 5, 4};
    job.end = Vec3{4, -5, 4};
    if (RayTestWorldGeometry(&job) != nullptr) {
      EXPECT_TRUE(std::isfinite(job.hitPoint.x) && std::isfinite(job.hitPoint.y) && std::isfinite(job.hitPoint.z));
    }
  }
}

// A polygon is hit only by a segment that goes from its front to its back. One that starts on its
// plane and rises from it, or lies in the plane, must not hit it at distance 0; one that starts on
// the plane and goes behind it does. Both walks, on two stacked floors (the upper one filed in the
// lower one's front subtree).
TEST(BspRayStartOnPlaneTest, OnlySegmentsGoingFromFrontToBackHitThePolygonTheyStartOn) {
  BuiltElement built({Floor(0, 10, 0, 10, 0, 1), Floor(0, 10, 0, 10, 5, 2)});
  ASSERT_TRUE(built.ok);
  const CollisionElement& element = built.element;
  struct Case {
    const char* what;
    Vec3 start;
    Vec3 end;
    uint16_t polygon;  // 0: no hit
    Vec3 point;
  };
  const Case cases[] = {
      {"rising from the floor", {4, 0, 4}, {6, 3, 5}, 0, {}},
      {"lying in the floor's plane", {2, 0, 2}, {8, 0, 7}, 0, {}},
      {"rising from the floor through the upper floor's back", {4, 0, 4}, {4, 9, 4}, 0, {}},
      {"rising from the upper floor", {4, 5, 4}, {3, 9, 4}, 0, {}},
      {"leaving the floor downwards", {4, 0, 4}, {4, -3, 4}, 1, {4, 0, 4}},
      {"coming down onto the floor", {4, 3, 4}, {4, 0, 4}, 1, {4, 0, 4}},
      {"coming down onto the upper floor", {4, 9, 4}, {4, 0, 4}, 2, {4, 5, 4}},
  };
  const auto polygonId = [&element](const CollisionNode* node) -> uint16_t {
    return node != nullptr ? element.NodePolygon(*node).id : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 point{};
    const CollisionNode* node = BspRayTest(element, c.start, c.end, nullptr, &point);
    EXPECT_EQ(polygonId(node), c.polygon);
    WorldRayRecord job;
    job.element = &element;
    job.start = c.start;
    job.end = c.end;
    EXPECT_EQ(polygonId(RayTestWorldGeometry(&job)), c.polygon);
    if (c.polygon == 0) continue;
    EXPECT_NEAR(point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(job.hitPoint.y, c.point.y, 1e-5f);
  }

  // Segments rising from random points of the floor in random upward directions.
  std::mt19937 rng(4000);
  std::uniform_real_distribution<float> across(0.5f, 9.5f);
  std::uniform_real_distribution<float> lean(-3.0f, 3.0f);
  std::uniform_real_distribution<float> rise(0.01f, 4.0f);
  uint32_t hits = 0;
  for (int i = 0; i < 4000; ++i) {
    const Vec3 start{across(rng), 0, across(rng)};
    const Vec3 end{start.x + lean(rng), rise(rng), start.z + lean(rng)};
    Vec3 point{};
    hits += BspRayTest(element, start, end, nullptr, &point) != nullptr ? 1 : 0;
    WorldRayRecord job;
    job.element = &element;
    job.start = start;
    job.end = end;
    hits += RayTestWorldGeometry(&job) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(hits, 0u);
}

}  // namespace
}  // namespace qv::test
