// The world-model plane query over small hand-built node arrays: which polygons the walk offers,
// how the caller's planes clip them, and that hostile node data is walked safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/world/worldmodel/PlaneQuery.h"

namespace qv {
namespace {

constexpr uint32_t kNoFirst = kBspLinkNoFirstChild;
constexpr uint32_t kNoSecond = kBspLinkNoSecondChild;
constexpr uint32_t kLeaf = kNoFirst | kNoSecond;

struct Geometry {
  std::vector<BspNode> nodes;
  std::vector<BspPolygon> polygons;
  std::vector<uint32_t> indices;
  std::vector<Vec3> vertices;

  // A polygon with its own vertices; the sphere is the vertices' box centre, as the loader makes it.
  uint32_t AddPolygon(uint16_t id, const Plane& plane, const std::vector<Vec3>& corners) {
    BspPolygon polygon;
    polygon.id = id;
    polygon.vertexCount = static_cast<uint8_t>(corners.size());
    polygon.plane = plane;
    polygon.firstIndex = static_cast<uint32_t>(indices.size());
    Vec3 lo = corners.empty() ? Vec3{} : corners[0];
    Vec3 hi = lo;
    for (const Vec3& c : corners) {
      indices.push_back(static_cast<uint32_t>(vertices.size()));
      vertices.push_back(c);
      lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
      hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    polygon.sphereCentre = 0.5f * (lo + hi);
    for (const Vec3& c : corners) {
      polygon.sphereRadius =
          std::max(polygon.sphereRadius, std::sqrt((c - polygon.sphereCentre).LengthSquared()));
    }
    polygon.sphereRadius += 0.1f;
    polygons.push_back(polygon);
    return static_cast<uint32_t>(polygons.size() - 1);
  }

  // A unit square in the plane x = 0 around the origin (the query point sits on its plane).
  uint32_t AddStraddling(uint16_t id) {
    return AddPolygon(id, Plane{{1.0f, 0.0f, 0.0f}, 0.0f},
                      {{0.0f, -1.0f, -1.0f}, {0.0f, 1.0f, -1.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, -1.0f, 1.0f}});
  }

  void AddNode(uint32_t polygon, uint32_t link) { nodes.push_back(BspNode{polygon, link}); }

  BspGeometryView View() const { return {nodes, polygons, indices, vertices}; }
};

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
    self->offered.push_back({polygon.polygonId,
                             std::vector<Vec3>(polygon.vertices, polygon.vertices + polygon.vertexCount),
                             polygon.normal});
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

int32_t Walk(const Geometry& geometry, const PlaneQuery& query, Collector& collector) {
  return RunPlaneQuery(geometry.View(), query, &Collector::Sink, &collector);
}

// Root plane z = 0 (front +z); its first child (next node) and second child (two on) lie on the
// query point's plane, so they are offered whenever the walk reaches them.
TEST(PlaneQuery, TheRadiusDecidesWhichChildrenAreWalked) {
  Geometry g;
  g.AddNode(
      g.AddPolygon(1, Plane{{0.0f, 0.0f, 1.0f}, 0.0f},
                   {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}}),
      2);
  g.AddNode(g.AddStraddling(2), kLeaf);
  g.AddNode(g.AddStraddling(3), kLeaf);
  struct Case {
    float z;
    float radius;
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {
      {5.0f, 1.0f, {3}},         // in front beyond the radius: the second child only
      {-5.0f, 1.0f, {2}},        // behind beyond the radius: the first child only
      {0.5f, 1.0f, {1, 2, 3}},   // within: the node's polygon, then the first child, then the second
      {1.0f, 1.0f, {1, 2, 3}},   // exactly the radius away still counts as within
      {-1.0f, 1.0f, {1, 2, 3}},  // on either side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Collector collector;
    // The children's polygons sit at x = 0 around the point's own height.
    Geometry moved = g;
    for (uint32_t p = 1; p < 3; ++p) moved.polygons[p].sphereCentre.z = c.z;
    EXPECT_EQ(Walk(moved, QueryAt({0.0f, 0.0f, c.z}, c.radius), collector), kPlaneQueryDone);
    EXPECT_EQ(collector.Ids(), c.ids);
  }
}

TEST(PlaneQuery, TheLinkWordNamesTheChildren) {
  struct Case {
    const char* what;
    uint32_t rootLink;
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {
      {"both children", 3, {10, 11, 13}},
      {"no first child", 3 | kNoFirst, {10, 13}},
      {"no second child", 3 | kNoSecond, {10, 11}},
      {"no children", 3 | kLeaf, {10}},
      {"bits between the distance and the flags are not part of the distance",
       3 | (0xFu << 25),
       {10, 11, 13}},
      {"the distance has 25 bits", 3 | (1u << 24), {10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Geometry g;
    g.AddNode(g.AddStraddling(10), c.rootLink);
    g.AddNode(g.AddStraddling(11), kLeaf);
    g.AddNode(g.AddStraddling(12), kLeaf);  // reached by neither child link
    g.AddNode(g.AddStraddling(13), kLeaf);
    Collector collector;
    EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
    EXPECT_EQ(collector.Ids(), c.ids);
  }
}

// A spine whose every node has a leaf as its second child: each step leaves one more pending
// node, until the 65th push finds 64 pending and the rest of the spine is dropped.
TEST(PlaneQuery, APushOntoAFullStackDropsThatSubtree) {
  constexpr uint32_t kSpine = 70;
  Geometry g;
  for (uint32_t i = 0; i < kSpine; ++i) {
    g.AddNode(g.AddStraddling(static_cast<uint16_t>(i)), i + 1 < kSpine ? kSpine : kNoFirst | kSpine);
  }
  for (uint32_t i = 0; i < kSpine; ++i) g.AddNode(g.AddStraddling(static_cast<uint16_t>(1000 + i)), kLeaf);
  Collector collector;
  EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
  std::vector<uint16_t> expected;
  for (uint16_t i = 0; i < 64; ++i) expected.push_back(i);
  for (uint16_t i = 64; i-- > 0;) expected.push_back(static_cast<uint16_t>(1000 + i));
  EXPECT_EQ(collector.Ids(), expected);
}

TEST(PlaneQuery, NoMoreThan1024PolygonsAreOfferedAndEachOnlyOnce) {
  Geometry g;
  for (uint32_t i = 0; i < 1100; ++i) g.AddNode(g.AddStraddling(static_cast<uint16_t>(i)), kNoSecond);
  Collector collector;
  EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
  ASSERT_EQ(collector.offered.size(), kPlaneQueryMaxPolygons);
  EXPECT_EQ(collector.offered.back().id, kPlaneQueryMaxPolygons - 1);

  // Three nodes that share one polygon offer it once.
  Geometry shared;
  const uint32_t polygon = shared.AddStraddling(7);
  shared.AddNode(polygon, 2);
  shared.AddNode(polygon, kLeaf);
  shared.AddNode(polygon, kLeaf);
  Collector once;
  Walk(shared, QueryAt({}, 1.0f), once);
  EXPECT_EQ(once.Ids(), std::vector<uint16_t>{7});
}

bool SameVertexSet(std::vector<Vec3> a, std::vector<Vec3> b) {
  if (a.size() != b.size()) return false;
  for (const Vec3& v : a) {
    const auto match = std::find_if(b.begin(), b.end(), [&](const Vec3& w) {
      return std::fabs(v.x - w.x) < 1e-5f && std::fabs(v.y - w.y) < 1e-5f && std::fabs(v.z - w.z) < 1e-5f;
    });
    if (match == b.end()) return false;
    b.erase(match);
  }
  return true;
}

// A square in the plane z = 0 from (-1, -1) to (xMax, 1), the query point at the origin.
Geometry Square(float xMax) {
  Geometry g;
  g.AddNode(
      g.AddPolygon(5, Plane{{0.0f, 0.0f, 1.0f}, 0.0f},
                   {{-1.0f, -1.0f, 0.0f}, {xMax, -1.0f, 0.0f}, {xMax, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}}),
      kLeaf);
  return g;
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
      {"within the radius: cut to the front",
       1.0f,
       {keepXAbove},
       true,
       {{0.25f, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0.25f, 1, 0}}},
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
    Collector collector;
    Walk(Square(c.xMax), QueryAt({}, 0.5f, c.planes), collector);
    ASSERT_EQ(collector.offered.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      EXPECT_TRUE(SameVertexSet(collector.offered[0].vertices, c.vertices));
    }
  }
}

TEST(PlaneQuery, ClippingKeepsAtMost40Vertices) {
  // A 40-gon whose first corner is cut off: the cut would give 41 corners.
  std::vector<Vec3> corners;
  for (int k = 0; k < 40; ++k) {
    const float angle = 6.2831853f * static_cast<float>(k) / 40.0f;
    corners.push_back({std::cos(angle), std::sin(angle), 0.0f});
  }
  Geometry g;
  g.AddNode(g.AddPolygon(1, Plane{{0.0f, 0.0f, 1.0f}, 0.0f}, corners), kLeaf);
  Collector collector;
  Walk(g, QueryAt({}, 1.5f, {Plane{{-1.0f, 0.0f, 0.0f}, -0.999f}}), collector);
  ASSERT_EQ(collector.offered.size(), 1u);
  EXPECT_EQ(collector.offered[0].vertices.size(), kPlaneQueryMaxVertices);
}

TEST(PlaneQuery, PolygonsComeOutInWorldSpace) {
  // Turned a quarter about z and moved to (10, 0, 0): the model's x axis becomes the world's y.
  Geometry g;
  g.AddNode(g.AddStraddling(4), kLeaf);
  PlaneQuery query = QueryAt({10.0f, 0.0f, 0.0f}, 1.0f);
  query.modelToWorld = RigidTransform({10.0f, 0.0f, 0.0f}, Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f});
  Collector collector;
  Walk(g, query, collector);
  ASSERT_EQ(collector.offered.size(), 1u);
  EXPECT_NEAR(collector.offered[0].normal.y, 1.0f, 1e-5f);
  EXPECT_TRUE(
      SameVertexSet(collector.offered[0].vertices,
                    {{11.0f, 0.0f, -1.0f}, {9.0f, 0.0f, -1.0f}, {9.0f, 0.0f, 1.0f}, {11.0f, 0.0f, 1.0f}}));
}

TEST(PlaneQuery, ACallbackAnsweringFalseEndsTheQuery) {
  Geometry g;
  for (uint16_t i = 0; i < 3; ++i) g.AddNode(g.AddStraddling(i), i < 2 ? kNoSecond : kLeaf);
  Collector stopping;
  stopping.stopAfter = 1;
  EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), stopping), kPlaneQueryStopped);
  EXPECT_EQ(stopping.Ids(), std::vector<uint16_t>{0});
  Collector all;
  EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), all), kPlaneQueryDone);
  EXPECT_EQ(all.Ids(), (std::vector<uint16_t>{0, 1, 2}));
}

