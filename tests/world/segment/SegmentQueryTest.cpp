// Segment queries over the real object manager and quadtree, with world models bound to elements
// read from writer-built streams.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/job/JobDescriptors.h"
#include "engine/core/math/Matrix3x4.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/segment/BspRayTest.h"
#include "engine/world/segment/SegmentIntersect.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/common/ObjResTestContent.h"
#include "tests/physics/body/BodyTestSupport.h"
#include "tests/world/segment/ElementTestSupport.h"
#include "tests/world/support/NullSideServices.h"
#include "tests/world/support/WorldPhysicsFixture.h"

namespace qv::test {
namespace {

using tools::ElementPolygonDesc;

constexpr const char* kWorldName = "Worlds\\Segments.objres";

class SegmentSide final : public NullSideServices {
 public:
  CQuadTree* GetQuadTree() override { return &tree; }
  CPhysicsSimulation* GetPhysicsSimulation() override { return &simulation; }
  CPhysicsSimulation simulation;
  CQuadTree tree;
};

ElementPolygonDesc Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, uint16_t id) { return ElementPolygonDesc{{a, b, c, d}, id, 0}; }
// A floor quad facing +y over [x0, x1] x [z0, z1] at height y.
ElementPolygonDesc Floor(float x0, float x1, float z0, float z1, float y, uint16_t id) {
  return Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, id);
}

class SegmentQueryTest : public ::testing::Test {
 protected:
  SegmentQueryTest() : resource_(kWorldName, MakeObjRes({}, {})) { side_.tree.Build(50000.0f, 6); }
  ~SegmentQueryTest() override {
    for (CEngineObject* object : objects_) manager_.FreeObject(object);
    delete world_;
  }

  // Adds a world model's element to the collision data, which is written and loaded (and the
  // world made) when the test first needs the world; `edit` may break the element first.
  uint16_t AddElement(const std::vector<ElementPolygonDesc>& polygons, uint32_t flags = kCollisionElementStatic,
                      std::function<void(tools::ElementRecord&)> edit = {}) {
    EXPECT_EQ(world_, nullptr) << "elements are added before the world is made";
    tools::WorldModelDesc model = WorldModel(polygons, flags, {10, 10, 10});
    model.editElement = std::move(edit);
    desc_.models.push_back(std::move(model));
    return static_cast<uint16_t>(desc_.models.size() - 1);
  }
  CWorld* World() {
    if (world_ == nullptr) {
      data_ = LoadWorldPhysics(desc_, resource_.Hash());
      world_ = manager_.CreateWorld(resource_.Hash(), 2);
    }
    return world_;
  }
  CWorldPhysicsData& Data() {
    World();
    return *data_;
  }
  // A world model whose model origin is `origin` (its position is the rotated box centre from there).
  CWorldModel* MakeModel(uint16_t element, const Vec3& origin = {}, const Quaternion& rotation = Quaternion{}) {
    ObjectCreateParams params;
    params.world = World();
    params.collisionElement = element;
    const Vec3 centre = rotation.RotateVector(Data().GetElement(element)->boxCenter);
    params.position = Vec3{origin.x + centre.x, origin.y + centre.y, origin.z + centre.z};
    params.rotation = rotation;
    params.engineFlags = 0x20;
    auto* model = static_cast<CWorldModel*>(manager_.CreateObject(&side_, params, kObjectKindWorldModel, true));
    EXPECT_NE(model, nullptr);
    objects_.push_back(model);
    model->AddState(kObjectStateServerMade);
    EXPECT_TRUE(InitWorldModelPhysics(*model, params));
    return model;
  }
  CEngineObject* MakeBox(const Vec3& centre, const Vec3& half) {
    ObjectCreateParams params;
    params.world = World();
    params.position = centre;
    params.engineFlags = 0x20;
    CEngineObject* object = manager_.CreateObject(&side_, params, kObjectKindPlain, true);
    EXPECT_NE(object, nullptr);
    objects_.push_back(object);
    object->SetExtents(half);
    return object;
  }
  bool Cast(const SegmentQuery& query, SegmentHit& hit) { return IntersectSegment(query, hit, side_.tree); }

  OwnerLinks links_;
  ObjResTypesRegistered types_;
  TestObjRes resource_;
  tools::WorldPhysicsDesc desc_;
  WorldPhysicsPtr data_;
  SegmentSide side_;
  CObjectMgr manager_{kSideServer, &side_};
  CWorld* world_ = nullptr;
  std::vector<CEngineObject*> objects_;
};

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

// ---- Against a brute-force oracle over every polygon of every world model ----

struct OracleHit {
  bool found = false;
  float distance = 0;
  const CWorldModel* model = nullptr;
};

