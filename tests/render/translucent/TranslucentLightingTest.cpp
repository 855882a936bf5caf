// The light a translucent object is drawn with: the context's cube, the cube written only on a
// change between white and the context's colours, the per-object constants of lit and unlit
// objects, and the fade band.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/translucent/TranslucentLighting.h"
#include "tests/render/scene/SceneTestSupport.h"
#include "tests/render/translucent/RecordingTranslucentConstants.h"

namespace qv::test {
namespace {

using V4 = std::array<float, 4>;

TranslucentLightContext Context(const Vec3& light = {0.5f, 1.0f, 2.0f}) {
  const Vec3 scales[2] = {{1, 2, 3}, {4, 5, 6}};
  return BuildTranslucentLightContext(light, scales, {0, 0, 0});
}

TEST(TranslucentLightCube, FacesAreTheLightTimesEachFaceScale) {
  const TranslucentLightContext c = Context();
  // +x, -x, +y, -y, +z, -z: the first scale vector holds the positive faces, the second the negative.
  const float scales[6] = {1, 4, 2, 5, 3, 6};
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(Values(c.cube[face]), (V4{0.5f * scales[face], 1.0f * scales[face], 2.0f * scales[face], 1.0f}))
        << face;
  }
  EXPECT_FALSE(c.white) << "nothing is known of the constant before the first reset";
}

TEST(TranslucentLightCube, WrittenOnlyOnAChangeBetweenWhiteAndTheContext) {
  TranslucentLightContext c = Context();
  RecordingTranslucentConstants constants;
  struct Step {
    bool toWhite;
    size_t writesAfter;
  };
  // First reset writes; a second is skipped; the colours are written once; white again writes.
  for (const Step& step :
       {Step{true, 1}, Step{true, 1}, Step{false, 2}, Step{false, 2}, Step{true, 3}, Step{true, 3}}) {
    if (step.toWhite) {
      ResetLightCubeToWhite(c, constants);
    } else {
      SetLightCubeFromContext(c, constants);
    }
    EXPECT_EQ(constants.cubes.size(), step.writesAfter);
    EXPECT_EQ(c.white, step.toWhite);
  }
  EXPECT_TRUE(constants.LastCubeIsWhite());
  EXPECT_EQ(Values(constants.cubes[1].faces[1]), (V4{2.0f, 4.0f, 8.0f, 1.0f})) << "-x: the light times 4";
}

TranslucentObjectTraits Traits(uint32_t colour, uint16_t flags) {
  TranslucentObjectTraits t;
  t.colour = colour;
  t.flags = flags;
  return t;
}

TEST(TranslucentObjectConstants, LitAndUnlitObjects) {
  // Colour word 0x80FF3300: alpha 0x80, red 0xFF, green 0x33, blue 0.
  const float a = 128.0f / 255.0f;
  const float g = 51.0f / 255.0f;
  struct Case {
    const char* what;
    uint16_t flags;
    V4 lightColour;
    bool cubeWhite;
  };
  const Case cases[] = {
      {"lit: colour times the light, the context's cube", kSceneObjectLit, {0.5f, g, 0.0f, a}, false},
      {"unlit: its own colour, a white cube", 0, {1.0f, g, 0.0f, a}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TranslucentLightContext context = Context();
    RecordingTranslucentConstants constants;
    ResetLightCubeToWhite(context, constants);  // as each list starts
    const TranslucentObjectTraits object = Traits(0x80FF3300u, c.flags);
    ApplyTranslucentObject(&object, context, constants);
    ASSERT_EQ(constants.lightColours.size(), 1u);
    EXPECT_EQ(Values(constants.lightColours[0]), c.lightColour);
    EXPECT_EQ(constants.cubes.size(), c.cubeWhite ? 1u : 2u) << "a white cube is not written again";
    EXPECT_EQ(constants.LastCubeIsWhite(), c.cubeWhite);
    EXPECT_TRUE(constants.objectColours.empty()) << "no fade: the queue's object colour stands";
  }
  // No object: the plain light colour and a white cube.
  TranslucentLightContext context = Context();
  RecordingTranslucentConstants constants;
  ApplyTranslucentObject(nullptr, context, constants);
  EXPECT_EQ(Values(constants.lightColours.back()), (V4{0.5f, 1.0f, 2.0f, 1.0f}));
  EXPECT_TRUE(constants.LastCubeIsWhite());
}

// A sphere-bounded object with the fade band 10 to 20 (as SetFadeRange stores it), `distance`
// from the eye along x.
TranslucentObjectTraits FadingSphere(float distance, float bounds[8]) {
  TranslucentObjectTraits t = Traits(0xFFFFFFFFu, kSceneObjectFadeBand | kSceneObjectSphereBounds);
  bounds[0] = distance;
  bounds[1] = bounds[2] = 0.0f;
  bounds[3] = 1.0f;
  t.bounds = bounds;
  t.fadeStartSquared = 100.0f;
  t.fadeStart = 10.0f;
  t.fadeInverse = 0.1f;
  return t;
}

TEST(TranslucentObjectConstants, FadeBandFromFullAlphaToNone) {
  struct Case {
    float distance;
    float alpha;  // of both colours; negative: no fade written
  };
  for (const Case& c :
       {Case{5.0f, -1.0f}, Case{10.0f, -1.0f}, Case{15.0f, 0.5f}, Case{20.0f, 0.0f}, Case{40.0f, 0.0f}}) {
    SCOPED_TRACE(c.distance);
    float bounds[8];
    const TranslucentObjectTraits object = FadingSphere(c.distance, bounds);
    TranslucentLightContext context = Context();
    RecordingTranslucentConstants constants;
    ApplyTranslucentObject(&object, context, constants);
    EXPECT_EQ(context.fade, c.alpha >= 0.0f);
    if (c.alpha < 0.0f) {
      EXPECT_TRUE(constants.objectColours.empty());
      EXPECT_EQ(constants.lightColours.back().w, 1.0f);
      continue;
    }
    ASSERT_EQ(constants.objectColours.size(), 1u);
    EXPECT_NEAR(constants.objectColours[0].w, c.alpha, 1e-6f);
    EXPECT_NEAR(constants.lightColours.back().w, c.alpha, 1e-6f);
    EXPECT_EQ(constants.objectColours[0].x, 1.0f) << "the colour keeps its value";
  }
}

TEST(TranslucentObjectConstants, AFadeIsUndoneForTheNextObject) {
  float bounds[8];
  const TranslucentObjectTraits faded = FadingSphere(15.0f, bounds);
  const TranslucentObjectTraits plain = Traits(0xFF336699u, 0);
  TranslucentLightContext context = Context();
  RecordingTranslucentConstants constants;
  ApplyTranslucentObject(&faded, context, constants);
  ApplyTranslucentObject(&plain, context, constants);
  // The queue skips k_vObjectColor while the colour word stays the same, so the callback must
  // write the next object's own colour over the fade.
  ASSERT_EQ(constants.objectColours.size(), 2u);
  EXPECT_EQ(Values(constants.objectColours[1]), (V4{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}));
  EXPECT_FALSE(context.fade);
}

TEST(TranslucentObjectConstants, ABoxFadesFromItsNearestPoint) {
  // Box from x 12 to 30 around the axis: its nearest point is 12 away, wherever its centre is.
  const float bounds[8] = {12, -1, -1, 0, 30, 1, 1, 0};
  TranslucentObjectTraits t = Traits(0xFFFFFFFFu, kSceneObjectFadeBand | kSceneObjectBoxBounds);
  t.bounds = bounds;
  t.fadeStartSquared = 100.0f;
  t.fadeStart = 10.0f;
  t.fadeInverse = 0.1f;
  EXPECT_NEAR(TranslucentFadeFactor(t, {0, 0, 0}), 0.8f, 1e-6f);
  EXPECT_EQ(TranslucentFadeFactor(t, {20, 0, 0}), 1.0f) << "an eye inside the box";
}

class TranslucentCallback : public SceneTest {};

TEST_F(TranslucentCallback, ReadsTheSceneObject) {
  SceneMeshDescription d;
  d.placed = true;
  d.colour = 0x80FF3300u;
  d.boundsKind = SceneMeshBoundsKind::kSphere;
  d.localSphere = {{0, 0, 0}, 1};
  d.transform.position = {15, 0, 0};
  d.lit = true;
  CSceneMesh mesh(d);
  mesh.SetFadeRange(10.0f, 20.0f);
  TranslucentLightContext context = Context({1, 1, 1});
  RecordingTranslucentConstants constants;
  TranslucentCallbackData data{&context, &constants};
  TranslucentObjectCallback(0, &mesh, Matrix3x4(), nullptr, &data);
  ASSERT_EQ(constants.objectColours.size(), 1u);
  EXPECT_NEAR(constants.objectColours[0].w, 0.5f * 128.0f / 255.0f, 1e-6f);
  EXPECT_FALSE(context.white) << "lit: the context's cube";
}

}  // namespace
}  // namespace qv::test