// Node data comes from files: nothing in it may read past an array or make the walk loop.
TEST(PlaneQuery, HostileNodeDataIsSkippedNotFollowed) {
  struct Case {
    const char* what;
    void (*spoil)(Geometry&);
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {
      {"second child past the node count", [](Geometry& g) { g.nodes[0].link = 1000; }, {0, 1}},
      {"first child past the end", [](Geometry& g) { g.nodes[2].link = kNoSecond; }, {0, 1, 2}},
      {"second child is the node itself", [](Geometry& g) { g.nodes[0].link = 0; }, {0, 1}},
      {"two links to one node", [](Geometry& g) { g.nodes[0].link = 1; }, {0, 1}},
      {"polygon index past the polygons", [](Geometry& g) { g.nodes[0].polygon = 99; }, {}},
      {"41 vertices", [](Geometry& g) { g.polygons[0].vertexCount = 41; }, {1, 2}},
      {"vertex index past the vertices", [](Geometry& g) { g.indices[1] = 4000; }, {1, 2}},
      {"vertex indices past the index array", [](Geometry& g) { g.polygons[2].firstIndex = 10; }, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Geometry g;
    g.AddNode(g.AddStraddling(0), 2);
    g.AddNode(g.AddStraddling(1), kLeaf);
    g.AddNode(g.AddStraddling(2), kLeaf);
    c.spoil(g);
    Collector collector;
    EXPECT_EQ(Walk(g, QueryAt({}, 1.0f), collector), kPlaneQueryDone);
    EXPECT_EQ(collector.Ids(), c.ids);
  }

  Collector none;
  EXPECT_EQ(RunPlaneQuery(BspGeometryView{}, QueryAt({}, 1.0f), &Collector::Sink, &none), kPlaneQueryDone);
  Geometry nodesOnly;
  nodesOnly.AddNode(0, 0);
  EXPECT_EQ(Walk(nodesOnly, QueryAt({}, 1.0f), none), kPlaneQueryDone);
  EXPECT_TRUE(none.offered.empty());
}

}  // namespace
}  // namespace qv
