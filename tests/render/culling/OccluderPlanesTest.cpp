// The occluder set of a box seen from an eye: which faces and silhouettes it is made of, and that
// it covers exactly the points the box hides (those whose segment to the eye meets the box),
// checked against a slab-test oracle on random boxes numbered in either handedness.

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

#include "engine/render/culling/BoxPlaneSets.h"
#include "tests/render/culling/PlaneSetChecks.h"
#include "tests/render/culling/TestBoxes.h"

namespace qv {
namespace {

using test::AxisAlignedBox;
using test::Covers;
using test::Double3;
using test::TestBox;

TEST(OccluderPlanes, FacesAndSilhouettesByWhereTheEyeStands) {
  struct Row {
    const char* label;
    Vec3 eye;
    std::set<std::tuple<float, float, float>> faceNormals;  // outward normals of the kept faces
    uint32_t silhouettes;
  };
  const Row rows[] = {
      {"EyeInside", {0.2f, -0.3f, 0.1f}, {}, 0},
      {"FacingTheNearFace", {0.1f, -0.2f, -6.0f}, {{0.0f, 0.0f, -1.0f}}, 4},
      {"FacingASide", {7.0f, 0.3f, 0.2f}, {{1.0f, 0.0f, 0.0f}}, 4},
      {"FacingAnEdge", {0.2f, 5.0f, 5.0f}, {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}, 6},
      {"FacingACorner", {4.0f, -5.0f, 6.0f}, {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, 6},
  };
  for (const bool mirrored : {false, true}) {
    const TestBox box = AxisAlignedBox({{-1, -1, -1}}, {{1, 1, 1}}, mirrored);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.label << (mirrored ? " (mirrored numbering)" : ""));
      PlaneRecord planes[kMaxBoxPlanes];
      const uint32_t count = BuildOccluderPlanes(box.corners, box.outwardPlanes, row.eye, planes);
      ASSERT_EQ(count, row.faceNormals.size() + row.silhouettes);

      std::set<std::tuple<float, float, float>> faces;
      for (uint32_t i = 0; i < row.faceNormals.size(); ++i) {
        faces.insert({planes[i].plane.x, planes[i].plane.y, planes[i].plane.z});
        EXPECT_FLOAT_EQ(planes[i].plane.w, 1.0f) << "a kept face keeps its own plane";
      }
      EXPECT_EQ(faces, row.faceNormals);

      const Double3 eye = test::ToDouble(row.eye);
      for (uint32_t i = row.faceNormals.size(); i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "silhouette plane " << i);
        EXPECT_NEAR(test::NormalLength(planes[i]), 1.0, 1e-6);
        EXPECT_NEAR(test::SignedDistance(planes[i], eye), 0.0, 1e-5) << "not through the eye";
        // Through an edge of the box, with the whole box on its covered side.
        double largest = -1e30;
        for (const Vec4& c : box.corners) {
          largest = std::max(largest, test::SignedDistance(planes[i], {{c.x, c.y, c.z}}));
        }
        EXPECT_NEAR(largest, 0.0, 1e-5) << "the box is not on the covered side, touching the plane";
      }
      for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(test::RecordIsConsistent(planes[i]));
    }
  }
}

// Random boxes and eyes: every point that the box hides with a margin to spare is covered, and
// every point that stays visible with that margin is not. Points hidden from an eye inside the box
// are none: its set is empty.
TEST(OccluderPlanes, CoverExactlyThePointsTheBoxHidesFromTheEye) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> eyeDistance(1.2, 8.0);
  std::uniform_real_distribution<double> along(0.2, 3.0);
  constexpr double kMargin = 0.02;
  int hiddenChecked = 0;
  int visibleChecked = 0;
  int failures = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const TestBox box = test::RandomBox(rng, 60.0, trial % 2 == 1);
    const double reach = std::sqrt(box.half[0] * box.half[0] + box.half[1] * box.half[1] + box.half[2] * box.half[2]);
    const Double3 direction = test::RandomUnit(rng);
    Double3 eye;
    for (int i = 0; i < 3; ++i) eye[i] = box.centre[i] + direction[i] * reach * eyeDistance(rng);
    if (box.SegmentMeets(eye, eye, 0.0, 0.0, kMargin)) continue;  // too close to the box to judge

    PlaneRecord planes[kMaxBoxPlanes];
    const uint32_t count = BuildOccluderPlanes(box.corners, box.outwardPlanes, test::ToFloat(eye), planes);
    ASSERT_GE(count, 5u) << "trial " << trial;
    ASSERT_LE(count, 9u) << "trial " << trial;

    for (int sample = 0; sample < 200; ++sample) {
      Double3 p;
      if (sample % 4 == 3) {
        p = test::RandomPointNearBox(rng, box, 3.0);
      } else {
        const Double3 q = test::RandomPointNearBox(rng, box, 0.3);
        const double s = along(rng);
        for (int i = 0; i < 3; ++i) p[i] = eye[i] + s * (q[i] - eye[i]);
      }
      const bool hidden = box.SegmentMeets(eye, p, 0.0, 1.0, -kMargin);
      const bool visible = !box.SegmentMeets(eye, p, 0.0, 1.0, kMargin);
      if (!hidden && !visible) continue;
      (hidden ? hiddenChecked : visibleChecked)++;
      if (Covers(planes, count, p) != hidden && ++failures <= 5) {
        ADD_FAILURE() << "trial " << trial << (box.mirrored ? " (mirrored)" : "") << ": point (" << p[0] << ", "
                      << p[1] << ", " << p[2] << ") is " << (hidden ? "hidden" : "visible") << " from eye ("
                      << eye[0] << ", " << eye[1] << ", " << eye[2] << ") but the set says otherwise";
      }
    }

    // The same eye moved inside the box sees nothing hidden.
    const Double3 inside = box.ToWorld({{box.half[0] * 0.5, -box.half[1] * 0.25, box.half[2] * 0.75}});
    EXPECT_EQ(BuildOccluderPlanes(box.corners, box.outwardPlanes, test::ToFloat(inside), planes), 0u);
  }
  EXPECT_EQ(failures, 0);
  // The sampler must have exercised both sides.
  EXPECT_GT(hiddenChecked, 10000);
  EXPECT_GT(visibleChecked, 10000);
}

