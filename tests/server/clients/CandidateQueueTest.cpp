/*
 * Checks that popping UpdateCandidateQueue to the end gives the same index order as sorting a copy
 * of the same candidates, over 20 rounds of random priorities mixed with NaN, infinities, ties and
 * both zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/server/clients/ServerClients.h"

namespace qv {
namespace {

// The queue must hand out exactly the order the movement layer's sort defines, ties and NaN
// priorities included.
TEST(UpdateCandidateQueue, PopsInTheMovementLayersSortOrder) {
  // The fixed seed makes the engine produce the same number sequence on each run.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<float> value(0.0f, 100.0f);
  for (int round = 0; round < 20; ++round) {
    std::vector<UpdateCandidate> candidates;
    for (uint16_t i = 0; i < 300; ++i) {
      const int k = kind(random);
      float priority = value(random);
      if (k == 0) priority = std::numeric_limits<float>::quiet_NaN();
      if (k == 1) priority = 5.0f;  // ties
      if (k == 2) priority = std::numeric_limits<float>::infinity();
      if (k == 3) priority = (i % 2 == 0) ? -0.0f : 0.0f;  // both zeros rank alike
      if (k == 4) priority = -priority;
      // 7919 leaves 119 modulo 300, which shares no factor with 300, so the indices are 0, 119,
      // 238, 57 and so on without a repeat. Comparing the index alone therefore identifies a
      // candidate, even among ties.
      candidates.push_back({priority, static_cast<uint16_t>((i * 7919) % 300), nullptr});
    }
    // The copy must be taken before the candidates are moved into the queue.
    std::vector<UpdateCandidate> sorted = candidates;
    SortUpdateCandidates(sorted);

    CUpdateCandidateQueue queue;
    queue.Assign(std::move(candidates));
    UpdateCandidate next;
    for (const UpdateCandidate& expected : sorted) {
      ASSERT_TRUE(queue.Pop(&next));
      EXPECT_EQ(next.index, expected.index);
    }
    EXPECT_FALSE(queue.Pop(&next));
  }
}

}  // namespace
}  // namespace qv
