// The box topology table: its faces are closed loops, consistently oriented, over the corners the
// numbering promises.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/render/culling/BoxTopology.h"

namespace qv {
namespace {

TEST(BoxTopology, EachFaceWalkedInItsFlaggedDirectionsClosesALoopOverFourCorners) {
  for (uint32_t face = 0; face < kBoxFaces; ++face) {
    SCOPED_TRACE(face);
    // The next corner from each corner, as the face walks its edges.
    int next[kBoxCorners];
    // Corner numbers come from uint8_t values, so -1 cannot be one and marks a corner that no edge
    // of this face starts at.
    for (int& n : next) n = -1;
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8_t start = kBoxTopology.WalkStart(face, i);
      ASSERT_EQ(next[start], -1) << "two edges of the face start at corner " << int(start);
      next[start] = kBoxTopology.WalkEnd(face, i);
    }
    const int first = kBoxTopology.WalkStart(face, 0);
    std::set<int> visited;
    int corner = first;
    for (int step = 0; step < 4; ++step) {
      visited.insert(corner);
      corner = next[corner];
      // Must stop the test here, since the next step uses corner as an index into next.
      ASSERT_NE(corner, -1) << "the walk leaves the face's edges";
    }
    EXPECT_EQ(corner, first) << "four steps do not come back to the start";
    // Coming back to the start is not enough: two edges 0 to 1 and 1 to 0 give the walk 0, 1, 0,
    // 1, 0, which also ends at its start but visits only two corners.
    EXPECT_EQ(visited.size(), 4u);
  }
}

TEST(BoxTopology, EveryEdgeBoundsTwoFacesThatWalkItInOppositeDirections) {
  std::set<std::pair<int, int>> pairs;
  for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
    const int a = kBoxTopology.edgeCorners[edge][0];
    const int b = kBoxTopology.edgeCorners[edge][1];
    EXPECT_NE(a, b);
    // The smaller corner goes first, so an edge stored as (3, 2) counts as a repeat of (2, 3).
    EXPECT_TRUE(pairs.insert({std::min(a, b), std::max(a, b)}).second) << "edge " << edge << " repeats a pair";
  }
  for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
    SCOPED_TRACE(edge);
    int uses = 0;
    int forward = 0;
    for (uint32_t face = 0; face < kBoxFaces; ++face) {
      for (uint32_t i = 0; i < 4; ++i) {
        if (kBoxTopology.faceEdges[face][i] != edge) continue;
        ++uses;
        if (kBoxTopology.faceFlags[face][i] == 0) ++forward;
      }
    }
    EXPECT_EQ(uses, 2);
    // Neighbouring faces wound the same way round cross their shared edge in opposite directions,
    // so exactly one of the two uses has flag 0.
    EXPECT_EQ(forward, 1) << "both faces walk the edge the same way";
  }
}

TEST(BoxTopology, FacesHoldTheCornersTheNumberingPromises) {
  const std::set<int> expected[kBoxFaces] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {2, 3, 6, 7},
                                             {0, 3, 4, 7}, {0, 1, 4, 5}, {1, 2, 5, 6}};
  for (uint32_t face = 0; face < kBoxFaces; ++face) {
    std::set<int> corners;
    // The start corners are enough: in a closed loop each corner starts exactly one edge.
    for (uint32_t i = 0; i < 4; ++i) corners.insert(kBoxTopology.WalkStart(face, i));
    EXPECT_EQ(corners, expected[face]) << "face " << face;
  }
  // Corner k + 4 lies across the box from corner k: an edge joins them.
  for (int k = 0; k < 4; ++k) {
    bool joined = false;
    for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
      const auto& e = kBoxTopology.edgeCorners[edge];
      // Either stored order is accepted, because this check is about which corners are joined and
      // not about direction.
      joined = joined || (e[0] == k && e[1] == k + 4) || (e[0] == k + 4 && e[1] == k);
    }
    EXPECT_TRUE(joined) << "corners " << k << " and " << k + 4;
  }
}

}  // namespace
}  // namespace qv
