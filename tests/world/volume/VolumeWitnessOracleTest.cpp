// Queries against turned, moved and scaled box brushes, checked by an oracle that shares nothing
// with the engine's test: the brush is its box in its own space, placed by position + scale ×
// rotate(rotation, v), and everything is worked out in double precision from those values.
// - Witnesses: points inside the query (a grid through it, and sample points of the brush that
//   fall inside it) that lie inside the brush too. A query with a witness overlaps the brush and
//   must report it.
// - Separation: a query lying wholly beyond one face plane of the brush cannot touch it and must
//   not report it, unless the query's bounds hold the brush's bounds (reported without a test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "tests/world/volume/VolumeTestSupport.h"

namespace qv::test {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct D3 {
  double x = 0, y = 0, z = 0;
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
};
D3 Of(const Vec3& v) { return {v.x, v.y, v.z}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A unit rotation: v + 2w(u × v) + 2u × (u × v).
struct Rotation {
  D3 u;
  double w = 1;
  static Rotation Of(const Quaternion& q) {
    const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    return Rotation{{q.x / length, q.y / length, q.z / length}, q.w / length};
  }
  D3 Apply(const D3& v) const {
    const D3 t = Cross(u, v) * 2.0;
    return v + t * w + Cross(u, t);
  }
  Rotation Inverse() const { return Rotation{u * -1.0, w}; }
};

// A box brush as the oracle sees it.
struct OracleBrush {
  VolumeBrush* brush = nullptr;
  D3 min, max;  // its own space
  D3 position;
  double scale = 1;
  Rotation rotation;
  D3 worldMin, worldMax;

  D3 ToWorld(const D3& v) const { return position + rotation.Apply(v) * scale; }
  D3 ToOwn(const D3& w) const { return rotation.Inverse().Apply(w - position) * (1.0 / scale); }
  // Inside by `margin` world units.
  bool Holds(const D3& w, double margin) const {
    const D3 v = ToOwn(w);
    const double m = margin / scale;
    for (int a = 0; a < 3; ++a) {
      if (!(v[a] > min[a] + m && v[a] < max[a] - m)) return false;
    }
    return true;
  }
};

struct OracleQuery {
  QueryKind kind = QueryKind::Box;
  D3 lo, hi;     // bounds
  D3 centre;
  D3 half;       // box half extents
  double radius = 0;      // sphere and cylinder
  double halfHeight = 0;  // cylinder

  bool Holds(const D3& p, double margin) const {
    const D3 d = p - centre;
    switch (kind) {
      case QueryKind::Box:
        return std::abs(d.x) < half.x - margin && std::abs(d.y) < half.y - margin && std::abs(d.z) < half.z - margin;
      case QueryKind::Sphere:
        return std::sqrt(Dot(d, d)) < radius - margin;
      default:
        return std::sqrt(d.x * d.x + d.z * d.z) < radius - margin && std::abs(d.y) < halfHeight - margin;
    }
  }
  // How far the query reaches from its centre along the unit vector m.
  double Support(const D3& m) const {
    switch (kind) {
      case QueryKind::Box:
        return std::abs(m.x) * half.x + std::abs(m.y) * half.y + std::abs(m.z) * half.z;
      case QueryKind::Sphere:
        return radius;
      default:
        return radius * std::sqrt(m.x * m.x + m.z * m.z) + halfHeight * std::abs(m.y);
    }
  }
  VolumeQueryShape Shape() const {
    const Vec3 c{float(centre.x), float(centre.y), float(centre.z)};
    switch (kind) {
      case QueryKind::Box:
        return VolumeQueryShape::MakeBox({float(lo.x), float(lo.y), float(lo.z)}, {float(hi.x), float(hi.y), float(hi.z)});
      case QueryKind::Sphere:
        return VolumeQueryShape::MakeSphere(c, float(radius));
      default:
        return VolumeQueryShape::MakeCylinder(c, float(radius), float(halfHeight));
    }
  }
};

// Witness margins: far above float rounding at these sizes, far below the features.
constexpr double kMargin = 0.05;

// The bounds lie more than `margin` apart on some axis.
bool BoundsApart(const OracleBrush& b, const OracleQuery& q, double margin) {
  for (int a = 0; a < 3; ++a) {
    if (b.worldMax[a] < q.lo[a] - margin || b.worldMin[a] > q.hi[a] + margin) return true;
  }
  return false;
}

bool BoundsHold(const OracleQuery& q, const OracleBrush& b, double margin) {
  for (int a = 0; a < 3; ++a) {
    if (!(q.lo[a] <= b.worldMin[a] + margin && q.hi[a] >= b.worldMax[a] - margin)) return false;
  }
  return true;
}

// A point inside both the query and the brush.
bool HasWitness(const OracleBrush& b, const OracleQuery& q) {
  constexpr int kGrid = 7;
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      for (int k = 0; k < kGrid; ++k) {
        const D3 f{(i + 0.5) / kGrid, (j + 0.5) / kGrid, (k + 0.5) / kGrid};
        const D3 p{q.lo.x + (q.hi.x - q.lo.x) * f.x, q.lo.y + (q.hi.y - q.lo.y) * f.y, q.lo.z + (q.hi.z - q.lo.z) * f.z};
        if (q.Holds(p, kMargin) && b.Holds(p, kMargin)) return true;
      }
    }
  }
  constexpr int kSamples = 6;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      for (int k = 0; k <= kSamples; ++k) {
        const D3 f{(i + 0.5) / (kSamples + 1), (j + 0.5) / (kSamples + 1), (k + 0.5) / (kSamples + 1)};
        const D3 own{b.min.x + (b.max.x - b.min.x) * f.x, b.min.y + (b.max.y - b.min.y) * f.y,
                     b.min.z + (b.max.z - b.min.z) * f.z};
        const D3 p = b.ToWorld(own);
        if (q.Holds(p, kMargin) && b.Holds(p, kMargin)) return true;
      }
    }
  }
  // The point of the query nearest the brush's centre.
  const D3 centre = b.ToWorld((b.min + b.max) * 0.5);
  D3 nearest = centre;
  if (q.kind == QueryKind::Box) {
    nearest = {std::clamp(centre.x, q.lo.x + 2 * kMargin, q.hi.x - 2 * kMargin),
               std::clamp(centre.y, q.lo.y + 2 * kMargin, q.hi.y - 2 * kMargin),
               std::clamp(centre.z, q.lo.z + 2 * kMargin, q.hi.z - 2 * kMargin)};
  }
  return q.Holds(nearest, kMargin) && b.Holds(nearest, kMargin);
}

