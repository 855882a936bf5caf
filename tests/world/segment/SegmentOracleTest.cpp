// Segment queries against a brute-force oracle: every polygon of every world model (in its own
// model space, through the model's inverse matrix) and every plain object's box, over random
// segments on random worlds of rotated and moved world models, up to 200,000 polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/world/segment/BspRayTest.h"
#include "tests/world/segment/SegmentTestWorld.h"
#include "tools/worldgeo/RandomGeometry.h"

namespace qv::test {
namespace {

using SegmentOracleTest = SegmentWorldTest;

struct OracleHit {
  bool found = false;
  float distance = 0;
  const CEngineObject* object = nullptr;
  // The nearest hit on any other object: when it is as near as the best, either may win.
  float runnerUp = INFINITY;

  // The runner-up comes only from objects other than the best one. Offers of 5 from A and 3 from B
  // leave B best with runner-up 5; 4 from C lowers that to 4, while a further 3.5 from B changes
  // nothing. When a new object takes the lead, the old best distance becomes the runner-up.
  void Offer(float d, const CEngineObject* by) {
    if (!found || d < distance) {
      if (found && by != object) runnerUp = distance;
      found = true;
      distance = d;
      object = by;
    } else if (by != object) {
      runnerUp = std::min(runnerUp, d);
    }
  }
};

// Products are formed in double so that the oracle's plane distances carry less rounding error
// than single precision would give.
double Dot(const Vec3& a, const Vec3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
float Length(const Vec3& v) { return std::sqrt(float(Dot(v, v))); }

// The nearest front face of one world model the segment crosses, as a distance from the start.
void OracleModel(const CWorldModel& model, const Vec3& start, const Vec3& end, OracleHit& best) {
  const CollisionElement& e = *model.GetElement();
  // Moving the two end points into model space once is cheaper than moving every polygon out.
  // Models are only turned and moved, so lengths agree in both spaces and the distance found here
  // can be compared with those of other objects.
  const Vec3 s = model.GetInverseMatrix().TransformPoint(start);
  const Vec3 t = model.GetInverseMatrix().TransformPoint(end);
  const float length = Length(Vec3{t.x - s.x, t.y - s.y, t.z - s.z});
  uint32_t offset = 0;
  for (uint32_t p = 0; p < e.polygonCount; ++p) {
    const CollisionPolygon& polygon = e.PolygonAt(offset);
    // Polygon records vary in length: seven units of fixed fields, then one for each vertex index.
    // A quad moves the offset on by 11. The polygon number alone cannot address a record.
    offset += 7 + polygon.vertexCount;
    const Vec3& n = e.normals[polygon.normal];
    const double f = Dot(n, s) - polygon.planeDistance;
    const double g = Dot(n, t) - polygon.planeDistance;
    // Keeps segments that start on or in front of the plane and end on or behind it, so back faces
    // are passed over. Requiring f != g drops segments lying in the plane and keeps the division
    // below from being 0 / 0. With f = 3 and g = -1 the crossing is at u = 0.75.
    if (!(f >= 0 && g <= 0 && f != g)) continue;
    const double u = f / (f - g);
    const double px = s.x + (t.x - s.x) * u, py = s.y + (t.y - s.y) * u, pz = s.z + (t.z - s.z) * u;
    bool inside = true;
    const uint32_t* indices = polygon.VertexIndices();
    // Each edge runs from the previous vertex to vertex i, and for i = 0 the previous one is the
    // last, (0 + 4 - 1) % 4 = 3 in a quad. The cross product of edge and normal points into the
    // polygon, so dividing by the edge length gives the distance from that edge, negative outside.
    // Points up to 0.01 outside still count, and an edge of no length is skipped because it has no
    // direction.
    for (uint32_t i = 0; i < polygon.vertexCount && inside; ++i) {
      const Vec3& a = e.vertices[indices[(i + polygon.vertexCount - 1) % polygon.vertexCount]];
      const Vec3& b = e.vertices[indices[i]];
      const double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
      const double cx = ey * n.z - ez * n.y, cy = ez * n.x - ex * n.z, cz = ex * n.y - ey * n.x;
      const double edge = std::sqrt(ex * ex + ey * ey + ez * ez);
      if (edge > 0 && (cx * (px - a.x) + cy * (py - a.y) + cz * (pz - a.z)) / edge < -0.01) inside = false;
    }
    if (inside) best.Offer(float(u) * length, &model);
  }
}

// A plain object's box entered from outside (slabs).
void OracleBox(const CEngineObject& box, const Vec3& start, const Vec3& end, OracleHit& best) {
  const Vec3& c = box.GetPosition();
  const Vec3& h = box.GetHalfExtents();
  const float s[3] = {start.x, start.y, start.z};
  const float e[3] = {end.x, end.y, end.z};
  const float lo[3] = {c.x - h.x, c.y - h.y, c.z - h.z};
  const float hi[3] = {c.x + h.x, c.y + h.y, c.z + h.z};
  // A segment that starts inside the box or on its surface does not hit it; only entering from
  // outside counts.
  if (s[0] >= lo[0] && s[0] <= hi[0] && s[1] >= lo[1] && s[1] <= hi[1] && s[2] >= lo[2] && s[2] <= hi[2]) return;
  double enter = 0;
  double exit = 1;
  // Each axis narrows the part of the segment that lies within the box. From x = -10 to 10 against
  // a box from -2 to 2, that part is 0.4 to 0.6, and an entry at 0.4 of 20 units gives a distance
  // of 8.
  for (int axis = 0; axis < 3; ++axis) {
    const double d = double(e[axis]) - s[axis];
    if (d == 0) {
      // A segment parallel to this axis's faces cannot enter through them, so it must already lie
      // strictly between them; running along a face is a miss.
      if (s[axis] <= lo[axis] || s[axis] >= hi[axis]) return;
      continue;
    }
    double t0 = (lo[axis] - s[axis]) / d;
    double t1 = (hi[axis] - s[axis]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    exit = std::min(exit, t1);
  }
  // The strict comparison makes a touch at a single edge or corner a miss, since entry and exit
  // then coincide.
  if (enter < exit) best.Offer(float(enter) * Length(Vec3{end.x - start.x, end.y - start.y, end.z - start.z}), &box);
}

// Dividing by the length makes a unit quaternion, which turns without scaling. OracleModel relies
// on this when it measures distances in model space.
Quaternion RandomRotation(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(-1, 1);
  Quaternion q{unit(random), unit(random), unit(random), unit(random)};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

struct WorldShape {
  const char* what;
  // Also seeds both random generators, so shapes with different element counts get different
  // worlds.
  uint32_t elements;
  uint32_t polygonsPerElement;
  uint32_t boxes;
  Vec3 region;  // half size of the box the models and objects are scattered in
  uint32_t segments;
  float longest;
  tools::BspSplitChoice choice;
};

// Random closed boxes and loose triangles facing every way.
std::vector<ElementPolygonDesc> RandomPolygons(std::mt19937& random, uint16_t& id) {
  // Gives 6 * 6 + 20 = 56 polygons. The id is taken by reference and runs on across calls, so
  // elements built one after another do not repeat ids.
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

TEST_F(SegmentOracleTest, MatchesBruteForceOnRandomRotatedWorlds) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<CWorldModel*> models;
  uint16_t id = 0;
  // Elements first: the collision data's element records move while it grows.
  std::vector<uint16_t> elements;
  for (int m = 0; m < 4; ++m) elements.push_back(AddElement(RandomPolygons(random, id), 0));
  // Models stand 30 apart while their polygons reach more than 40 from the origin, so neighbours
  // overlap and the nearest hit has to be chosen among several models.
  for (int m = 0; m < 4; ++m) models.push_back(MakeModel(elements[m], {m * 30.0f, 0, 0}, RandomRotation(random)));
  int hits = 0;
  for (int r = 0; r < 3000; ++r) {
    const Vec3 start{unit(random) * 150, unit(random) * 80, unit(random) * 80};
    const Vec3 end{unit(random) * 150, unit(random) * 80, unit(random) * 80};
    OracleHit expected;
    for (const CWorldModel* model : models) OracleModel(*model, start, end, expected);
    SegmentHit hit;
    const bool found = Cast(SegmentQuery{start, end, kSegmentAllObjects}, hit);
    ASSERT_EQ(found, expected.found) << r;
    if (!found) continue;
    ++hits;
    // Only the distance along the segment is compared, which fixes the point because both hits lie
    // on the same segment.
    const Vec3 offset{hit.point.x - start.x, hit.point.y - start.y, hit.point.z - start.z};
    EXPECT_NEAR(Length(offset), expected.distance, 2e-3f) << r;
  }
  EXPECT_GT(hits, 100);  // the worlds are dense enough to test the walk, not only misses
}

// Many world models, turned every way or left upright, among plain boxes: the query's quadtree
// walk, sphere pre-test and model-space walk together find what looking at everything finds.
TEST_F(SegmentOracleTest, MatchesBruteForceOverLargeWorldsOfModelsAndBoxes) {
  // The totals are elements times polygons per element: 200 * 200 = 40,000 and 500 * 400 =
  // 200,000. The two rows also cover both ways of choosing split planes, which give differently
  // shaped trees for the same query code.
  const WorldShape shapes[] = {
      {"200 elements, 40,000 polygons, first-polygon splits", 200, 200, 200, {500, 150, 500}, 1200, 600,
       tools::BspSplitChoice::kFirst},
      {"500 elements, 200,000 polygons, balanced splits", 500, 400, 300, {900, 200, 900}, 500, 800,
       tools::BspSplitChoice::kBalanced},
  };
  for (const WorldShape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    ResetWorld();
    std::mt19937 random(shape.elements);
    std::uniform_real_distribution<float> unit(-1, 1);
    tools::GeometryRandom geometry(shape.elements);
    std::vector<uint16_t> elements;
    for (uint32_t m = 0; m < shape.elements; ++m) {
      elements.push_back(
          AddElement(tools::RandomElementPolygons(geometry, shape.polygonsPerElement, 40.0f), 0, {}, shape.choice));
    }
    // Shared by models, boxes and segment starts, so all of them fall in the same region and
    // segments start among the objects.
    const auto scatter = [&] {
      return Vec3{unit(random) * shape.region.x, unit(random) * shape.region.y, unit(random) * shape.region.z};
    };
    std::vector<CWorldModel*> models;
    for (uint32_t m = 0; m < shape.elements; ++m) {
      // One in four keeps its model axes: a moved model without a turn.
      models.push_back(MakeModel(elements[m], scatter(), m % 4 == 0 ? Quaternion{} : RandomRotation(random)));
    }
    std::vector<CEngineObject*> boxes;
    std::uniform_real_distribution<float> half(2, 25);
    for (uint32_t b = 0; b < shape.boxes; ++b) boxes.push_back(MakeBox(scatter(), {half(random), half(random), half(random)}));

    int hits = 0;
    int boxHits = 0;
    for (uint32_t r = 0; r < shape.segments; ++r) {
      const Vec3 start = scatter();
      Vec3 direction{unit(random), unit(random), unit(random)};
      // Dividing by the direction's own length first gives the segment a length between 50 and the
      // shape's longest, whatever direction was drawn.
      const float scale = std::uniform_real_distribution<float>(50, shape.longest)(random) / Length(direction);
      const Vec3 end{start.x + direction.x * scale, start.y + direction.y * scale, start.z + direction.z * scale};
      OracleHit expected;
      for (const CWorldModel* model : models) OracleModel(*model, start, end, expected);
      for (const CEngineObject* box : boxes) OracleBox(*box, start, end, expected);
      SegmentHit hit;
      const bool found = Cast(SegmentQuery{start, end, kSegmentAllObjects}, hit);
      ASSERT_EQ(found, expected.found) << r;
      if (!found) continue;
      ++hits;
      const float tolerance = 1e-2f;
      const Vec3 offset{hit.point.x - start.x, hit.point.y - start.y, hit.point.z - start.z};
      EXPECT_NEAR(Length(offset), expected.distance, tolerance) << r;
      // Within the tolerance, rounding may decide which of two objects is nearer, so the object is
      // compared only when the next one is clearly farther. With no other object hit the runner-up
      // is infinite and the comparison is made.
      if (expected.runnerUp - expected.distance > tolerance) {
        EXPECT_EQ(hit.object, expected.object) << r;
      }
      if (hit.object->GetKind() == kObjectKindPlain) ++boxHits;
    }
    // Guards against a world so sparse that both sides agree on nothing but misses: the first
    // shape needs more than 240 hits, and more than 24 of them on boxes.
    EXPECT_GT(hits, int(shape.segments / 5));
    EXPECT_GT(boxHits, int(shape.segments / 50));

    // Objects go back to the manager before the next shape is built, and the list is cleared so
    // that no freed pointer stays in it.
    for (CEngineObject* object : objects_) manager_.FreeObject(object);
    objects_.clear();
  }
}

TEST_F(SegmentOracleTest, SinglePrecisionJobWalkAgreesWithTheDoubleWalk) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> unit(-1, 1);
  uint16_t id = 0;
  const uint16_t index = AddElement(RandomPolygons(random, id), 0);
  // Taken after the only AddElement call, because element records move when more are added.
  const CollisionElement& element = *Data().GetElement(index);
  int disagreements = 0;
  for (int r = 0; r < 2000; ++r) {
    // The job form takes its input from the record and writes the hit point and plane back into
    // it, so those are read only after a hit.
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
    // The plane is checked against the node the single-precision walk returned, not the one from
    // the double walk, since the two may choose different nodes for nearly the same point.
    // Equality is exact because the distance should be taken over, not recomputed.
    const CollisionPolygon& polygon = element.NodePolygon(*single);
    EXPECT_EQ(record.plane.d, polygon.planeDistance);
  }
  // Allows at most 4 of 2000 rays, or 0.2 percent, to fall on different sides of an edge; more
  // would mean that the walks differ in more than rounding.
  EXPECT_LE(disagreements, 4);
}

}  // namespace
}  // namespace qv::test
