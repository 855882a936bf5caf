// The world-model plane query over collision elements read from writer-built streams: which
// polygons the walk offers, how the caller's planes clip them, and that the walk stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/worldmodel/PlaneQuery.h"
#include "tests/world/segment/ElementTestSupport.h"
#include "tools/worldgeo/ElementWriter.h"

namespace qv::test {
namespace {

using tools::ElementPolygonDesc;
using Node = tools::ElementRecord::Node;

constexpr uint32_t kNoFirst = kCollisionLinkNoBack;    // the first child is the next node
constexpr uint32_t kNoSecond = kCollisionLinkNoFront;  // the second lies the link's distance on
constexpr uint32_t kLeaf = kNoFirst | kNoSecond;

// An element read through CollisionElement::Read. With nodes given, they replace the writer's
// BSP (a node names its polygon by its index in `polygons`), so a test can shape the tree.
struct Element {
  std::vector<Vec3> normals;
  tools::ElementRecord record;
  std::unique_ptr<ElementBlocks> blocks;
  CollisionElement element;

  explicit Element(const std::vector<ElementPolygonDesc>& polygons, const std::vector<Node>* nodes = nullptr) {
    record = tools::BuildElement(polygons, normals);
    if (nodes != nullptr) record.nodes = *nodes;
    blocks = std::make_unique<ElementBlocks>(ElementBlocks::For(record));
    EXPECT_TRUE(ReadElementBytes(tools::WriteElementStream(record), element, normals, *blocks));
  }
  Element(const std::vector<ElementPolygonDesc>& polygons, const std::vector<Node>& nodes) : Element(polygons, &nodes) {}
};

// A 2 x 2 square in the plane x = 0 facing +x, centred on (0, 0, z).
ElementPolygonDesc Straddling(uint16_t id, float z = 0.0f) {
  return ElementPolygonDesc{{{0, -1, z - 1}, {0, 1, z - 1}, {0, 1, z + 1}, {0, -1, z + 1}}, id, 0};
}
// A square in the plane z = 0 facing +z from (-1, -1) to (xMax, 1).
ElementPolygonDesc Square(uint16_t id, float xMax = 1.0f) {
  return ElementPolygonDesc{{{-1, -1, 0}, {xMax, -1, 0}, {xMax, 1, 0}, {-1, 1, 0}}, id, 0};
}

struct Offered {
  uint16_t id;
  std::vector<Vec3> vertices;
  Vec3 normal;
};

struct Collector {
  std::vector<Offered> offered;
  size_t stopAfter = SIZE_MAX;

  static bool Sink(const PlaneQueryPolygon& polygon, void* user) {
    auto* self = static_cast<Collector*>(user);
    self->offered.push_back(
        {polygon.polygonId, std::vector<Vec3>(polygon.vertices, polygon.vertices + polygon.vertexCount), polygon.normal});
    return self->offered.size() < self->stopAfter;
  }

