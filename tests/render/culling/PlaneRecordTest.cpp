// The plane record's precomputed lanes, the box corner its sign mask picks, and the plane through a
// point from two corner directions.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/render/culling/PlaneRecord.h"

namespace qv {
namespace {

TEST(PlaneRecord, SignMaskAndRepeatedDistance) {
  struct Row {
    Vec4 plane;
    uint32_t mask[3];
  };
  const Row rows[] = {
      {{1, 2, 3, 4}, {~0u, ~0u, ~0u}},
      {{-1, 2, -3, -4}, {0u, ~0u, 0u}},
      {{0, -0.0f, -1e-30f, 0}, {~0u, ~0u, 0u}},  // zero of either sign counts as >= 0
  };
  for (const Row& row : rows) {
    const PlaneRecord record = MakePlaneRecord(row.plane);
    EXPECT_EQ(record.signMask[0], row.mask[0]);
    EXPECT_EQ(record.signMask[1], row.mask[1]);
    EXPECT_EQ(record.signMask[2], row.mask[2]);
    EXPECT_EQ(record.signMask[3], 0u);
    for (float d : record.distance) EXPECT_EQ(d, row.plane.w);
    EXPECT_EQ(record.plane.x, row.plane.x);
    EXPECT_EQ(record.plane.w, row.plane.w);
  }
}

// The corner the mask picks is the box corner farthest along the normal, against all eight.
TEST(PlaneRecord, FarthestBoxCornerIsTheLargestOfTheEight) {
  std::mt19937 rng(7);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  const Vec3 min{-1.0f, 2.0f, -3.5f};
  const Vec3 max{4.0f, 2.5f, 1.0f};
  for (int trial = 0; trial < 500; ++trial) {
    const Vec3 n{gauss(rng), gauss(rng), gauss(rng)};
    const PlaneRecord record = MakePlaneRecord(n, 0.25f);
    const Vec3 corner = FarthestBoxCorner(record, min, max);
    double best = -1e30;
    for (int k = 0; k < 8; ++k) {
      const double x = (k & 1) ? max.x : min.x, y = (k & 2) ? max.y : min.y, z = (k & 4) ? max.z : min.z;
      best = std::max(best, double(n.x) * x + double(n.y) * y + double(n.z) * z);
    }
    EXPECT_EQ(double(n.x) * corner.x + double(n.y) * corner.y + double(n.z) * corner.z, best);
    EXPECT_FLOAT_EQ(PlaneSide(record, corner), float(best) - 0.25f);
  }
}

// Against a plain double computation: unit normal along d0 × d1 (right-handed), through the point.
TEST(PlaneFromCornerDirections, NormalIsTheNormalisedCrossProductThroughThePoint) {
  std::mt19937 rng(11);
  std::normal_distribution<float> gauss(0.0f, 3.0f);
  for (int trial = 0; trial < 500; ++trial) {
    const Vec3 d0{gauss(rng), gauss(rng), gauss(rng)};
    const Vec3 d1{gauss(rng), gauss(rng), gauss(rng)};
    const Vec3 point{gauss(rng), gauss(rng), gauss(rng)};
    const double cx = double(d0.y) * d1.z - double(d0.z) * d1.y;
    const double cy = double(d0.z) * d1.x - double(d0.x) * d1.z;
    const double cz = double(d0.x) * d1.y - double(d0.y) * d1.x;
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (length < 1e-3) continue;
    const Vec4 plane = PlaneFromCornerDirections(d0, point, d1);
    EXPECT_NEAR(plane.x, cx / length, 1e-5);
    EXPECT_NEAR(plane.y, cy / length, 1e-5);
    EXPECT_NEAR(plane.z, cz / length, 1e-5);
    EXPECT_NEAR(plane.w, (cx * point.x + cy * point.y + cz * point.z) / length, 1e-4);
  }
}

// Parallel or zero directions have no plane: the answer keeps every point and covers none.
TEST(PlaneFromCornerDirections, ParallelDirectionsGiveThePlaneThatCullsNothing) {
  const Vec3 point{1, 2, 3};
  const Vec4 cases[][2] = {{{1, 2, 3, 0}, {2, 4, 6, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    const Vec4 plane = PlaneFromCornerDirections({c[0].x, c[0].y, c[0].z}, point, {c[1].x, c[1].y, c[1].z});
    const PlaneRecord record = MakePlaneRecord(plane);
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{1e6f, -1e6f, 5}}) {
      // Positive: a view-style test keeps the point and an occluder-style test does not cover it.
      EXPECT_GT(PlaneSide(record, p), 0.0f);
    }
  }
}

}  // namespace
}  // namespace qv
