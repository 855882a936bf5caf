// Shadow matrices: cascades move across the map in whole texels only and keep their scale while
// the camera moves or turns, hold their sphere between depth 0 and 1 behind the nearest caster;
// spot and box lights map their near and far ends to depth 0 and 1; the shadow pass's
// object-to-clip matrix by transform space.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/math/Quaternion.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shadows/FrustumSlice.h"
#include "engine/render/shadows/ShadowMatrices.h"
#include "tests/render/batch/FakeBatchBackend.h"

namespace qv {
namespace {

constexpr uint32_t kSlotSize = 1024;

// Row-major 4 x 4 applied to (p, 1), then divided by w.
Vec3 Project(const Matrix4& m, const Vec3& p) {
  // The divide by w is what makes this usable for the spot light's perspective matrix as well as
  // for the box and cascade matrices.
  float out[4];
  for (int row = 0; row < 4; ++row)
    out[row] = m.m[row][0] * p.x + m.m[row][1] * p.y + m.m[row][2] * p.z + m.m[row][3];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

float DistanceToWhole(float v) { return std::fabs(v - std::round(v)); }

// The sizes are half extents at a forward distance of 1, so the slice's shape is the same for any
// eye, yaw and pitch; only its place and direction change.
SliceView Camera(const Vec3& eye, float yaw, float pitch) {
  Quaternion q;
  q.FromEuler(pitch, yaw, 0.0f);
  SliceView view;
  view.eye = eye;
  view.right = q.GetAxisX();
  view.up = q.GetAxisY();
  view.forward = q.GetForward();
  view.sizeX = 1.3f;
  view.sizeY = 0.75f;
  return view;
}

// The slice runs from 4 to 40 along the view. The box has its min above its max, which stands for
// no casters, so the depth range comes from the sphere alone.
CascadeMatrix CascadeFor(const SliceView& view, const Vec3& light) {
  const Sphere sphere = SliceBoundingSphere(FrustumSlice(view, 4.0f, 40.0f));
  Aabb none{{1, 1, 1}, {0, 0, 0}};
  return StableCascadeMatrix(sphere, light, none, kSlotSize);
}

TEST(StableCascadeMatrix, SubTexelMovesShiftTheCascadeByWholeTexelsOnly) {
  const Vec3 light{0.36f, -0.8f, 0.48f};
  // Clip x and y span 2 units over the slot, so a clip offset times half the slot size is an
  // offset in texels.
  const float half = kSlotSize * 0.5f;
  const CascadeMatrix first = CascadeFor(Camera({123.4f, 5.0f, -77.7f}, 0.6f, -0.2f), light);
  const float texel = 2.0f / (first.scale.x * kSlotSize);  // world units per texel
  for (int step = 1; step <= 40; ++step) {
    // The steps run from 0.137 to 5.48 texels, so the camera passes several texel borders and
    // mostly stops between them. A cascade that followed it exactly would fail the checks below.
    const float s = static_cast<float>(step) * 0.137f * texel;  // a fraction of a texel, growing
    const CascadeMatrix moved =
        CascadeFor(Camera({123.4f + s, 5.0f - 0.5f * s, -77.7f + 0.3f * s}, 0.6f, -0.2f), light);
    for (int row = 0; row < 2; ++row) {
      // Column 3 is where the world origin lands. If it sits a whole number of texels from the
      // map's centre, so does any point that is a whole number of texels from the origin, and
      // shadow edges do not crawl as the camera moves.
      EXPECT_LT(DistanceToWhole(moved.matrix.m[row][3] * half), 2e-3f)
          << "step " << step << ": the origin on a texel";
      EXPECT_LT(DistanceToWhole((moved.matrix.m[row][3] - first.matrix.m[row][3]) * half), 2e-3f)
          << "step " << step << ": moved by whole texels";
      for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(moved.matrix.m[row][column], first.matrix.m[row][column], 1e-5f * first.scale.x)
            << "step " << step << ": same scale";
      }
    }
  }
}

// The cascade is fitted to the slice's bounding sphere, whose radius does not depend on where the
// camera looks. A fit to the slice's corners would change size with the yaw, and the texels with
// it.
TEST(StableCascadeMatrix, TurningKeepsTheScale) {
  const Vec3 light{0.0f, -1.0f, 0.0f};
  const CascadeMatrix reference = CascadeFor(Camera({0, 2, 0}, 0.0f, 0.0f), light);
  for (float yaw : {0.3f, 1.2f, 2.9f, -1.7f}) {
    const CascadeMatrix turned = CascadeFor(Camera({0, 2, 0}, yaw, 0.25f * yaw), light);
    EXPECT_NEAR(turned.scale.x, reference.scale.x, 1e-5f * reference.scale.x) << yaw;
    EXPECT_NEAR(turned.scale.y, reference.scale.y, 1e-5f * reference.scale.y) << yaw;
  }
}

TEST(StableCascadeMatrix, DepthRunsFromTheNearestCasterToTheFarSideOfTheSphere) {
  const Sphere sphere{{10.0f, 0.0f, -5.0f}, 20.0f};
  struct Case {
    const char* what;
    Vec3 direction;
    Aabb casters;
    // Negative values lie towards the light. With the light straight down and the centre at y = 0,
    // a caster box whose top is at 70 puts depth 0 at -70, while a top at 1 is already inside the
    // radius of 20 and leaves it at -20.
    float nearDepthAt;  // along the light from the centre: where depth is 0
  };
  const Vec3 down{0.0f, -1.0f, 0.0f};
  // Down and both z directions lie along world axes, where light axes built by a cross product
  // with a fixed axis could collapse to zero length.
  const Case cases[] = {
      {"no casters: the sphere's near side", down, {{1, 1, 1}, {0, 0, 0}}, -20.0f},
      {"a caster above the sphere pulls the camera back", down, {{8, 60, -7}, {12, 70, -3}}, -70.0f},
      {"casters inside the sphere keep its near side", down, {{8, -1, -7}, {12, 1, -3}}, -20.0f},
      {"a slanted light", {0.6f, -0.8f, 0.0f}, {{1, 1, 1}, {0, 0, 0}}, -20.0f},
      {"straight along -z", {0, 0, -1}, {{1, 1, 1}, {0, 0, 0}}, -20.0f},
      {"straight along +z", {0, 0, 1}, {{1, 1, 1}, {0, 0, 0}}, -20.0f},
  };
  for (const Case& c : cases) {
    const CascadeMatrix m = StableCascadeMatrix(sphere, c.direction, c.casters, 256);
    const Vec3& l = c.direction;
    const Vec3 nearPoint = sphere.centre + c.nearDepthAt * l;
    const Vec3 farPoint = sphere.centre + sphere.radius * l;
    EXPECT_NEAR(Project(m.matrix, nearPoint).z, 0.0f, 1e-5f) << c.what;
    EXPECT_NEAR(Project(m.matrix, farPoint).z, 1.0f, 1e-5f) << c.what;
    // The sphere's rim across the light lands within one texel of the map's edge.
    Vec3 x;
    Vec3 y;
    Vec3 z;
    LightAxes(l, x, y, z);
    const Vec3 rim = sphere.centre + sphere.radius * x;
    // The radius spans exactly 1 in clip x, half the map, whatever the snapping did, because the
    // difference of two projected points drops the translation.
    EXPECT_NEAR(std::fabs(Project(m.matrix, rim).x - Project(m.matrix, sphere.centre).x), 1.0f, 1e-5f)
        << c.what;
    // Snapping to whole texels may push the centre off the middle of the map, but by no more than
    // one texel, which is 2 / 256 in clip units.
    EXPECT_LE(std::fabs(Project(m.matrix, sphere.centre).x), 2.0f / 256.0f) << c.what;
    EXPECT_NEAR(z.x * l.x + z.y * l.y + z.z * l.z, 1.0f, 1e-5f) << c.what;
  }
}

class LightMatrices : public testing::Test {
 protected:
  // The scene member is built before this body claims the producer side of the command queue, and
  // it is destroyed after the destructor's body has released it. Code in the member's own
  // construction or destruction therefore runs without the fixture's claim.
  LightMatrices() { GetRenderCommandQueue().ClaimProducer(); }
  ~LightMatrices() override { GetRenderCommandQueue().ReleaseProducer(); }

