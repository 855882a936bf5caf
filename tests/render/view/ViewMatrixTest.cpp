// The view record's matrices against plain formulas: perspective (infinite far plane, depth
// 1 - n/z), orthographic, the screen view's pixel-to-clip, the offset shear, and world-to-pixel
// with its way back through pixel-to-clip. Then the clamps of near, far and the field of view,
// and the views that are refused because their matrices would not be finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/view/RenderStateMachine.h"
#include "tests/render/view/ViewOracle.h"

namespace qv {
namespace {

using test::Ndc;

// Builds CViewState records directly, with no device or state machine, and checks their matrices
// against the double-precision formulas of ViewOracle.h. Points are mostly chosen in view space,
// carried into the world with test::Rotate and the camera's position, then sent back through the
// record's matrices by Project and compared by ExpectNdc. Later tests cover the clamped inputs,
// the builds that must fail without touching the record, and the affine matrix products. The tests
// share no state, as each builds its own view.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Allows for the rounding of the float matrices when they are compared with results computed in
// double.
constexpr double kTolerance = 2e-5;

// clip = M x (p, 1), divided by w.
Ndc Project(const Matrix4& m, const Vec3& p) {
  // The fourth component 1 lets the matrix's translation column act on the point.
  const Vec4 clip = Matrix4::TransformVector4(m, Vec4{p.x, p.y, p.z, 1.0f});
  // For a perspective view w is the view-space z, so a point in the camera's own plane (z = 0)
  // would divide by zero; the tests keep their perspective points away from it.
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

// A camera turned 90 degrees about y (its forward, +z, looks along world +x) and moved.
RigidTransform TurnedCamera() {
  // The quaternion is (0, sin 45, 0, cos 45) in degrees. A quarter turn exposes a transposed
  // rotation, which would send forward to world -x instead of +x, and the non-zero position
  // exposes a lost translation.
  const float half = static_cast<float>(std::sqrt(0.5));
  return RigidTransform(Vec3{10.0f, 2.0f, -3.0f}, Quaternion{0.0f, half, 0.0f, half});
}

// EXPECT rather than ASSERT, so one wrong component does not hide the other two.
void ExpectNdc(const Ndc& actual, const Ndc& expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
  EXPECT_NEAR(actual.depth, expected.depth, kTolerance);
}

TEST(ViewMatrixTest, APerspectiveViewProjectsKnownPointsWithDepthOneMinusNearOverZ) {
  // Half-angle tangents 0.5 and 0.25.
  const float fovX = 2.0f * std::atan(0.5f);
  // The builder takes full angles and stores the tangent of half of them, so 2 atan(0.25) must
  // come back as size.y = 0.25.
  const float fovY = 2.0f * std::atan(0.25f);
  const float nearZ = 0.5f;
  const RigidTransform camera = TurnedCamera();
  CViewState view;
  ASSERT_TRUE(view.BuildFromFieldOfView(camera, fovX, fovY, ViewPair{}, PixelRect{0, 0, 640, 480},
                                        ViewMode::kPerspective, nearZ, 1000.0f));
  EXPECT_NEAR(view.size.x, 0.5f, 1e-6f);
  EXPECT_NEAR(view.size.y, 0.25f, 1e-6f);
  // View-space points, placed in the world through the camera.
  const Vec3 viewPoints[] = {
      {0.0f, 0.0f, nearZ},     // on the near plane, centre: depth 0
      {1.0f, 0.5f, 2.0f},      // the top-right corner of the view at z = 2
      {-0.5f, -0.125f, 2.0f},  // half-way to the bottom-left
      {3.0f, -1.0f, 100.0f},   // far away: depth close to 1
      {0.0f, 0.0f, 1.0e6f},
  };
  for (const Vec3& v : viewPoints) {
    // This is the camera's forward transform, which worldToClip has to undo before it projects.
    // The oracle can then work on the view-space point v alone.
    const Vec3 world = test::Rotate(camera.rotation, v) + camera.position;
    SCOPED_TRACE(testing::Message() << "view point " << v.x << ", " << v.y << ", " << v.z);
    ExpectNdc(Project(view.worldToClip, world), test::Perspective(v, 0.5, 0.25, 0.0, 0.0, nearZ));
  }
  // The corner is checked again with literal numbers, so that an error in the oracle itself would
  // show. At z = 2 the half extents are 2 x 0.5 = 1 and 2 x 0.25 = 0.5, which puts (1, 0.5) at
  // clip (1, 1).
  const Ndc corner =
      Project(view.worldToClip, test::Rotate(camera.rotation, Vec3{1.0f, 0.5f, 2.0f}) + camera.position);
  EXPECT_NEAR(corner.x, 1.0, kTolerance);
  EXPECT_NEAR(corner.y, 1.0, kTolerance);
  // 1 - near / z = 1 - 0.5 / 2 = 0.75.
  EXPECT_NEAR(corner.depth, 0.75, kTolerance);
  // The far value does not enter an infinite projection.
  EXPECT_EQ(view.projection.m[3][2], 1.0f);
  // With 1 in column 2 and 0 here, the bottom row makes w equal to the view-space z.
  EXPECT_EQ(view.projection.m[3][3], 0.0f);
  // This entry shifts clip z to z - near, and the division by w = z turns that into 1 - near / z.
  EXPECT_EQ(view.projection.m[2][3], -nearZ);
}

// Runs a table of views against a table of points. For the first point (2, -1, 6) and the sheared
// orthographic case, x is (2 - 0.5 x 6) / 4 = -0.25, y is (-1 + 0.25 x 6) / 2 = 0.25 and depth is
// (6 - 1) / (11 - 1) = 0.5.
TEST(ViewMatrixTest, ProjectionsAndTheOffsetShearMatchTheirFormulas) {
  struct Case {
    const char* name;
    ViewMode mode;
    ViewPair size;
    ViewPair offset;
    // The far value reaches the oracle for orthographic cases alone. That is why the last
    // perspective case may have near equal to far, which an orthographic view refuses.
    float nearZ, farZ;
  };
  const Case cases[] = {
      {"orthographic", ViewMode::kOrthographic, {4.0f, 2.0f}, {0.0f, 0.0f}, 1.0f, 11.0f},
      {"orthographic, sheared", ViewMode::kOrthographic, {4.0f, 2.0f}, {0.5f, -0.25f}, 1.0f, 11.0f},
      {"perspective, sheared", ViewMode::kPerspective, {1.0f, 0.75f}, {0.25f, -0.5f}, 0.1f, 50.0f},
      {"perspective, wide", ViewMode::kPerspective, {3.0f, 2.0f}, {0.0f, 0.0f}, 2.0f, 2.0f},
  };
  // No point has z = 0, because the perspective oracle divides by it. A point nearer than the near
  // plane is fine, since nothing is clipped here: z = 1 with near 2 simply gives depth -1.
  const Vec3 viewPoints[] = {
      {2.0f, -1.0f, 6.0f}, {-3.0f, 1.5f, 1.0f}, {0.25f, 0.5f, 10.0f}, {0.0f, 0.0f, 4.0f}};
  const RigidTransform camera = TurnedCamera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CViewState view;
    ASSERT_TRUE(view.Build(camera, c.size, c.offset, PixelRect{0, 0, 200, 100}, c.mode, c.nearZ, c.farZ));
    for (const Vec3& v : viewPoints) {
      const Vec3 world = test::Rotate(camera.rotation, v) + camera.position;
      // The offset is subtracted as x / z - ox in perspective and as x - ox z in orthographic, so
      // both modes shear in proportion to depth.
      const Ndc expected =
          c.mode == ViewMode::kPerspective
              ? test::Perspective(v, c.size.x, c.size.y, c.offset.x, c.offset.y, c.nearZ)
              : test::Orthographic(v, c.size.x, c.size.y, c.offset.x, c.offset.y, c.nearZ, c.farZ);
      ExpectNdc(Project(view.worldToClip, world), expected);
    }
  }
}

TEST(ViewMatrixTest, AScreenViewTakesPixelsFromItsRectangleCorner) {
  // The rectangle does not start at the origin, so a mix-up between the view's own pixels and the
  // target's pixels shows as an error of (100, 50).
  const PixelRect rect{100, 50, 300, 150};  // 200 x 100 at (100, 50)
  CViewState view;
  ASSERT_TRUE(
      view.Build(RigidTransform(), ViewPair{100.0f, 50.0f}, ViewPair{}, rect, ViewMode::kScreen, 0.0f, 1.0f));
  struct Row {
    float px, py;   // the view's own pixels
    double cx, cy;  // clip
    double tx, ty;  // pixels of the target
  };
  // In the last row, pixel (50, 75) of a 200 x 100 view gives x = 50 / 100 - 1 = -0.5 and y = 1 -
  // 75 / 50 = -0.5. On the target it is (100 + 50, 50 + 75) = (150, 125).
  const Row rows[] = {
      {0.0f, 0.0f, -1.0, 1.0, 100.0, 50.0},  // the top-left corner
      {200.0f, 100.0f, 1.0, -1.0, 300.0, 150.0},
      {100.0f, 50.0f, 0.0, 0.0, 200.0, 100.0},
      {50.0f, 75.0f, -0.5, -0.5, 150.0, 125.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "pixel " << row.px << ", " << row.py);
    // This matrix is affine, so its result is already in clip space and needs no division by w.
    const Vec3 clip = view.pixelToClip.TransformPoint(Vec3{row.px, row.py, 0.0f});
    EXPECT_NEAR(clip.x, row.cx, kTolerance);
    EXPECT_NEAR(clip.y, row.cy, kTolerance);
    // In a screen view the world coordinates are the view's own pixels, so the full projection
    // must agree with pixelToClip.
    const Ndc projected = Project(view.worldToClip, Vec3{row.px, row.py, 0.0f});
    EXPECT_NEAR(projected.x, row.cx, kTolerance);
    EXPECT_NEAR(projected.y, row.cy, kTolerance);
    const Ndc pixel = Project(view.worldToPixel, Vec3{row.px, row.py, 0.0f});
    // Floats near 300 are about 3e-5 apart, coarser than kTolerance already, so pixels get a
    // tolerance of their own.
    EXPECT_NEAR(pixel.x, row.tx, 1e-3);
    EXPECT_NEAR(pixel.y, row.ty, 1e-3);
  }
}

TEST(ViewMatrixTest, WorldToPixelLandsWhereTheFormulasSayAndComesBackThroughPixelToClip) {
  const PixelRect rect{10, 20, 330, 260};
  const RigidTransform camera = TurnedCamera();
  const ViewPair size{0.8f, 0.6f};
  const ViewPair offset{0.1f, -0.05f};
  CViewState view;
  ASSERT_TRUE(view.Build(camera, size, offset, rect, ViewMode::kPerspective, 0.25f, 100.0f));
  // The first point is 10 units straight ahead, (0, 0, 10) in view space. Clip x is (0 - 0.1) /
  // 0.8 = -0.125 and clip y is 0.05 / 0.6 = 0.0833, so the pixel is (10 + 0.875 x 160, 20 + 0.9167
  // x 120) = (150, 130).
  const Vec3 worldPoints[] = {
      {20.0f, 2.0f, -3.0f}, {15.0f, 4.0f, -1.0f}, {11.0f, 1.5f, -3.2f}, {40.0f, -6.0f, 5.0f}};
  for (const Vec3& p : worldPoints) {
    SCOPED_TRACE(testing::Message() << "world point " << p.x << ", " << p.y << ", " << p.z);
    const Ndc expected = test::Perspective(test::ToView(camera.position, camera.rotation, p), size.x, size.y,
                                           offset.x, offset.y, 0.25);
    double px = 0, py = 0;
    test::ToPixel(expected, rect.left, rect.top, rect.right, rect.bottom, &px, &py);
    const Ndc pixel = Project(view.worldToPixel, p);
    EXPECT_NEAR(pixel.x, px, 1e-3);
    EXPECT_NEAR(pixel.y, py, 1e-3);
    // The change to pixels touches x and y; depth has to pass through as projected.
    EXPECT_NEAR(pixel.depth, expected.depth, kTolerance);
    // Back: the pixel, counted from the rectangle's corner, through pixel-to-clip.
    const Vec3 clip = view.pixelToClip.TransformPoint(
        Vec3{static_cast<float>(pixel.x - rect.left), static_cast<float>(pixel.y - rect.top), 0.0f});
    // For the first world point, pixel 150 less the left edge 10 is 140, and 140 / 160 - 1 gives
    // -0.125 again.
    EXPECT_NEAR(clip.x, expected.x, 1e-4);
    EXPECT_NEAR(clip.y, expected.y, 1e-4);
  }
}

TEST(ViewMatrixTest, TheCameraIsStoredNormalisedWithItsInverse) {
  // A rotation given at twice its length.
  const RigidTransform camera(Vec3{1.0f, -2.0f, 3.0f},
                              Quaternion{0.0f, 0.0f, 2.0f * std::sin(0.3f), 2.0f * std::cos(0.3f)});
  CViewState view;
  ASSERT_TRUE(view.Build(camera, ViewPair{1.0f, 1.0f}, ViewPair{}, PixelRect{0, 0, 8, 8},
                         ViewMode::kPerspective, 0.1f, 1.0f));
  // The input's z and w carry a factor of 2 that the stored rotation must have lost.
  EXPECT_NEAR(view.camera.rotation.z, std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(view.camera.rotation.w, std::cos(0.3f), 1e-6f);
  const Vec3 p{4.0f, 5.0f, -6.0f};
  // The round trip shows that the two matrices are inverses of each other, but a pair wrong in the
  // same way would pass it too. The comparison with the oracle below closes that gap.
  const Vec3 there = view.viewToWorld.TransformPoint(view.worldToView.TransformPoint(p));
  EXPECT_NEAR(there.x, p.x, 1e-5f);
  EXPECT_NEAR(there.y, p.y, 1e-5f);
  EXPECT_NEAR(there.z, p.z, 1e-5f);
  const Vec3 inView = view.worldToView.TransformPoint(p);
  // The oracle's rotation formula holds for unit quaternions, so it takes the stored rotation and
  // not the doubled one that was passed in.
  const Vec3 expected = test::ToView(camera.position, view.camera.rotation, p);
  EXPECT_NEAR(inView.x, expected.x, 1e-5f);
  EXPECT_NEAR(inView.y, expected.y, 1e-5f);
  EXPECT_NEAR(inView.z, expected.z, 1e-5f);
}

TEST(ViewMatrixTest, NearFarAndTheFieldOfViewAreClamped) {
  struct Case {
    const char* name;
    float fov, nearZ, farZ;
    float size, storedNear, storedFar;
  };
  // Just below pi the half-angle tangent is large but finite, about 114.6. Without the clamp, an
  // angle of 3.2 would give tan(1.6), which is about -34, and 6.2831853 would give nearly 0;
  // neither is a usable size.
  const float widest = std::tan(3.1241393f * 0.5f);
  // Near is clamped first and far is then held against the clamped near. With -4 and -5, near
  // becomes 0 and far follows it to 0, where a comparison with the raw near would have left -4.
  const Case cases[] = {
      {"as given", 1.0f, 0.5f, 9.0f, std::tan(0.5f), 0.5f, 9.0f},
      {"a negative near becomes 0", 1.0f, -2.0f, 9.0f, std::tan(0.5f), 0.0f, 9.0f},
      {"a far below near becomes near", 1.0f, 4.0f, 3.0f, std::tan(0.5f), 4.0f, 4.0f},
      {"a far below a negative near becomes 0", 1.0f, -4.0f, -5.0f, std::tan(0.5f), 0.0f, 0.0f},
      {"a NaN far becomes near", 1.0f, 4.0f, kNaN, std::tan(0.5f), 4.0f, 4.0f},
      {"the widest angle", 3.1241393f, 1.0f, 2.0f, widest, 1.0f, 2.0f},
      {"an angle above the widest", 3.2f, 1.0f, 2.0f, widest, 1.0f, 2.0f},
      {"a half turn", 6.2831853f, 1.0f, 2.0f, widest, 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CViewState view;
    ASSERT_TRUE(view.BuildFromFieldOfView(RigidTransform(), c.fov, c.fov, ViewPair{}, PixelRect{0, 0, 4, 4},
                                          ViewMode::kPerspective, c.nearZ, c.farZ));
    EXPECT_FLOAT_EQ(view.size.x, c.size);
    EXPECT_FLOAT_EQ(view.size.y, c.size);
    // Exact comparison works here because a clamp returns one of its inputs or 0 and calculates
    // nothing.
    EXPECT_EQ(view.nearZ, c.storedNear);
    EXPECT_EQ(view.farZ, c.storedFar);
    EXPECT_TRUE(std::isfinite(view.worldToClip.m[0][0]));
  }
}

// A failed Build must leave the record as it was, so a caller keeps its last good view. Each row
// holds a set of inputs with something in it that rules the view out.
TEST(ViewMatrixTest, ViewsWhoseMatricesWouldNotBeFiniteAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    RigidTransform camera;
    ViewPair size;
    ViewPair offset;
    PixelRect rect;
    ViewMode mode;
    float nearZ, farZ;
  };
  const RigidTransform identity;
  const PixelRect rect{0, 0, 16, 16};
  // A width of INT32_MAX + 2 = 2147483649 does not fit a signed 32-bit integer. Doubling 2e38
  // passes the largest float, about 3.4e38, and so does the inverse of 1e-39. A NaN near is
  // refused, although a NaN far is clamped to near in the test above. An infinite far is refused
  // for perspective too, even though the projection does not use it.
  const Case cases[] = {
      {"right equal to left", identity, {1, 1}, {}, {5, 0, 5, 16}, ViewMode::kPerspective, 0.1f, 1},
      {"bottom equal to top", identity, {1, 1}, {}, {0, 7, 16, 7}, ViewMode::kPerspective, 0.1f, 1},
      {"inverted rectangle", identity, {1, 1}, {}, {16, 0, 0, 16}, ViewMode::kScreen, 0, 1},
      {"width past 32 bits", identity, {1, 1}, {}, {-2, 0, INT32_MAX, 16}, ViewMode::kScreen, 0, 1},
      {"height past 32 bits", identity, {1, 1}, {}, {0, INT32_MIN, 16, 1}, ViewMode::kPerspective, 0.1f, 1},
      {"both corners at the ends", identity, {1, 1}, {}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       ViewMode::kOrthographic, 0, 1},
      {"zero width size", identity, {0, 1}, {}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"zero height size", identity, {1, 0}, {}, rect, ViewMode::kOrthographic, 0, 1},
      {"negative size", identity, {-1, 1}, {}, rect, ViewMode::kOrthographic, 0, 1},
      {"infinite size", identity, {kInf, 1}, {}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"NaN size", identity, {1, kNaN}, {}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"NaN offset", identity, {1, 1}, {kNaN, 0}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"infinite offset", identity, {1, 1}, {0, -kInf}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"NaN near", identity, {1, 1}, {}, rect, ViewMode::kPerspective, kNaN, 1},
      {"infinite near", identity, {1, 1}, {}, rect, ViewMode::kPerspective, kInf, kInf},
      {"orthographic near equal to far", identity, {1, 1}, {}, rect, ViewMode::kOrthographic, 2, 2},
      {"orthographic far below near", identity, {1, 1}, {}, rect, ViewMode::kOrthographic, 2, 1},
      {"orthographic infinite far", identity, {1, 1}, {}, rect, ViewMode::kOrthographic, 0, kInf},
      {"perspective infinite far", identity, {1, 1}, {}, rect, ViewMode::kPerspective, 0.1f, kInf},
      // Finite numbers whose matrices or published view plane overflow.
      {"orthographic size whose double overflows", identity, {1, 2e38f}, {}, rect, ViewMode::kOrthographic,
       0, 1},
      {"offset and size that overflow together", identity, {3e38f, 1}, {-3e38f, 0}, rect,
       ViewMode::kPerspective, 0.1f, 1},
      {"a size too small to invert", identity, {1e-39f, 1}, {}, rect, ViewMode::kPerspective, 0.1f, 1},
      {"a position that overflows through the projection",
       RigidTransform(Vec3{0, 0, 3e38f}, Quaternion{}),
       {1e-3f, 1},
       {},
       rect,
       ViewMode::kPerspective,
       0.1f,
       1},
      {"zero rotation",
       RigidTransform(Vec3{}, Quaternion{0, 0, 0, 0}),
       {1, 1},
       {},
       rect,
       ViewMode::kPerspective,
       0.1f,
       1},
      {"NaN rotation",
       RigidTransform(Vec3{}, Quaternion{kNaN, 0, 0, 1}),
       {1, 1},
       {},
       rect,
       ViewMode::kPerspective,
       0.1f,
       1},
      {"infinite position",
       RigidTransform(Vec3{kInf, 0, 0}, Quaternion{}),
       {1, 1},
       {},
       rect,
       ViewMode::kPerspective,
       0.1f,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CViewState view;
    // A good view goes in first, with values that none of the rows use for size and rectangle, so
    // that a partial write by the refused call can be seen.
    ASSERT_TRUE(
        view.Build(identity, ViewPair{2, 3}, ViewPair{}, PixelRect{1, 2, 3, 4}, ViewMode::kScreen, 0, 1));
    EXPECT_FALSE(view.Build(c.camera, c.size, c.offset, c.rect, c.mode, c.nearZ, c.farZ));
    // Mode, size and rectangle stand in for the whole record.
    EXPECT_EQ(view.mode, ViewMode::kScreen);
    EXPECT_EQ(view.size.x, 2.0f);
    EXPECT_EQ(view.rect.right, 3);
  }
  // The widest rectangle that fits builds, its half width taken from the 64-bit width.
  {
    CViewState view;
    // The width is (INT32_MAX - 1) - (-1) = INT32_MAX, the largest that is accepted.
    ASSERT_TRUE(view.Build(identity, ViewPair{1, 1}, ViewPair{}, PixelRect{-1, 0, INT32_MAX - 1, 2},
                           ViewMode::kScreen, 0, 1));
    EXPECT_FLOAT_EQ(view.pixelToClip.m[0][0], 2.0f / 2147483647.0f);
  }
  // A field of view of 0 (or a negative one, clamped to 0) has no extent either.
  for (const float fov : {0.0f, -0.5f, kNaN}) {
    CViewState view;
    // The bad angle is tried on one axis at a time beside a good angle of 1, so either axis must
    // be enough to refuse the view.
    EXPECT_FALSE(
        view.BuildFromFieldOfView(identity, fov, 1.0f, ViewPair{}, rect, ViewMode::kPerspective, 0.1f, 1));
    EXPECT_FALSE(
        view.BuildFromFieldOfView(identity, 1.0f, fov, ViewPair{}, rect, ViewMode::kPerspective, 0.1f, 1));
  }
}

// The affine shortcuts skip the row (0, 0, 0, 1), and this test compares them with the full sums
// over four terms.
TEST(ViewMatrixTest, AffineProductsEqualTheFullProductsOfTheExtendedMatrices) {
  Matrix4 a;
  Matrix3x4 b;
  for (int r = 0; r < 4; ++r) {
    // The entries run from -2.5 to 5 in steps of 0.5. The bottom row (3.5, 4, 4.5, 5) is not an
    // affine one, so a shortcut that wrongly assumed it for this matrix would fail.
    for (int c = 0; c < 4; ++c) a.m[r][c] = static_cast<float>(r * 4 + c + 1) * 0.5f - 3.0f;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) b.m[r][c] = static_cast<float>((r + 2) * (c - 1)) + 0.25f;
  }
  // The 3 x 4 matrix with its row (0, 0, 0, 1), as a plain array.
  float e[4][4] = {};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) e[r][c] = b.m[r][c];
  }
  e[3][3] = 1.0f;
  // The two products differ in order: a x b here and b x a on the next line. The first entry of a
  // x b is 2.5 x 1.75 + 2 x 2.75 + 1.5 x 3.75 = 15.5.
  const Matrix4 right = MultiplyAffine(a, b);
  const Matrix4 left = MultiplyByAffineLeft(b, a);
  const Matrix4 widened = WidenToMatrix4(b);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double ab = 0, ba = 0;
      for (int k = 0; k < 4; ++k) {
        ab += static_cast<double>(a.m[r][k]) * e[k][c];
        ba += static_cast<double>(e[r][k]) * a.m[k][c];
      }
      EXPECT_FLOAT_EQ(right.m[r][c], static_cast<float>(ab)) << r << "," << c;
      EXPECT_FLOAT_EQ(left.m[r][c], static_cast<float>(ba)) << r << "," << c;
      EXPECT_EQ(widened.m[r][c], e[r][c]);
    }
  }
  // The squares 1 + 4 + 4 + 16 add up to 25, so the length is exactly 5 and each component is
  // divided by 5.
  const Quaternion q{1.0f, 2.0f, 2.0f, 4.0f};
  EXPECT_EQ(QuaternionLengthSquared(q), 25.0f);
  const Quaternion n = NormalizeQuaternion(q);
  EXPECT_FLOAT_EQ(n.x, 0.2f);
  EXPECT_FLOAT_EQ(n.y, 0.4f);
  EXPECT_FLOAT_EQ(n.z, 0.4f);
  EXPECT_FLOAT_EQ(n.w, 0.8f);
}

}  // namespace
}  // namespace qv