// Face planes from a file need not belong to the corners: whichever faces the eye stands behind,
// the set never outgrows kMaxBoxPlanes, and holds the faces it does not stand behind plus one plane
// per edge of exactly one face it stands behind.
TEST(OccluderPlanes, EverySignPatternOfTheFacesFitsTheCapacity) {
  const TestBox box = AxisAlignedBox({{-1, -1, -1}}, {{1, 1, 1}});
  const Vec3 eye{0.1f, 0.2f, 0.3f};
  uint32_t largest = 0;
  for (uint32_t behind = 0; behind < 64; ++behind) {
    SCOPED_TRACE(std::bitset<6>(behind).to_string());
    Vec4 planes[kBoxFaces];
    uint32_t kept = 0;
    for (uint32_t f = 0; f < kBoxFaces; ++f) {
      planes[f] = box.outwardPlanes[f];
      const float toEye = planes[f].x * eye.x + planes[f].y * eye.y + planes[f].z * eye.z;
      // The eye 0.5 behind the face, or 0.5 in front of it.
      planes[f].w = (behind >> f) & 1u ? toEye + 0.5f : toEye - 0.5f;
      if (!((behind >> f) & 1u)) ++kept;
    }
    uint32_t silhouettes = 0;
    for (uint32_t edge = 0; edge < kBoxEdges; ++edge) {
      uint32_t faces = 0;
      for (uint32_t f = 0; f < kBoxFaces; ++f) {
        for (uint32_t i = 0; i < 4; ++i) {
          if (kBoxTopology.faceEdges[f][i] == edge && ((behind >> f) & 1u)) ++faces;
        }
      }
      if (faces == 1) ++silhouettes;
    }
    PlaneRecord out[kMaxBoxPlanes + 1];
    out[kMaxBoxPlanes].plane = {9, 9, 9, 9};
    const uint32_t count = BuildOccluderPlanes(box.corners, planes, eye, out);
    EXPECT_EQ(count, kept == 0 ? 0u : kept + silhouettes);
    EXPECT_EQ(out[kMaxBoxPlanes].plane.w, 9.0f) << "written past the capacity";
    largest = std::max(largest, count);
  }
  EXPECT_LE(largest, kMaxBoxPlanes);
}

// A flat occluder (a wall of no thickness) still hides what lies behind it; a box collapsed to a
// point (or an edge) cannot form its silhouette and hides nothing.
TEST(OccluderPlanes, FlatAndCollapsedBoxes) {
  const TestBox wall = AxisAlignedBox({{-1, -1, 0}}, {{1, 1, 0}});
  PlaneRecord planes[kMaxBoxPlanes];
  const uint32_t count = BuildOccluderPlanes(wall.corners, wall.outwardPlanes, {0.0f, 0.0f, -5.0f}, planes);
  EXPECT_EQ(count, 5u);
  struct Probe {
    Double3 p;
    bool hidden;
  };
  const Probe probes[] = {
      {{{0, 0, 1}}, true},     {{{1.0, 1.0, 0.5}}, true},  {{{0, 0, -1}}, false},
      {{{1.3, 0, 1}}, false},  {{{0, -1.3, 1}}, false},    {{{0.5, 0.5, 100}}, true},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(Covers(planes, count, probe.p), probe.hidden)
        << "(" << probe.p[0] << ", " << probe.p[1] << ", " << probe.p[2] << ")";
  }

  const TestBox point = AxisAlignedBox({{2, 2, 2}}, {{2, 2, 2}});
  EXPECT_EQ(BuildOccluderPlanes(point.corners, point.outwardPlanes, {2.0f, 2.0f, 9.0f}, planes), 0u);
  const TestBox edge = AxisAlignedBox({{0, 0, -1}}, {{0, 0, 1}});
  EXPECT_EQ(BuildOccluderPlanes(edge.corners, edge.outwardPlanes, {5.0f, 0.0f, 0.0f}, planes), 0u)
      << "a box collapsed to an edge hides (almost) nothing";
}

}  // namespace
}  // namespace qv
