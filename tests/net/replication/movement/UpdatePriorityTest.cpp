/*
 * Checks how object updates are ranked for sending: a candidate's priority grows with speed, size
 * and waiting time and shrinks with distance to the nearest player, and the candidates are then
 * sorted by it. The distance function's result for an empty player list is fed back into the
 * priority, so the two must work together at that extreme.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <vector>

#include "engine/net/replication/movement/UpdatePriority.h"

namespace qv {
namespace {

TEST(UpdatePriority, Formula) {
  struct Case {
    Vec3 velocity;
    Vec3 halfExtents;
    uint32_t ms;
    float distance;
    float expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 1, 1}, 0, 0.0f, 3.0f},     // 1 × 3 × 1 / 1
      {{128, 0, 0}, {1, 0, 0}, 0, 0.0f, 2.0f},   // speed 128 doubles it
      {{0, 0, 0}, {2, 0, 0}, 99, 0.0f, 400.0f},  // |h|² 4 × (99 + 1)
      {{0, 0, 0}, {1, 0, 0}, 0, 100.0f, 1.0f},   // within 128: no distance penalty
      {{0, 0, 0}, {1, 0, 0}, 0, 512.0f, 0.25f},  // 512 / 128 = 4
      {{0, 0, 0}, {0, 0, 0}, 1000, 0.0f, 0.0f},  // no extents: no priority
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(UpdateCandidatePriority(c.velocity, c.halfExtents, c.ms, c.distance), c.expected);
  }
}

TEST(UpdatePriority, NearestPlayer) {
  // The nearest player, at distance 5, stands in the middle, so taking the first or last entry
  // would fail.
  const std::vector<Vec3> players = {{100, 0, 0}, {0, 3, 4}, {-50, 0, 0}};
  EXPECT_FLOAT_EQ(NearestPlayerDistance({0, 0, 0}, players), 5.0f);
  EXPECT_EQ(NearestPlayerDistance({0, 0, 0}, {}), FLT_MAX);
  // No players: every candidate is divided by the same huge distance and keeps its order.
  EXPECT_GT(UpdateCandidatePriority({}, {2, 2, 2}, 0, FLT_MAX),
            UpdateCandidatePriority({}, {1, 1, 1}, 0, FLT_MAX));
}

TEST(UpdatePriority, OrderingHighestFirstTiesByIndexNanLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Equal priorities are listed with the higher index first, so a stable sort without the index
  // rule would fail. NaN needs its own rule because it compares false with everything, which
  // breaks the ordering std::sort requires.
  std::vector<UpdateCandidate> c = {{1.0f, 5}, {nan, 1}, {9.0f, 7}, {1.0f, 2}, {nan, 0}, {0.0f, 3}};
  SortUpdateCandidates(c);
  std::vector<uint16_t> order;
  for (const UpdateCandidate& x : c) order.push_back(x.index);
  EXPECT_EQ(order, (std::vector<uint16_t>{7, 2, 5, 3, 0, 1}));
}

}  // namespace
}  // namespace qv
