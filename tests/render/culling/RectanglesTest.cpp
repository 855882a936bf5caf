// Rectangle intersection, overlap and union: the invalid intersection becomes zeros, touching is
// not overlapping, and NaN sides never make a valid rectangle.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/culling/Rectangles.h"

namespace qv {

// Found by argument lookup, so failures print the sides.
static void PrintTo(const IntRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
static void PrintTo(const FloatRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// Each row is intersected in both argument orders, so the result must not depend on which
// rectangle comes first.
TEST(IntRect, IntersectionKeepsTheCommonPartAndMakesDisjointRectanglesZeros) {
  struct Row {
    const char* label;
    IntRect a, b, expected;
  };
  // In "DisjointDown" only the vertical sides cross: the larger top is 200 and the smaller bottom
  // 110, while left 100 and right 110 would still be in order. One crossed axis is enough to turn
  // all four sides into zeros.
  const Row rows[] = {
      {"Overlapping", {0, 0, 10, 10}, {5, -5, 15, 7}, {5, 0, 10, 7}},
      {"Nested", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {"DisjointAcross", {0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 0, 0}},
      {"DisjointDown", {100, 100, 110, 110}, {100, 200, 110, 210}, {0, 0, 0, 0}},
      {"DisjointDiagonal", {-30, -30, -20, -20}, {20, 20, 30, 30}, {0, 0, 0, 0}},
      // Touching on an edge leaves an empty but valid strip on it.
      {"TouchingEdges", {0, 0, 10, 10}, {10, 2, 20, 8}, {10, 2, 10, 8}},
      {"AnInvalidInput", {10, 0, 0, 10}, {0, 0, 20, 20}, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(IntersectRects(row.a, row.b), row.expected);
    EXPECT_EQ(IntersectRects(row.b, row.a), row.expected);
  }
  // Equal sides are valid, so a rectangle of no size passes; a right or bottom one less than its
  // opposite side fails, each axis tested alone.
  EXPECT_TRUE(IsValidRect(IntRect{3, 3, 3, 3}));
  EXPECT_FALSE(IsValidRect(IntRect{3, 3, 2, 3}));
  EXPECT_FALSE(IsValidRect(IntRect{3, 3, 3, 2}));
}

TEST(FloatRect, IntersectionOverlapAndUnion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* label;
    FloatRect a, b;
    FloatRect intersection;
    bool overlap;
    FloatRect unionOfBoth;
  };
  // For "Overlapping" the intersection takes the larger left and top (0.5, 0) and the smaller
  // right and bottom (1, 0.5); the union takes the opposite extremes, giving 0, -1, 2, 1. The
  // union of disjoint rectangles also spans the gap between them.
  const Row rows[] = {
      {"Overlapping", {0, 0, 1, 1}, {0.5f, -1, 2, 0.5f}, {0.5f, 0, 1, 0.5f}, true, {0, -1, 2, 1}},
      {"Disjoint", {0, 0, 1, 1}, {2, 2, 3, 3}, {0, 0, 0, 0}, false, {0, 0, 3, 3}},
      {"TouchingEdges", {0, 0, 1, 1}, {1, 0, 2, 1}, {1, 0, 1, 1}, false, {0, 0, 2, 1}},
      {"TouchingCorners", {0, 0, 1, 1}, {1, 1, 2, 2}, {1, 1, 1, 1}, false, {0, 0, 2, 2}},
      {"Nested", {-5, -5, 5, 5}, {-1, -2, 1, 2}, {-1, -2, 1, 2}, true, {-5, -5, 5, 5}},
      {"ANaNSide", {0, 0, 1, 1}, {0, 0, nan, 1}, {0, 0, 0, 0}, false, {0, 0, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(IntersectRects(row.a, row.b), row.intersection);
    EXPECT_EQ(RectsOverlap(row.a, row.b), row.overlap);
    EXPECT_EQ(RectsOverlap(row.b, row.a), row.overlap);
    // Skipping only here keeps the NaN row in the intersection and overlap checks above.
    if (std::isnan(row.b.right)) continue;  // a NaN side has no union
    EXPECT_EQ(UnionRects(row.a, row.b), row.unionOfBoth);
    EXPECT_EQ(UnionRects(row.b, row.a), row.unionOfBoth);
  }
  // Ordered comparisons with NaN are false, so validity has to require left <= right; rejecting
  // only left > right would let both of these through.
  EXPECT_FALSE(IsValidRect(FloatRect{0, 0, nan, 1}));
  EXPECT_FALSE(IsValidRect(FloatRect{nan, 0, 1, 1}));
}

}  // namespace
}  // namespace qv
