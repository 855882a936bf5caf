// Clipping: one plane on a small square (what is kept, where crossings go, the capacity), and a
// portal by plane sets: properties on random convex polygons against a double-precision oracle,
// the bounding-sphere shortcuts, the plane limit and a non-convex polygon too large for the scratch.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/render/culling/PolygonClipping.h"
#include "tests/render/culling/TestPortals.h"

namespace qv {
namespace {

using test::TestPortal;

struct D3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 CrossD(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double DotD(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double LengthD(const D3& a) { return std::sqrt(DotD(a, a)); }
D3 ToD(const Vec4& p) { return {p.x, p.y, p.z}; }
double SideD(const Vec4& plane, const D3& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z - double(plane.w); }

// Twice the vector area (Newell): its length is twice the polygon's area, its direction the normal
// the points wind about.
D3 VectorArea(const std::vector<D3>& points) {
  D3 sum;
  for (size_t i = 0; i < points.size(); ++i) {
    const D3 c = CrossD(points[i], points[(i + 1) % points.size()]);
    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
  }
  return sum;
}
double Area(const std::vector<D3>& points) { return points.size() < 3 ? 0.0 : LengthD(VectorArea(points)) / 2.0; }

// The plain clip, in double: keep the points on the positive side and add the crossings.
std::vector<D3> OracleClip(const std::vector<D3>& polygon, const Vec4& plane) {
  std::vector<D3> out;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const D3& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
    const D3& current = polygon[i];
    const double hp = SideD(plane, previous);
    const double hc = SideD(plane, current);
    if ((hp >= 0.0) != (hc >= 0.0)) {
      const double t = hp / (hp - hc);
      out.push_back({previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t,
                     previous.z + (current.z - previous.z) * t});
    }
    if (hc >= 0.0) out.push_back(current);
  }
  return out;
}

std::vector<Vec4> Square() { return {{-1, -1, 0, 0}, {1, -1, 0, 1}, {1, 1, 0, 2}, {-1, 1, 0, 3}}; }

bool SamePoint(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(ClipPolygonByPlane, KeepsTheInsideAndAddsCrossingsOnThePlane) {
  const float r = std::sqrt(0.5f);
  struct Row {
    const char* label;
    Vec4 plane;
    std::vector<Vec4> expected;
  };
  const Row rows[] = {
      {"WhollyInside", {1, 0, 0, -5}, Square()},
      {"WhollyOutside", {1, 0, 0, 5}, {}},
      {"HalfByX", {1, 0, 0, 0}, {{0, -1, 0, 0.5f}, {1, -1, 0, 1}, {1, 1, 0, 2}, {0, 1, 0, 2.5f}}},
      // Cutting corner 0 puts two crossings in its place, w interpolated with the rest; the walk
      // starts with the edge from the last point to the first.
      {"CornerCut", {r, r, 0, -r * 1.5f}, {{-1, -0.5f, 0, 0.75f}, {-0.5f, -1, 0, 0.25f}, {1, -1, 0, 1}, {1, 1, 0, 2},
                                            {-1, 1, 0, 3}}},
      // Corners 1 and 3 lie on the plane: they are the crossings, not repeated beside them.
      {"ThroughTwoCorners", {r, r, 0, 0}, {{1, -1, 0, 1}, {1, 1, 0, 2}, {-1, 1, 0, 3}}},
      {"TouchingOneCorner", {-r, -r, 0, -2 * r}, Square()},
  };
  const std::vector<Vec4> square = Square();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Vec4 out[8];
    const uint32_t count = ClipPolygonByPlane(4, square.data(), row.plane, out, 8);
    ASSERT_EQ(count, row.expected.size());
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_NEAR(out[i].x, row.expected[i].x, 1e-6f) << i;
      EXPECT_NEAR(out[i].y, row.expected[i].y, 1e-6f) << i;
      EXPECT_NEAR(out[i].z, row.expected[i].z, 1e-6f) << i;
      EXPECT_NEAR(out[i].w, row.expected[i].w, 1e-6f) << i;
    }
  }
}

TEST(ClipPolygonByPlane, WritesNoMoreThanItsCapacityAndAnswersTheSizeNeeded) {
  const std::vector<Vec4> square = Square();
  Vec4 out[4];
  const Vec4 sentinel{7, 7, 7, 7};
  out[2] = out[3] = sentinel;
  EXPECT_EQ(ClipPolygonByPlane(4, square.data(), {1, 0, 0, -5}, out, 2), 4u);
  EXPECT_TRUE(SamePoint(out[0], square[0]));
  EXPECT_TRUE(SamePoint(out[1], square[1]));
  EXPECT_TRUE(SamePoint(out[2], sentinel));
  EXPECT_EQ(ClipPolygonByPlane(0, square.data(), {1, 0, 0, -5}, out, 4), 0u);
}

// Random convex polygons of 3 to 64 points, clipped by 1 to 10 random planes (some wholly inside,
// some wholly outside the polygon's sphere): what comes back lies inside every plane, is convex, in
// the portal's plane, made of kept points and points on the planes, and has the area of the exact
// clip, so never more than the input's.
TEST(ClipPolygonByPlanes, RandomConvexPolygonsComeBackInsideConvexAndNoLarger) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<uint32_t> pointCount(3, 64);
  std::uniform_int_distribution<uint32_t> planeCount(1, 10);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> offset(-1.2, 1.2);
  CullingScratch scratch;
  int clippedAway = 0;
  int cut = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const std::vector<Vec4> input = test::RandomConvexPolygon(rng, pointCount(rng), 40.0);
    const TestPortal portal(input);
    const D3 centre = ToD(portal.Get().centre);
    const double radius = portal.Get().radius;

