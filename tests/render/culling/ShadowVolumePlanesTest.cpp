// The shadow volume of a box: the box swept by the extrusion against the direction. Its planes keep
// exactly the points p with p + t × direction in the box for some t in [0, extrusion], checked
// against a slab-test oracle on random boxes numbered in either handedness.

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <random>

#include "engine/render/culling/BoxPlaneSets.h"
#include "tests/render/culling/PlaneSetChecks.h"
#include "tests/render/culling/TestBoxes.h"

namespace qv {
namespace {

using test::AxisAlignedBox;
using test::Double3;
using test::Keeps;
using test::TestBox;

// Runs five directions over the cube from -1 to 1, in both numberings. A face counts as moved when
// its inward normal has a positive dot product with the direction, since the sweep against the
// direction leaves the box there. The six face planes come first in the output, in the order they
// were given, and the side planes follow.
TEST(ShadowVolumePlanes, SixFacesThenTheSidesSweptByTheSilhouette) {
  const float r2 = std::sqrt(0.5f);
  const float r3 = std::sqrt(1.0f / 3.0f);
  struct Row {
    const char* label;
    Vec3 direction;
    float extrusion;
    uint32_t moved;  // faces moved out by the extrusion
    uint32_t sides;
  };
  // Sides are the edges that belong to exactly one moved face. One moved face gives its 4 edges.
  // Two neighbours give 8 - 2 = 6, because the edge they share drops out of both. Three round a
  // corner give 12 - 6 = 6. The direction alone decides this, so the row without extrusion still
  // has its 6 sides.
  const Row rows[] = {
      {"NoDirection", {0.0f, 0.0f, 0.0f}, 10.0f, 0, 0},
      {"AlongAnAxis", {0.0f, 0.0f, 1.0f}, 10.0f, 1, 4},
      {"AcrossAnEdge", {0.0f, r2, r2}, 10.0f, 2, 6},
      {"AcrossACorner", {-r3, r3, r3}, 10.0f, 3, 6},
      {"NoExtrusion", {0.0f, r2, r2}, 0.0f, 2, 6},
  };
  for (const bool mirrored : {false, true}) {
    const TestBox box = AxisAlignedBox({{-1, -1, -1}}, {{1, 1, 1}}, mirrored);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.label << (mirrored ? " (mirrored numbering)" : ""));
      PlaneRecord planes[kMaxBoxPlanes];
      const uint32_t count =
          BuildShadowVolumePlanes(box.corners, box.inwardPlanes, row.direction, row.extrusion, planes);
      // An assert, because the loops below read the records up to count.
      ASSERT_EQ(count, 6u + row.sides);
      uint32_t moved = 0;
      for (uint32_t f = 0; f < 6; ++f) {
        const Vec4& given = box.inwardPlanes[f];
        const float along = given.x * row.direction.x + given.y * row.direction.y + given.z * row.direction.z;
        EXPECT_EQ(planes[f].plane.x, given.x);
        EXPECT_EQ(planes[f].plane.y, given.y);
        EXPECT_EQ(planes[f].plane.z, given.z);
        // Strictly positive: a face parallel to the direction gives 0 and must stay where it was,
        // as must all six faces when there is no direction.
        if (along > 0.0f) {
          ++moved;
          // Along z the near face has the inward plane (0, 0, 1) with w = -1. Moved by 10 it
          // becomes -1 - 1 × 10 = -11, so points from z = -11 upwards are kept.
          EXPECT_NEAR(planes[f].plane.w, given.w - along * row.extrusion, 1e-5) << "face " << f;
        } else {
          EXPECT_EQ(planes[f].plane.w, given.w) << "face " << f;
        }
      }
      EXPECT_EQ(moved, row.moved);
      for (uint32_t i = 6; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "side plane " << i);
        EXPECT_NEAR(test::NormalLength(planes[i]), 1.0, 1e-6);
        const double along = planes[i].plane.x * row.direction.x + planes[i].plane.y * row.direction.y +
                             planes[i].plane.z * row.direction.z;
        EXPECT_NEAR(along, 0.0, 1e-6) << "a side does not contain the direction";
        // The minimum over all eight corners checks two things at once: no corner lies outside the
        // side plane, and at least one lies on it. A plane set too far out would fail as well.
        double smallest = 1e30;
        for (const Vec4& c : box.corners) {
          smallest = std::min(smallest, test::SignedDistance(planes[i], {{c.x, c.y, c.z}}));
        }
        EXPECT_NEAR(smallest, 0.0, 1e-5) << "the box is not on the kept side, touching the plane";
      }
      for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(test::RecordIsConsistent(planes[i]));
    }
  }
}