  // A quarter turn about +y (local z to world +x), at (10, 20, 30), scale 2.
  static ScaledTransform Placement() {
    const float h = std::sqrt(0.5f);
    return ScaledTransform({10, 20, 30}, Quaternion{0.0f, h, 0.0f, h}, 2.0f);
  }
  // Rotates, then scales, then moves: local (0, 0, 12) turns to (12, 0, 0), grows to (24, 0, 0)
  // and lands at (34, 20, 30). Distances in the tests are local units, so the light's matrix has
  // to undo the scale too.
  static Vec3 Place(const Vec3& local) {
    const ScaledTransform t = Placement();
    const Vec3 r = t.rotation.RotateVector(local);
    return t.position + t.scale * r;
  }

  CScopedSceneContext scene;
};

TEST_F(LightMatrices, SpotMapsItsNearAndFarToDepthZeroAndOne) {
  struct Case {
    float range, nearValue, expectedNear;
  };
  // The near end is the larger of the light's own near distance and range / 2000. For 12 that
  // floor is 0.006, so 0.25 stands; for 4000 it is 2, which beats 0.5; for 10 with a near distance
  // of 0 it is 0.005, which keeps the projection from starting at zero.
  const Case cases[] = {{12.0f, 0.25f, 0.25f}, {4000.0f, 0.5f, 2.0f}, {10.0f, 0.0f, 0.005f}};
  for (const Case& c : cases) {
    SceneSpotProjectorDescription d;
    d.transform = Placement();
    d.range = c.range;
    d.nearDistance = c.nearValue;
    d.coneAngles[0] = 0.5f;
    d.coneAngles[1] = 0.75f;
    CSceneSpotProjector spot(d);
    Matrix4 m;
    ASSERT_TRUE(SpotShadowMatrix(spot, m)) << c.range;
    EXPECT_NEAR(Project(m, Place({0, 0, c.expectedNear})).z, 0.0f, 1e-4f) << c.range;
    EXPECT_NEAR(Project(m, Place({0, 0, c.range})).z, 1.0f, 1e-4f) << c.range;
    // Any depth between the two ends would do: the cone's edge grows with z and the divide by w
    // cancels it. The two angles are measured from the axis, the first for x and the second for y.
    const float z = 0.5f * c.range;
    const Vec3 edge = Project(m, Place({std::tan(0.5f) * z, -std::tan(0.75f) * z, z}));
    EXPECT_NEAR(edge.x, 1.0f, 1e-4f);
    EXPECT_NEAR(edge.y, -1.0f, 1e-4f);
  }
  SceneSpotProjectorDescription flat;
  flat.range = 0.0f;
  flat.coneAngles[0] = flat.coneAngles[1] = 0.5f;
  CSceneSpotProjector noRange(flat);
  Matrix4 m;
  EXPECT_FALSE(SpotShadowMatrix(noRange, m)) << "a range at the near distance gives no projection";
}

TEST_F(LightMatrices, BoxLightMapsItsLengthToDepthZeroAndOne) {
  SceneDirectionalLightDescription d;
  d.transform = Placement();
  // Width and height are half extents while the last value is the full length, so the corner (3,
  // -2, 5) lies on two side planes and halfway along.
  d.boxSize = {3.0f, 2.0f, 10.0f};
  CSceneDirectionalLight box(d);
  Matrix4 m;
  ASSERT_TRUE(DirectionalShadowMatrix(box, m));
  EXPECT_NEAR(Project(m, Place({0, 0, 0})).z, 0.0f, 1e-5f);
  EXPECT_NEAR(Project(m, Place({0, 0, 10})).z, 1.0f, 1e-5f);
  const Vec3 corner = Project(m, Place({3, -2, 5}));
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, -1.0f, 1e-5f);
  EXPECT_NEAR(corner.z, 0.5f, 1e-5f);
  d.boxSize = {3.0f, 0.0f, 10.0f};
  CSceneDirectionalLight flat(d);
  EXPECT_FALSE(DirectionalShadowMatrix(flat, m));
}

TEST(ShadowDrawCallback, ObjectToClipBySpace) {
  Matrix4 shadow;
  shadow.m[0][0] = 2.0f;
  shadow.m[1][3] = 5.0f;
  Matrix3x4 object;
  object.m[0][3] = 1.0f;
  object.m[2][3] = -3.0f;
  // The point (1, 1, 1) through each space's matrix.
  struct Case {
    uint32_t space;
    bool set;
    Vec3 expected;
  };
  // Space 0 applies the object matrix and then the shadow matrix: (1, 1, 1) moves to (2, 1, -2),
  // then x doubles and y gains 5, giving (4, 6, -2). Space 1 skips the object matrix, so (2, 6,
  // 1). Spaces 2 and 3 leave the point alone, and space 4 sets no constant at all.
  const Case cases[] = {{0, true, {4, 6, -2}},
                        {1, true, {2, 6, 1}},
                        {2, true, {1, 1, 1}},
                        {3, true, {1, 1, 1}},
                        {4, false, {}}};
  for (const Case& c : cases) {
    test::FakeBatchBackend backend;
    ShadowDrawContext context{shadow, &backend};
    ShadowDrawCallback(c.space, nullptr, object, nullptr, &context);
    ASSERT_EQ(backend.sets.size(), c.set ? 1u : 0u) << "space " << c.space;
    if (!c.set) continue;
    EXPECT_EQ(backend.sets[0].constant, BatchConstant::kObjectToClip);
    Matrix4 m;
    // The copy is as long as the recorded list, so the constant must hold no more than the
    // matrix's 16 floats, in row order.
    std::copy(backend.sets[0].values.begin(), backend.sets[0].values.end(), &m.m[0][0]);
    const Vec3 p = Project(m, {1, 1, 1});
    EXPECT_NEAR(p.x, c.expected.x, 1e-6f) << "space " << c.space;
    EXPECT_NEAR(p.y, c.expected.y, 1e-6f) << "space " << c.space;
    EXPECT_NEAR(p.z, c.expected.z, 1e-6f) << "space " << c.space;
  }
}

}  // namespace
}  // namespace qv
