// The mass-property computer against closed forms, and composites against the parallel-axis
// theorem.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/physics/shapes/ShapeTestSupport.h"

namespace qv {
namespace {

using test::ShapeFrom;
using tools::ShapeStreamWriter;

constexpr double kPi = std::numbers::pi;

// Within a relative tolerance of the larger diagonal element, so off-diagonal zeros compare too.
void ExpectTensor(const ShapeMassProperties& mp, const double expected[3][3], double relative) {
  // The tolerance is absolute and shared by all nine elements: with a largest diagonal of 4 and
  // relative 1e-5, each may be off by 4e-5.
  const double scale = std::max({std::abs(expected[0][0]), std::abs(expected[1][1]), std::abs(expected[2][2])});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mp.inertia[r][c], expected[r][c], scale * relative) << r << "," << c;
}

void ExpectCenter(const ShapeMassProperties& mp, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(mp.centerOfMass.x, expected.x, tolerance);
  EXPECT_NEAR(mp.centerOfMass.y, expected.y, tolerance);
  EXPECT_NEAR(mp.centerOfMass.z, expected.z, tolerance);
}

TEST(MassPropertiesTest, HullIntegralsMatchTheBoxClosedForm) {
  struct Case {
    btVector3 half;
    btVector3 offset;
  };
  // A cube, an uneven box and one far from the origin. The offset must show in the centre and not
  // in the tensor, which is taken about the centre of mass.
  const Case cases[] = {{{1, 1, 1}, {0, 0, 0}}, {{0.5f, 0.2f, 0.1f}, {0, 0, 0}}, {{0.3f, 2, 0.7f}, {5, -3, 1}}};
  for (const Case& c : cases) {
    std::vector<btVector3> corners;
    for (float x : {-1.0f, 1.0f})
      for (float y : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) corners.push_back(c.offset + btVector3(x, y, z) * c.half);
    float volume = 0;
    const ShapeMassProperties hull = ConvexHullMassProperties(corners, 6, &volume);
    const ShapeMassProperties box = BoxMassProperties(c.half, 6);
    EXPECT_NEAR(volume, 8 * c.half.x() * c.half.y() * c.half.z(), 1e-4);
    ExpectCenter(hull, {c.offset.x(), c.offset.y(), c.offset.z()}, 1e-4f);
    const double h2[3] = {c.half.x() * c.half.x(), c.half.y() * c.half.y(), c.half.z() * c.half.z()};
    // A box has Ixx = m/3 (hy² + hz²) in half extents; the mass of 6 makes the factor 2.
    const double expected[3][3] = {{2 * (h2[1] + h2[2]), 0, 0}, {0, 2 * (h2[0] + h2[2]), 0}, {0, 0, 2 * (h2[0] + h2[1])}};
    ExpectTensor(hull, expected, 1e-5);
    ExpectTensor(box, expected, 1e-6);
  }
}

// Points on a sphere of radius r around c.
std::vector<btVector3> SpherePoints(const btVector3& c, float r, int rings, int segments, int hemisphere = 0) {
  std::vector<btVector3> points;
  for (int i = 0; i <= rings; ++i) {
    const double polar = kPi * i / rings;
    const double y = std::cos(polar);
    if ((hemisphere > 0 && y < 0) || (hemisphere < 0 && y > 0)) continue;
    // At a pole the ring shrinks to a point, so the cloud holds many near-identical points there
    // and the hull must cope with them.
    for (int j = 0; j < segments; ++j) {
      const double azimuth = 2 * kPi * j / segments;
      points.push_back(c + r * btVector3(static_cast<float>(std::sin(polar) * std::cos(azimuth)), static_cast<float>(y),
                                         static_cast<float>(std::sin(polar) * std::sin(azimuth))));
    }
  }
  return points;
}

TEST(MassPropertiesTest, ClosedFormsAgreeWithFineHulls) {
  // Sphere: 2/5 m r².
  {
    const ShapeMassProperties hull = ConvexHullMassProperties(SpherePoints({0, 0, 0}, 2, 90, 180), 3);
    // 0.4 · 3 · 2² = 4.8. The hull lies inside the sphere, so it gets the looser 2e-3 and the
    // closed form 1e-6.
    const double i = 0.4 * 3 * 4;
    const double expected[3][3] = {{i, 0, 0}, {0, i, 0}, {0, 0, i}};
    ExpectTensor(hull, expected, 2e-3);
    ExpectTensor(SphereMassProperties(2, 3), expected, 1e-6);
  }
  // Capsule along y from (0,1,0) to (0,3,0), radius 0.5: two hemisphere clouds make its hull.
  {
    std::vector<btVector3> points = SpherePoints({0, 3, 0}, 0.5f, 90, 180, +1);
    const auto lower = SpherePoints({0, 1, 0}, 0.5f, 90, 180, -1);
    points.insert(points.end(), lower.begin(), lower.end());
    float volume = 0;
    const ShapeMassProperties hull = ConvexHullMassProperties(points, 7, &volume);
    const ShapeMassProperties capsule = CapsuleMassProperties({0, 1, 0}, {0, 3, 0}, 0.5f, 7);
    // The cylinder part is π · 0.5² · 2 ≈ 1.571 and the two half spheres together 0.524, about
    // 2.094 in all.
    EXPECT_NEAR(volume, kPi * 0.25 * 2 + 4.0 / 3 * kPi * 0.125, 4e-3);
    ExpectCenter(capsule, {0, 2, 0}, 1e-6f);
    ExpectCenter(hull, {0, 2, 0}, 1e-3f);
    double expected[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) expected[r][c] = hull.inertia[r][c];
    ExpectTensor(capsule, expected, 3e-3);
  }
  // A capsule at a slant has the same tensor, turned.
  {
    const float s = static_cast<float>(std::sqrt(0.5));
    // Both segments have length 2, since s = √½ puts the slanted ends at distance 1 from the
    // origin.
    const ShapeMassProperties along = CapsuleMassProperties({0, -1, 0}, {0, 1, 0}, 0.5f, 7);
    const ShapeMassProperties slanted = CapsuleMassProperties({-s, -s, 0}, {s, s, 0}, 0.5f, 7);
    const double a = along.inertia[1][1], t = along.inertia[0][0];
    // With u the unit axis, the tensor is t·1 + (a − t) u uᵀ; at 45° in the xy plane the products
    // of u's x and y are 1/2, which gives these sums and differences, and z stays at t.
    const double expected[3][3] = {{(a + t) / 2, (a - t) / 2, 0}, {(a - t) / 2, (a + t) / 2, 0}, {0, 0, t}};
    ExpectTensor(slanted, expected, 1e-5);
  }
}

// Goes through a stream so that the loaded shape's own mass properties are tested. Lengths are in
// engine units; the mass is not scaled. ASSERT_TRUE cannot be used in a function that returns a
// value, so a failed load is recorded and default properties are returned.
ShapeMassProperties CylinderShapeProperties(float cone, float shaft, float radius, uint32_t sides, float mass) {
  tools::CylinderShapeDesc c;
  c.mass = mass;
  c.coneLength = cone;
  c.shaftLength = shaft;
  c.radius = radius;
  c.sides = sides;
  ShapeStreamWriter w;
  w.Cylinder(c);
  const ShapeRef shape = ShapeFrom(w.Data());
  EXPECT_TRUE(shape);
  return shape ? shape->MassProperties() : ShapeMassProperties();
}

TEST(MassPropertiesTest, CylinderShapeApproachesTheRoundSolidsAsSidesGrow) {
  // Kit units: the stream's engine lengths / 100.
  const double r = 0.5, h = 2, m = 4;
  // A plain cylinder (no cone): centre at h/2 along y.
  const double cylinder[3][3] = {{m * (3 * r * r + h * h) / 12, 0, 0}, {0, m * r * r / 2, 0},
                                 {0, 0, m * (3 * r * r + h * h) / 12}};
  // A cone (no shaft), apex at the origin: centre at 3h/4.
  const double cone[3][3] = {{3 * m * (4 * r * r + h * h) / 80, 0, 0}, {0, 0.3 * m * r * r, 0},
                             {0, 0, 3 * m * (4 * r * r + h * h) / 80}};
  // An error of 1 is total, so the first pass sets the mark and later passes must come in strictly
  // below the one before.
  double previous = 1;
  for (uint32_t sides : {16u, 32u, 64u, 128u}) {
    SCOPED_TRACE(sides);
    const ShapeMassProperties shaft = CylinderShapeProperties(0, 200, 50, sides, 4);
    const ShapeMassProperties tip = CylinderShapeProperties(200, 0, 50, sides, 4);
    ExpectCenter(shaft, {0, 1, 0}, 1e-4f);
    // The cone's apex is at the origin, so its centre lies at 3/4 of 2 = 1.5, not 0.5.
    ExpectCenter(tip, {0, 1.5f, 0}, 1e-4f);
    // A polygon inscribed in the circle falls short by about (2π/n)²/6 of the round solid. (Past a
    // few hundred sides Bullet's hull computer, not the polygon, limits the agreement to ~3e-4.)
    const double bound = std::pow(2 * kPi / sides, 2) / 3;
    // The bound is twice the expected shortfall: about 0.051 at 16 sides and 0.0008 at 128.
    ExpectTensor(shaft, cylinder, bound);
    ExpectTensor(tip, cone, bound);
    const double error = std::abs(shaft.inertia[1][1] - cylinder[1][1]) / cylinder[1][1];
    EXPECT_LT(error, previous);
    previous = error;
  }
}

TEST(MassPropertiesTest, HullsWithoutVolumeFallBackToTheirBoundingBox) {
  const std::vector<btVector3> flat = {{0, 0, 0}, {2, 0, 0}, {2, 0, 4}, {0, 0, 4}};
  // Starts non-zero so that the exact 0 below shows the call wrote it.
  float volume = 1;
  const ShapeMassProperties mp = ConvexHullMassProperties(flat, 3, &volume);
  EXPECT_EQ(volume, 0.0f);
  ExpectCenter(mp, {1, 0, 2}, 1e-6f);
  // A solid box of 2 by 0 by 4 with mass 3: xx = 3/12 · 16 = 4, yy = 3/12 · (4 + 16) = 5, zz =
  // 3/12 · 4 = 1.
  const double expected[3][3] = {{4, 0, 0}, {0, 5, 0}, {0, 0, 1}};
  ExpectTensor(mp, expected, 1e-6);
  // A single point has a bounding box without size; the result must still be finite, with no
  // division by a zero volume.
  EXPECT_TRUE(std::isfinite(ConvexHullMassProperties(std::vector<btVector3>{{1, 1, 1}}, 3).inertia[0][0]));
}

TEST(MassPropertiesTest, CompositesFollowTheParallelAxisTheorem) {
  // Two spheres (kit radius 0.1, mass 2 and 6) at x = -1 and x = +1 in a list of transforms.
  ShapeStreamWriter w;
  w.ListHeader(2);
  w.TransformHeader({{-100, 0, 0}, {}});
  w.Sphere(10, 2, 0);
  w.TransformHeader({{100, 0, 0}, {}});
  w.Sphere(10, 6, 0);
  const ShapeRef list = ShapeFrom(w.Data());
  ASSERT_TRUE(list);
  // Centre at x = (−2 + 6) / 8 = 0.5; distances 1.5 and 0.5.
  ExpectCenter(list->MassProperties(), {0.5f, 0, 0}, 1e-6f);
  // Both spheres' own inertia is 2/5 · (2 + 6) · 0.1² = 0.032, and the shift is 4.5 + 1.5 = 6.
  // Moving along x adds nothing about x, so xx keeps the own part alone.
  const double own = 0.4 * 8 * 0.01;
  const double shift = 2 * 1.5 * 1.5 + 6 * 0.5 * 0.5;
  const double expected[3][3] = {{own, 0, 0}, {0, own + shift, 0}, {0, 0, own + shift}};
  ExpectTensor(list->MassProperties(), expected, 1e-5);
  EXPECT_FLOAT_EQ(list->GetMass(), 8);

  // A box turned 90° about z and moved: the tensor swaps x and y, the centre moves.
  ShapeStreamWriter t;
  t.TransformHeader({{0, 0, 300}, {0, 0, 0.70710677f, 0.70710677f}});
  t.Box(3, 0, 0, {100, 50, 20});
  const ShapeRef turned = ShapeFrom(t.Data());
  ASSERT_TRUE(turned);
  // In kit units, with mass 3, xx is 0.29, yy 1.04 and zz 1.25; after the quarter turn xx must be
  // 1.04 and yy 0.29.
  const ShapeMassProperties box = BoxMassProperties({1, 0.5f, 0.2f}, 3);
  ExpectCenter(turned->MassProperties(), {0, 0, 3}, 1e-6f);
  const double swapped[3][3] = {{box.inertia[1][1], 0, 0}, {0, box.inertia[0][0], 0}, {0, 0, box.inertia[2][2]}};
  ExpectTensor(turned->MassProperties(), swapped, 1e-5);
}

TEST(MassPropertiesTest, KitConversionTransposesTheTensor) {
  ShapeMassProperties mp;
  mp.centerOfMass = {1, 2, 3};
  // Nine different values and no symmetry, so a missing transpose shows in the first column.
  const float rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mp.inertia[r][c] = rows[r][c];
  btVector3 center, columns[3];
  mp.ToKit(center, columns);
  EXPECT_EQ(columns[0], btVector3(1, 4, 7));
  // Bullet compares all four components of a vector, so w has to be 0 for a column to equal one
  // built from three numbers.
  EXPECT_EQ(columns[2].w(), 0.0f);
  EXPECT_EQ(center, btVector3(1, 2, 3));
  const ShapeMassProperties back = ShapeMassProperties::FromKit(center, columns);
  EXPECT_EQ(back.centerOfMass, mp.centerOfMass);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.inertia[r][c], rows[r][c]);
}

}  // namespace
}  // namespace qv