double Dot(const Vec3& a, const Vec3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

OracleHit Oracle(const std::vector<CWorldModel*>& models, const Vec3& start, const Vec3& end) {
  OracleHit best;
  for (const CWorldModel* model : models) {
    const CollisionElement& e = *model->GetElement();
    const Vec3 s = model->GetInverseMatrix().TransformPoint(start);
    const Vec3 t = model->GetInverseMatrix().TransformPoint(end);
    uint32_t offset = 0;
    for (uint32_t p = 0; p < e.polygonCount; ++p) {
      const CollisionPolygon& polygon = e.PolygonAt(offset);
      offset += 7 + polygon.vertexCount;
      const Vec3& n = e.normals[polygon.normal];
      const double f = Dot(n, s) - polygon.planeDistance;
      const double g = Dot(n, t) - polygon.planeDistance;
      if (!(f >= 0 && g <= 0 && f != g)) continue;
      const double u = f / (f - g);
      const double px = s.x + (t.x - s.x) * u, py = s.y + (t.y - s.y) * u, pz = s.z + (t.z - s.z) * u;
      bool inside = true;
      const uint32_t* indices = polygon.VertexIndices();
      for (uint32_t i = 0; i < polygon.vertexCount && inside; ++i) {
        const Vec3& a = e.vertices[indices[(i + polygon.vertexCount - 1) % polygon.vertexCount]];
        const Vec3& b = e.vertices[indices[i]];
        const double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
        const double cx = ey * n.z - ez * n.y, cy = ez * n.x - ex * n.z, cz = ex * n.y - ey * n.x;
        const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (length > 0 && (cx * (px - a.x) + cy * (py - a.y) + cz * (pz - a.z)) / length < -0.01) inside = false;
      }
      if (!inside) continue;
      const float distance = float(u) * std::sqrt(float(Dot(Vec3{t.x - s.x, t.y - s.y, t.z - s.z},
                                                             Vec3{t.x - s.x, t.y - s.y, t.z - s.z})));
      if (!best.found || distance < best.distance) best = OracleHit{true, distance, model};
    }
  }
  return best;
}

// Random closed boxes and loose triangles facing every way.
std::vector<ElementPolygonDesc> RandomPolygons(std::mt19937& random, uint16_t& id) {
  std::uniform_real_distribution<float> at(-40, 40);
  std::uniform_real_distribution<float> size(1, 12);
  std::vector<ElementPolygonDesc> polygons;
  for (int b = 0; b < 6; ++b) {
    const Vec3 lo{at(random), at(random), at(random)};
    auto box = tools::BoxPolygons(lo, {lo.x + size(random), lo.y + size(random), lo.z + size(random)}, id);
    id += 6;
    polygons.insert(polygons.end(), box.begin(), box.end());
  }
  for (int t = 0; t < 20; ++t) {
    const Vec3 a{at(random), at(random), at(random)};
    polygons.push_back(ElementPolygonDesc{
        {a, {a.x + at(random) / 3, a.y + at(random) / 3, a.z + at(random) / 3},
         {a.x + at(random) / 3, a.y + at(random) / 3, a.z + at(random) / 3}},
        id++, 0});
  }
  return polygons;
}

TEST_F(SegmentQueryTest, MatchesBruteForceOnRandomRotatedWorlds) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<CWorldModel*> models;
  uint16_t id = 0;
  // Elements first: the collision data is loaded whole when the first model is made.
  std::vector<uint16_t> elements;
  for (int m = 0; m < 4; ++m) elements.push_back(AddElement(RandomPolygons(random, id), 0));
  for (int m = 0; m < 4; ++m) {
    const uint16_t element = elements[m];
    Quaternion q{unit(random), unit(random), unit(random), unit(random)};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
    models.push_back(MakeModel(element, {m * 30.0f, 0, 0}, q));
  }
  int hits = 0;
  for (int r = 0; r < 3000; ++r) {
    const Vec3 start{unit(random) * 150, unit(random) * 80, unit(random) * 80};
    const Vec3 end{unit(random) * 150, unit(random) * 80, unit(random) * 80};
    const OracleHit expected = Oracle(models, start, end);
    SegmentHit hit;
    const bool found = Cast(SegmentQuery{start, end, kSegmentAllObjects}, hit);
    ASSERT_EQ(found, expected.found) << r;
    if (!found) continue;
    ++hits;
    const Vec3 offset{hit.point.x - start.x, hit.point.y - start.y, hit.point.z - start.z};
    EXPECT_NEAR(std::sqrt(float(Dot(offset, offset))), expected.distance, 2e-3f) << r;
  }
  EXPECT_GT(hits, 100);  // the worlds are dense enough to test the walk, not only misses
}

TEST_F(SegmentQueryTest, SinglePrecisionJobWalkAgreesWithTheDoubleWalk) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> unit(-1, 1);
  uint16_t id = 0;
  const uint16_t index = AddElement(RandomPolygons(random, id), 0);
  const CollisionElement& element = *Data().GetElement(index);
  int disagreements = 0;
  for (int r = 0; r < 2000; ++r) {
    WorldRayRecord record;
    record.element = &element;
    record.start = Vec3{unit(random) * 60, unit(random) * 60, unit(random) * 60};
    record.end = Vec3{unit(random) * 60, unit(random) * 60, unit(random) * 60};
    Vec3 point;
    const CollisionNode* exact = BspRayTest(element, record.start, record.end, nullptr, &point);
    const CollisionNode* single = RayTestWorldGeometry(&record);
    if ((exact != nullptr) != (single != nullptr)) {
      ++disagreements;  // a ray grazing an edge may fall either side in single precision
      continue;
    }
    if (exact == nullptr) continue;
    EXPECT_NEAR(record.hitPoint.x, point.x, 1e-2f);
    EXPECT_NEAR(record.hitPoint.y, point.y, 1e-2f);
    EXPECT_NEAR(record.hitPoint.z, point.z, 1e-2f);
    const CollisionPolygon& polygon = element.NodePolygon(*single);
    EXPECT_EQ(record.plane.d, polygon.planeDistance);
  }
  EXPECT_LE(disagreements, 4);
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

}  // namespace
}  // namespace qv::test