    std::vector<PlaneRecord> planes;
    const uint32_t planeTotal = planeCount(rng);
    for (uint32_t i = 0; i < planeTotal; ++i) {
      D3 n{gauss(rng), gauss(rng), gauss(rng)};
      const double length = LengthD(n);
      n = {n.x / length, n.y / length, n.z / length};
      const double d = DotD(n, centre) + offset(rng) * radius;
      planes.push_back(MakePlaneRecord(Vec4{float(n.x), float(n.y), float(n.z), float(d)}));
    }

    std::vector<D3> inputD;
    for (const Vec4& p : input) inputD.push_back(ToD(p));
    std::vector<D3> exact = inputD;
    for (const PlaneRecord& plane : planes) exact = OracleClip(exact, plane.plane);
    const double inputArea = Area(inputD);
    const double exactArea = Area(exact);
    const D3 vectorArea = VectorArea(inputD);
    const D3 normal{vectorArea.x / (2 * inputArea), vectorArea.y / (2 * inputArea), vectorArea.z / (2 * inputArea)};
    const double scale = radius + LengthD(centre);
    const double eps = 1e-5 * scale;
    double perimeter = 0.0;
    for (size_t i = 0; i < inputD.size(); ++i) perimeter += LengthD(Sub(inputD[(i + 1) % inputD.size()], inputD[i]));
    const double areaTolerance = perimeter * eps + 1e-6 * inputArea;

    const Vec4* points = nullptr;
    uint32_t count = 0;
    const bool kept = ClipPolygonByPlanes(portal.Get(), planes.data(), planeTotal, scratch, points, count);
    if (!kept) {
      ++clippedAway;
      EXPECT_EQ(points, nullptr);
      EXPECT_EQ(count, 0u);
      EXPECT_LE(exactArea, areaTolerance) << "clipped away, but the exact clip keeps an area";
      continue;
    }
    if (points != portal.Points()) ++cut;
    ASSERT_GE(count, 3u);
    ASSERT_LE(count, kClipScratchPoints);
    std::vector<D3> output;
    for (uint32_t i = 0; i < count; ++i) output.push_back(ToD(points[i]));

    for (uint32_t i = 0; i < count; ++i) {
      bool onAPlane = false;
      for (const PlaneRecord& plane : planes) {
        const double h = SideD(plane.plane, output[i]);
        EXPECT_GE(h, -eps) << "point " << i << " outside a plane";
        onAPlane = onAPlane || std::fabs(h) <= eps;
      }
      bool anInputPoint = false;
      for (const Vec4& p : input) anInputPoint = anInputPoint || SamePoint(p, points[i]);
      EXPECT_TRUE(onAPlane || anInputPoint) << "point " << i << " neither kept nor a crossing";
      EXPECT_LE(std::fabs(DotD(normal, Sub(output[i], centre))), eps) << "point " << i << " off the portal's plane";
    }
    for (uint32_t i = 0; i < count; ++i) {
      const D3 a = Sub(output[(i + 1) % count], output[i]);
      const D3 b = Sub(output[(i + 2) % count], output[(i + 1) % count]);
      EXPECT_GE(DotD(CrossD(a, b), normal), -(LengthD(a) + LengthD(b)) * eps)
          << "turns the wrong way at point " << (i + 1) % count;
    }
    // Every input point well inside every plane survives unchanged.
    for (const Vec4& p : input) {
      bool wellInside = true;
      for (const PlaneRecord& plane : planes) wellInside = wellInside && SideD(plane.plane, ToD(p)) > eps;
      if (!wellInside) continue;
      bool found = false;
      for (uint32_t i = 0; i < count; ++i) found = found || SamePoint(p, points[i]);
      EXPECT_TRUE(found) << "an input point inside every plane was lost";
    }
    const double area = Area(output);
    EXPECT_LE(area, inputArea + areaTolerance);
    EXPECT_NEAR(area, exactArea, areaTolerance) << "not the exact clip's area";
  }
  EXPECT_GT(clippedAway, 200);
  EXPECT_GT(cut, 200);
}