// Compares the plane set with the segment test on 400 random boxes, 200 points each. A point p is
// in the swept box exactly when the segment from p to p + extrusion × direction meets the box.
TEST(ShadowVolumePlanes, KeepExactlyTheSweptBox) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> extrusionOf(0.0, 20.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr double kMargin = 0.02;
  int insideChecked = 0;
  int outsideChecked = 0;
  int failures = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const TestBox box = test::RandomBox(rng, 60.0, trial % 2 == 1);
    const Double3 direction = test::RandomUnit(rng);
    // Every tenth trial has no extrusion, where the swept box is the box itself.
    const double extrusion = trial % 10 == 0 ? 0.0 : extrusionOf(rng);
    PlaneRecord planes[kMaxBoxPlanes];
    const uint32_t count = BuildShadowVolumePlanes(box.corners, box.inwardPlanes, test::ToFloat(direction),
                                                   static_cast<float>(extrusion), planes);
    // A box with square corners has one to three faces moved by a unit direction, which gives 4 or
    // 6 sides on top of the six faces.
    ASSERT_GE(count, 10u) << "trial " << trial;
    ASSERT_LE(count, 12u) << "trial " << trial;

    for (int sample = 0; sample < 200; ++sample) {
      Double3 p;
      if (sample % 4 == 3) {
        p = test::RandomPointNearBox(rng, box, 3.0);
      } else {
        // Along the sweep, from well before the box to well past the extrusion.
        const Double3 q = test::RandomPointNearBox(rng, box, 0.3);
        // With an extrusion of 10, t runs from -4 to 14, so the samples overshoot the sweep at
        // both ends.
        const double t = -1.0 - 0.3 * extrusion + unit(rng) * (2.0 + 1.6 * extrusion);
        for (int i = 0; i < 3; ++i) p[i] = q[i] - t * direction[i];
      }
      Double3 end;
      for (int i = 0; i < 3; ++i) end[i] = p[i] + extrusion * direction[i];
      // Inside means the segment meets even the shrunk box, outside that it misses even the grown
      // one. Points between the two are skipped, since the planes are in float and the oracle in
      // double, and rounding could decide either way there.
      const bool inside = box.SegmentMeets(p, end, 0.0, 1.0, -kMargin);
      const bool outside = !box.SegmentMeets(p, end, 0.0, 1.0, kMargin);
      if (!inside && !outside) continue;
      (inside ? insideChecked : outsideChecked)++;
      // Every mismatch is counted, but only the first five are printed.
      if (Keeps(planes, count, p) != inside && ++failures <= 5) {
        ADD_FAILURE() << "trial " << trial << (box.mirrored ? " (mirrored)" : "") << ": point (" << p[0] << ", "
                      << p[1] << ", " << p[2] << ") is " << (inside ? "inside" : "outside")
                      << " the swept box but the set says otherwise";
      }
    }
  }
  EXPECT_EQ(failures, 0);
  // Keeps the test from passing because nearly all samples were skipped or fell on one side.
  EXPECT_GT(insideChecked, 10000);
  EXPECT_GT(outsideChecked, 10000);
}

// Face normals need not belong to the corners: whichever faces the direction moves, the set never
// outgrows kMaxBoxPlanes and holds the six faces plus one side per edge of exactly one moved face.
TEST(ShadowVolumePlanes, EverySignPatternOfTheFacesFitsTheCapacity) {
  const TestBox box = AxisAlignedBox({{-1, -1, -1}}, {{1, 1, 1}});
  const float length = std::sqrt(14.0f);
  // No component is zero, so no face of the cube is parallel to the direction and flipping a plane
  // always changes its sign.
  const Vec3 direction{1.0f / length, 2.0f / length, 3.0f / length};
  uint32_t largest = 0;
  for (uint32_t moved = 0; moved < 64; ++moved) {
    SCOPED_TRACE(std::bitset<6>(moved).to_string());
    Vec4 planes[kBoxFaces];
    for (uint32_t f = 0; f < kBoxFaces; ++f) {
      planes[f] = box.inwardPlanes[f];
      const float along = planes[f].x * direction.x + planes[f].y * direction.y + planes[f].z * direction.z;
      // Flips the plane when its sign disagrees with bit f, so that exactly the faces in the
      // pattern are moved.
      if ((along > 0.0f) != (((moved >> f) & 1u) != 0)) {
        planes[f] = {-planes[f].x, -planes[f].y, -planes[f].z, -planes[f].w};
      }
    }
    uint32_t sides = 0;
    // Counts the expected sides from the topology alone. For the pattern 000011 the near and far
    // faces move. They share no edge, so all 8 of their edges count and the set has 14 planes.
    for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
      uint32_t faces = 0;
      for (uint32_t f = 0; f < kBoxFaces; ++f) {
        for (uint32_t i = 0; i < 4; ++i) {
          if (kBoxTopology.faceEdges[f][i] == edge && ((moved >> f) & 1u)) ++faces;
        }
      }
      if (faces == 1) ++sides;
    }
    // One record more than the capacity, filled with a marker that must survive the call.
    PlaneRecord out[kMaxBoxPlanes + 1];
    out[kMaxBoxPlanes].plane = {9, 9, 9, 9};
    const uint32_t count = BuildShadowVolumePlanes(box.corners, planes, direction, 5.0f, out);
    EXPECT_EQ(count, 6u + sides);
    EXPECT_EQ(out[kMaxBoxPlanes].plane.w, 9.0f) << "written past the capacity";
    largest = std::max(largest, count);
  }
  EXPECT_LE(largest, kMaxBoxPlanes);
}

// A side that cannot be formed is left out, so the volume only grows: a box collapsed to a point
// keeps its six (moved) faces.
TEST(ShadowVolumePlanes, ACollapsedBoxKeepsOnlyItsFaces) {
  const TestBox point = AxisAlignedBox({{2, 2, 2}}, {{2, 2, 2}});
  PlaneRecord planes[kMaxBoxPlanes];
  EXPECT_EQ(BuildShadowVolumePlanes(point.corners, point.inwardPlanes, {0.0f, 0.0f, 1.0f}, 3.0f, planes), 6u);
  // The sweep of the point (2, 2, 2) by 3 against +z runs from z = -1 to z = 2, so 0.5 is kept and
  // 2.5 is not.
  EXPECT_TRUE(Keeps(planes, 6, {{2, 2, 0.5}}));
  EXPECT_FALSE(Keeps(planes, 6, {{2, 2, 2.5}}));
}

}  // namespace
}  // namespace qv
