// The packed plane set answers exactly as the one-plane-at-a-time test on the same records, over
// random sets of 0 to 14 planes (zero and negative-zero normal components, the open plane) and
// random boxes, inside-out ones and ones with a coordinate that is not a number among them; and a
// box it finds inside every plane keeps every box within it from being refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/render/visibility/PackedPlanes.h"
#include "engine/render/visibility/PlaneTests.h"

namespace qv {
namespace {

TEST(PackedPlaneSet, AnswersAsTheOnePlaneTestOverRandomSetsAndBoxes) {
  std::mt19937 rng(1147);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CPackedPlaneSet packed;
  uint32_t refused = 0, inside = 0;
  for (uint32_t trial = 0; trial < 300; ++trial) {
    std::vector<PlaneRecord> planes;
    const uint32_t count = trial % 15;
    for (uint32_t i = 0; i < count; ++i) {
      Vec4 p{unit(rng), unit(rng), unit(rng), 8.0f * unit(rng)};
      const uint32_t kind = static_cast<uint32_t>(rng() % 8);
      if (kind == 0) p.y = 0.0f;
      if (kind == 1) p.x = -0.0f;
      if (kind == 2) p = kOpenPlane;
      planes.push_back(MakePlaneRecord(p));
    }
    packed.Load(planes.data(), count);
    for (uint32_t b = 0; b < 50; ++b) {
      Vec3 lo{10.0f * unit(rng), 10.0f * unit(rng), 10.0f * unit(rng)};
      Vec3 hi{lo.x + 4.0f * unit(rng) + 2.0f, lo.y + 4.0f * unit(rng) + 2.0f, lo.z + 4.0f * unit(rng) + 2.0f};
      if (b % 17 == 0) hi.y = nan;
      const bool expected = BoxOutsideSomePlane(planes.data(), count, lo, hi);
      ASSERT_EQ(packed.BoxOutsideSomePlane(lo, hi), expected) << trial << " " << b;
      refused += expected ? 1 : 0;
      // Inside (a box the right way out): the nearest corner keeps every plane, and so does every
      // box within.
      if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) || !packed.BoxInsideEveryPlane(lo, hi)) continue;
      ++inside;
      EXPECT_FALSE(expected);
      for (uint32_t k = 0; k < 8; ++k) {
        std::uniform_real_distribution<float> x(lo.x, hi.x), y(lo.y, hi.y), z(lo.z, hi.z);
        const Vec3 a{x(rng), y(rng), z(rng)};
        const Vec3 c{x(rng), y(rng), z(rng)};
        EXPECT_FALSE(BoxOutsideSomePlane(planes.data(), count, a, c)) << trial << " " << b;
        EXPECT_FALSE(packed.BoxOutsideSomePlane(a, c)) << trial << " " << b;
      }
    }
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(inside, 300u);
}

}  // namespace
}  // namespace qv