// The query lies wholly beyond one face plane of the brush.
bool BeyondAFace(const OracleBrush& b, const OracleQuery& q) {
  for (int a = 0; a < 3; ++a) {
    for (int side = 0; side < 2; ++side) {
      D3 normal;  // outward, own space
      (a == 0 ? normal.x : a == 1 ? normal.y : normal.z) = side == 0 ? -1.0 : 1.0;
      D3 onFace = (b.min + b.max) * 0.5;
      (a == 0 ? onFace.x : a == 1 ? onFace.y : onFace.z) = side == 0 ? b.min[a] : b.max[a];
      const D3 m = b.rotation.Apply(normal);
      const double nearest = Dot(m, q.centre - b.ToWorld(onFace)) - q.Support(m);
      if (nearest > kMargin) return true;
    }
  }
  return false;
}

struct Field {
  ScopedMgr s;
  uint32_t typeId = ComputeNameHash("Zone", 0);
  std::vector<OracleBrush> brushes;
  std::mt19937 rng;

  explicit Field(uint32_t seed) : rng(seed) { s.mgr.RegisterVolumeType("Zone"); }
  ~Field() {
    for (OracleBrush& b : brushes) b.brush->Release();
  }
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

  void Add(const Vec3& size, const Vec3& position, float scale, const Quaternion& rotation, bool centred) {
    OracleBrush b;
    b.brush = MakeBox(s.mgr, typeId, size, At(position, scale, rotation), centred);
    ASSERT_NE(b.brush, nullptr);
    b.min = {-size.x / 2.0, centred ? -size.y / 2.0 : 0.0, -size.z / 2.0};
    b.max = {size.x / 2.0, centred ? size.y / 2.0 : double(size.y), size.z / 2.0};
    b.position = Of(position);
    b.scale = scale;
    b.rotation = Rotation::Of(rotation);
    b.worldMin = {INFINITY, INFINITY, INFINITY};
    b.worldMax = {-INFINITY, -INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; ++corner) {
      const D3 w = b.ToWorld({corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y, corner & 4 ? b.max.z : b.min.z});
      b.worldMin = {std::min(b.worldMin.x, w.x), std::min(b.worldMin.y, w.y), std::min(b.worldMin.z, w.z)};
      b.worldMax = {std::max(b.worldMax.x, w.x), std::max(b.worldMax.y, w.y), std::max(b.worldMax.z, w.z)};
    }
    brushes.push_back(b);
  }
};