TEST(ClipPolygonByPlanes, TheBoundingSphereDecidesFirst) {
  const TestPortal portal(Square());  // centre 0, radius just over sqrt(2)
  CullingScratch scratch;
  const Vec4* points = nullptr;
  uint32_t count = 0;

  // Wholly inside every plane: the portal's own points come back, untouched.
  const PlaneRecord inside[] = {MakePlaneRecord(Vec4{1, 0, 0, -1.5f}), MakePlaneRecord(Vec4{0, -1, 0, -3}),
                                MakePlaneRecord(Vec4{0.6f, 0.8f, 0, -1.42f})};
  ASSERT_TRUE(ClipPolygonByPlanes(portal.Get(), inside, 3, scratch, points, count));
  EXPECT_EQ(points, portal.Points());
  EXPECT_EQ(count, 4u);

  // Wholly outside one plane: clipped away whatever the others do.
  const PlaneRecord outside[] = {MakePlaneRecord(Vec4{1, 0, 0, -0.5f}), MakePlaneRecord(Vec4{0, 1, 0, 1.5f})};
  EXPECT_FALSE(ClipPolygonByPlanes(portal.Get(), outside, 2, scratch, points, count));
  EXPECT_EQ(points, nullptr);

  // The sphere is trusted: a sphere that says "inside" spares the polygon the clip, one that says
  // "outside" drops it, whatever its points would have given.
  const TestPortal small(Square(), 0.1f);
  const PlaneRecord cutting[] = {MakePlaneRecord(Vec4{1, 0, 0, -0.5f})};
  ASSERT_TRUE(ClipPolygonByPlanes(small.Get(), cutting, 1, scratch, points, count));
  EXPECT_EQ(points, small.Points());
  const PlaneRecord beyond[] = {MakePlaneRecord(Vec4{1, 0, 0, 0.5f})};
  EXPECT_FALSE(ClipPolygonByPlanes(small.Get(), beyond, 1, scratch, points, count));

  // Partly inside: clipped into the scratch.
  const PlaneRecord half[] = {MakePlaneRecord(Vec4{1, 0, 0, 0})};
  ASSERT_TRUE(ClipPolygonByPlanes(portal.Get(), half, 1, scratch, points, count));
  EXPECT_TRUE(points == scratch.polygons[0] || points == scratch.polygons[1]);
  EXPECT_EQ(count, 4u);
}

// A portal of n points takes at most 128 - n planes; those past the limit are not applied.
TEST(ClipPolygonByPlanes, AppliesAtMostTheScratchSizeLessThePointCountPlanes) {
  struct Row {
    uint32_t points;
    uint32_t planes;  // all wholly inside but the last, which would clip the portal away
    bool kept;
  };
  const Row rows[] = {
      {64, 64, false}, {64, 65, true},   {63, 65, false}, {63, 66, true}, {3, 125, false},
      {3, 126, true},  {127, 1, false},  {128, 1, true},  {2, 0, false},
  };
  CullingScratch scratch;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.points << " points, " << row.planes << " planes");
    std::vector<Vec4> polygon;
    for (uint32_t i = 0; i < row.points; ++i) {
      const double t = 6.283185307179586 * i / row.points;
      polygon.push_back({float(std::cos(t)), float(std::sin(t)), 0.0f, 0.0f});
    }
    const TestPortal portal(polygon);
    std::vector<PlaneRecord> planes(row.planes, MakePlaneRecord(Vec4{0, 0, 1, -5}));
    if (row.planes > 0) planes.back() = MakePlaneRecord(Vec4{1, 0, 0, 5});
    const Vec4* points = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(ClipPolygonByPlanes(portal.Get(), planes.data(), row.planes, scratch, points, count), row.kept);
  }
}

// A zigzag of 100 points across a plane would clip to 150 points, more than the scratch holds: that
// plane is skipped, which keeps more of the portal, and the planes after it still apply.
TEST(ClipPolygonByPlanes, APlaneWhoseResultWouldNotFitIsSkipped) {
  std::vector<Vec4> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.push_back({float(i), i % 2 == 0 ? 1.0f : -1.0f, 0.0f, 0.0f});
  Vec4 big[256];
  ASSERT_GT(ClipPolygonByPlane(100, zigzag.data(), {0, 1, 0, 0}, big, 256), kClipScratchPoints);

  const TestPortal portal(zigzag);
  CullingScratch scratch;
  const Vec4* points = nullptr;
  uint32_t count = 0;
  const PlaneRecord acrossTheTeeth[] = {MakePlaneRecord(Vec4{0, 1, 0, 0})};
  ASSERT_TRUE(ClipPolygonByPlanes(portal.Get(), acrossTheTeeth, 1, scratch, points, count));
  EXPECT_EQ(points, portal.Points());
  EXPECT_EQ(count, 100u);

  const PlaneRecord thenAcrossTheRow[] = {MakePlaneRecord(Vec4{0, 1, 0, 0}), MakePlaneRecord(Vec4{-1, 0, 0, -49.5f})};
  ASSERT_TRUE(ClipPolygonByPlanes(portal.Get(), thenAcrossTheRow, 2, scratch, points, count));
  ASSERT_LE(count, kClipScratchPoints);
  for (uint32_t i = 0; i < count; ++i) EXPECT_LE(points[i].x, 49.5f) << i;
  for (int i = 0; i < 50; ++i) {
    bool found = false;
    for (uint32_t k = 0; k < count; ++k) found = found || SamePoint(points[k], zigzag[i]);
    EXPECT_TRUE(found) << "point " << i << " of the kept half was lost";
  }
}

}  // namespace
}  // namespace qv