  std::vector<uint16_t> Ids() const {
    std::vector<uint16_t> ids;
    for (const Offered& o : offered) ids.push_back(o.id);
    return ids;
  }
};

PlaneQuery QueryAt(const Vec3& point, float radius, const std::vector<Plane>& planes = {}) {
  PlaneQuery query;
  query.point = point;
  query.radius = radius;
  query.planes = planes;
  return query;
}

int32_t Walk(const Element& e, const PlaneQuery& query, Collector& collector) {
  return RunPlaneQuery(&e.element, query, &Collector::Sink, &collector);
}

// Root plane z = 0 (front +z); its first child (the next node, behind) and second child (two
// on, in front) lie on the query point's plane, so they are offered whenever the walk reaches them.
TEST(PlaneQuery, TheRadiusDecidesWhichChildrenAreWalked) {
  struct Case {
    float z;
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {
      {5.0f, {3}},         // in front beyond the radius: the second child only
      {-5.0f, {2}},        // behind beyond the radius: the first child only
      {0.5f, {1, 2, 3}},   // within: the node's polygon, then the first child, then the second
      {1.0f, {1, 2, 3}},   // exactly the radius away still counts as within
      {-1.0f, {1, 2, 3}},  // on either side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    const Element e({Square(1), Straddling(2, c.z), Straddling(3, c.z)}, {{0, 2}, {1, kLeaf}, {2, kLeaf}});
    Collector collector;
    EXPECT_EQ(Walk(e, QueryAt({0.0f, 0.0f, c.z}, 1.0f), collector), kPlaneQueryDone);
    EXPECT_EQ(collector.Ids(), c.ids);
  }
}

TEST(PlaneQuery, TheLinkWordNamesTheChildrenAndTheFirstSubtreeComesFirst) {
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {
      {"both children", {{0, 2}, {1, kLeaf}, {2, kLeaf}}, {10, 11, 12}},
      {"bits between the distance and the flags are not part of the distance",
       {{0, 2 | (0xFu << 25)}, {1, kLeaf}, {2, kLeaf}},
       {10, 11, 12}},
      {"no first child", {{0, kNoFirst | 1}, {1, kLeaf}}, {10, 11}},
      {"no second child", {{0, kNoSecond}, {1, kLeaf}}, {10, 11}},
      {"no children", {{0, kLeaf}}, {10}},
      {"the first child's subtree before the second child",
       {{0, 3}, {1, kNoSecond}, {2, kLeaf}, {3, kLeaf}},
       {10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ElementPolygonDesc> polygons;
    for (uint16_t i = 0; i < c.nodes.size(); ++i) polygons.push_back(Straddling(static_cast<uint16_t>(10 + i)));
    const Element e(polygons, c.nodes);
    Collector collector;
    EXPECT_EQ(Walk(e, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
    EXPECT_EQ(collector.Ids(), c.ids);
  }
}

// A spine whose every node has a leaf as its second child: each step leaves one more pending
// node, until the 65th push finds 64 pending and the rest of the spine is dropped.
TEST(PlaneQuery, APushOntoAFullStackDropsThatSubtree) {
  constexpr uint32_t kSpine = 70;
  std::vector<ElementPolygonDesc> polygons;
  std::vector<Node> nodes;
  for (uint32_t i = 0; i < kSpine; ++i) {
    polygons.push_back(Straddling(static_cast<uint16_t>(i)));
    nodes.push_back({i, i + 1 < kSpine ? kSpine : kNoFirst | kSpine});
  }
  for (uint32_t i = 0; i < kSpine; ++i) {
    polygons.push_back(Straddling(static_cast<uint16_t>(1000 + i)));
    nodes.push_back({kSpine + i, kLeaf});
  }
  const Element e(polygons, nodes);
  Collector collector;
  EXPECT_EQ(Walk(e, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
  std::vector<uint16_t> expected;
  for (uint16_t i = 0; i < 64; ++i) expected.push_back(i);
  for (uint16_t i = 64; i-- > 0;) expected.push_back(static_cast<uint16_t>(1000 + i));
  EXPECT_EQ(collector.Ids(), expected);
}

TEST(PlaneQuery, NoMoreThan1024PolygonsAreOfferedAndEachOnlyOnce) {
  std::vector<ElementPolygonDesc> polygons;
  std::vector<Node> chain;
  for (uint32_t i = 0; i < 1100; ++i) {
    polygons.push_back(Straddling(static_cast<uint16_t>(i)));
    chain.push_back({i, i + 1 < 1100 ? kNoSecond : kLeaf});
  }
  const Element e(polygons, chain);
  Collector collector;
  EXPECT_EQ(Walk(e, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
  ASSERT_EQ(collector.offered.size(), kPlaneQueryMaxPolygons);
  EXPECT_EQ(collector.offered.back().id, kPlaneQueryMaxPolygons - 1);

  // Three nodes that share one polygon offer it once.
  const Element shared({Straddling(7)}, {{0, 2}, {0, kLeaf}, {0, kLeaf}});
  Collector once;
  Walk(shared, QueryAt({}, 1.0f), once);
  EXPECT_EQ(once.Ids(), std::vector<uint16_t>{7});
}

bool SameVertexSet(std::vector<Vec3> a, std::vector<Vec3> b) {
  if (a.size() != b.size()) return false;
  for (const Vec3& v : a) {
    const auto match = std::find_if(b.begin(), b.end(), [&](const Vec3& w) {
      return std::fabs(v.x - w.x) < 1e-4f && std::fabs(v.y - w.y) < 1e-4f && std::fabs(v.z - w.z) < 1e-4f;
    });
    if (match == b.end()) return false;
    b.erase(match);
  }
  return true;
}

TEST(PlaneQuery, TheCallersPlanesDropOrClipEachPolygon) {
  const Plane keepXAbove{{1.0f, 0.0f, 0.0f}, 0.25f};  // the point lies 0.25 behind it
  const Plane keepYAbove{{0.0f, 1.0f, 0.0f}, 0.25f};
  struct Case {
    const char* what;
    float xMax;
    std::vector<Plane> planes;
    bool offered;
    std::vector<Vec3> vertices;
  };
  const Case cases[] = {
      {"no planes", 1.0f, {}, true, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
      {"point farther than the radius behind a plane", 1.0f, {Plane{{1.0f, 0.0f, 0.0f}, 2.0f}}, false, {}},
      {"point farther than the radius in front: not cut",
       1.0f,
       {Plane{{1.0f, 0.0f, 0.0f}, -2.0f}},
       true,
       {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
      {"within the radius: cut to the front", 1.0f, {keepXAbove}, true, {{0.25f, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0.25f, 1, 0}}},
      {"two planes cut in turn",
       1.0f,
       {keepXAbove, keepYAbove},
       true,
       {{0.25f, 0.25f, 0}, {1, 0.25f, 0}, {1, 1, 0}, {0.25f, 1, 0}}},
      {"wholly behind a near plane", 0.2f, {keepXAbove}, false, {}},
      {"an edge on the plane leaves two vertices", 0.25f, {keepXAbove}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Element e({Square(5, c.xMax)});
    Collector collector;
    Walk(e, QueryAt({}, 0.5f, c.planes), collector);
    ASSERT_EQ(collector.offered.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      EXPECT_TRUE(SameVertexSet(collector.offered[0].vertices, c.vertices));
    }
  }
}

std::vector<Vec3> RegularPolygon(int corners) {
  std::vector<Vec3> out;
  for (int k = 0; k < corners; ++k) {
    const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(corners);
    out.push_back({std::cos(angle), std::sin(angle), 0.0f});
  }
  return out;
}

TEST(PlaneQuery, PolygonsBeyond40VerticesAreNeverOfferedAndClippingKeepsAtMost40) {
  // A 40-gon whose first corner is cut off: the cut would give 41 corners.
  const Element forty({ElementPolygonDesc{RegularPolygon(40), 1, 0}});
  Collector collector;
  Walk(forty, QueryAt({}, 1.5f, {Plane{{-1.0f, 0.0f, 0.0f}, -0.999f}}), collector);
  ASSERT_EQ(collector.offered.size(), 1u);
  EXPECT_EQ(collector.offered[0].vertices.size(), kPlaneQueryMaxVertices);

  // A 41-gon is a valid element polygon, but more than the query's buffers hold: passed over,
  // its subtree still walked.
  const Element fortyOne({ElementPolygonDesc{RegularPolygon(41), 1, 0}, Square(2)}, {{0, kNoSecond}, {1, kLeaf}});
  Collector passed;
  Walk(fortyOne, QueryAt({}, 1.5f), passed);
  EXPECT_EQ(passed.Ids(), std::vector<uint16_t>{2});
}

TEST(PlaneQuery, PolygonsComeOutInWorldSpace) {
  // Turned a quarter about z and moved to (10, 0, 0): the model's x axis becomes the world's y.
  const Element e({Straddling(4)});
  PlaneQuery query = QueryAt({10.0f, 0.0f, 0.0f}, 1.0f);
  query.modelToWorld = RigidTransform({10.0f, 0.0f, 0.0f}, Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f});
  Collector collector;
  Walk(e, query, collector);
  ASSERT_EQ(collector.offered.size(), 1u);
  EXPECT_NEAR(collector.offered[0].normal.y, 1.0f, 1e-5f);
  EXPECT_TRUE(SameVertexSet(collector.offered[0].vertices,
                            {{11.0f, 0.0f, -1.0f}, {9.0f, 0.0f, -1.0f}, {9.0f, 0.0f, 1.0f}, {11.0f, 0.0f, 1.0f}}));
}

// Through the writer's own BSP of a closed box: a sphere offers exactly the faces it touches.
TEST(PlaneQuery, ASphereOnTheWritersBoxOffersTheFacesItTouches) {
  const Element box(tools::BoxPolygons({0, 0, 0}, {10, 10, 10}));
  struct Case {
    const char* what;
    Vec3 point;
    float radius;
    std::vector<Vec3> normals;
  };
  const Case cases[] = {
      {"at a corner", {10.2f, 10.2f, 10.2f}, 0.5f, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"on an edge", {5, -0.2f, -0.2f}, 0.5f, {{0, -1, 0}, {0, 0, -1}}},
      {"near one face", {5, 5, 10.3f}, 0.5f, {{0, 0, 1}}},
      {"far from every face", {5, 5, 5}, 1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collector collector;
    EXPECT_EQ(Walk(box, QueryAt(c.point, c.radius), collector), kPlaneQueryDone);
    std::vector<Vec3> normals;
    for (const Offered& o : collector.offered) normals.push_back(o.normal);
    EXPECT_TRUE(SameVertexSet(normals, c.normals));
  }
}

TEST(PlaneQuery, ACallbackAnsweringFalseEndsTheQuery) {
  const Element e({Straddling(0), Straddling(1), Straddling(2)}, {{0, kNoSecond}, {1, kNoSecond}, {2, kLeaf}});
  Collector stopping;
  stopping.stopAfter = 1;
  EXPECT_EQ(Walk(e, QueryAt({}, 1.0f), stopping), kPlaneQueryStopped);
  EXPECT_EQ(stopping.Ids(), std::vector<uint16_t>{0});
  Collector all;
  EXPECT_EQ(Walk(e, QueryAt({}, 1.0f), all), kPlaneQueryDone);
  EXPECT_EQ(all.Ids(), (std::vector<uint16_t>{0, 1, 2}));
}

TEST(PlaneQuery, NoElementOrNoNodesOffersNothing) {
  Collector none;
  EXPECT_EQ(RunPlaneQuery(nullptr, QueryAt({}, 1.0f), &Collector::Sink, &none), kPlaneQueryDone);
  const Element empty({Straddling(1)}, std::vector<Node>{});
  EXPECT_EQ(empty.element.root, nullptr);
  EXPECT_EQ(Walk(empty, QueryAt({}, 1.0f), none), kPlaneQueryDone);
  EXPECT_TRUE(none.offered.empty());
}

}  // namespace
}  // namespace qv::test