// Any rotation, or only those keeping a box's faces vertical or horizontal in the world: quarter
// turns about x, y and z, then a yaw.
Quaternion Turn(std::mt19937& rng, bool keepFacesUpright) {
  if (!keepFacesUpright) return RandomRotation(rng);
  Quaternion q;
  for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    q = Quaternion::Multiply(AxisAngle(axis, float(rng() % 4) * kPi / 2), q);
  }
  const float yaw = std::uniform_real_distribution<float>(-kPi, kPi)(rng);
  return Quaternion::Multiply(AxisAngle({0, 1, 0}, yaw), q);
}

TEST(VolumeWitnessOracle, LongBrushTurnedAboutYIsFoundByABoxHoldingItsCentre) {
  Field f(1);
  f.Add({2000, 200, 40}, {0, 0, 0}, 1.0f, AxisAngle({0, 1, 0}, kPi / 4), true);
  EXPECT_EQ(QueryOnce(f.s.mgr, f.typeId, VolumeQueryShape::MakePoint({0, 0, 0})).size(), 1u);
  EXPECT_EQ(QueryOnce(f.s.mgr, f.typeId, VolumeQueryShape::MakeBox({-100, -50, -10}, {700, 50, 10})).size(), 1u);
}

TEST(VolumeWitnessOracle, QueriesOfEveryKindFindTheTurnedBrushesTheyOverlapAndNoneBeyondAFace) {
  struct Case {
    const char* name;
    QueryKind kind;
    bool keepFacesUpright;
  };
  const Case cases[] = {
      {"box", QueryKind::Box, false},
      {"sphere", QueryKind::Sphere, false},
      {"cylinder", QueryKind::Cylinder, false},
      {"cylinder, upright faces", QueryKind::Cylinder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f(static_cast<uint32_t>(c.kind) + 37);
    for (int i = 0; i < 150; ++i) {
      const Vec3 size{float(f.Uniform(40, 2000)), float(f.Uniform(40, 600)), float(f.Uniform(40, 600))};
      const Vec3 position{float(f.Uniform(-3000, 3000)), float(f.Uniform(-400, 400)), float(f.Uniform(-3000, 3000))};
      const float scale = f.rng() % 3 == 0 ? float(f.Uniform(0.5, 2.5)) : 1.0f;
      f.Add(size, position, scale, Turn(f.rng, c.keepFacesUpright), f.rng() % 2 == 0);
    }
    uint32_t misses = 0, extras = 0, overlapping = 0, queriesMissing = 0;
    for (int q = 0; q < 1000; ++q) {
      const uint32_t missesBefore = misses;
      OracleQuery query;
      query.kind = c.kind;
      query.centre = {f.Uniform(-3200, 3200), f.Uniform(-500, 500), f.Uniform(-3200, 3200)};
      if (c.kind == QueryKind::Box) {
        query.half = {f.Uniform(1, 800), f.Uniform(1, 300), f.Uniform(1, 800)};
      } else {
        query.radius = f.Uniform(1, 600);
        query.halfHeight = c.kind == QueryKind::Sphere ? query.radius : f.Uniform(1, 400);
        query.half = {query.radius, query.halfHeight, query.radius};
      }
      query.lo = query.centre - query.half;
      query.hi = query.centre + query.half;
      const std::set<VolumeBrush*> reported = QueryOnce(f.s.mgr, f.typeId, query.Shape());
      for (const OracleBrush& b : f.brushes) {
        const bool found = reported.contains(b.brush);
        if (BoundsApart(b, query, 0.0)) {
          extras += found && BoundsApart(b, query, kMargin) ? 1 : 0;
        } else if (HasWitness(b, query)) {
          ++overlapping;
          misses += found ? 0 : 1;
        } else if (found && BeyondAFace(b, query) && !BoundsHold(query, b, kMargin)) {
          ++extras;
        }
      }
      queriesMissing += misses != missesBefore ? 1 : 0;
    }
    EXPECT_EQ(misses, 0u) << "of " << overlapping << " overlapping brush-query pairs, in " << queriesMissing
                          << " of 1000 queries";
    EXPECT_EQ(extras, 0u);
    EXPECT_GT(overlapping, 300u);  // the queries exercised something
  }
}

}  // namespace
}  // namespace qv::test
