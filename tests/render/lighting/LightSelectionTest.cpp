// Light selection: the intensity with its distance fade and the bloom scale, which lights a view
// draws, and which may cast shadows.
#include <cmath>
#include <limits>
#include <memory>

#include "engine/render/lighting/LightSelection.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "tests/render/lighting/LightingTestSupport.h"

namespace qv::test {
namespace {

// Checks the decisions made for a light before it enters a list: its intensity at the eye's
// distance, whether it is drawn, and whether it may cast a shadow. Intensity is computed first and
// passed to the draw decision, so the draw table can set it directly, while the last test chains
// the two calls. The tables mostly change one input from an ordinary light, which ties a failing
// row to a single rule.
class LightSelection : public SceneTest {};

TEST_F(LightSelection, IntensityFadesInAndOutWithTheEyesDistance) {
  struct FadeCase {
    float first, second, distance, fade;
  };
  // The first distance is where the light is full and the second where it is gone; their order
  // gives the direction. At 15, a band from 10 to 20 gives (20 - 15) / 10 = 0.5, and the reversed
  // band gives (15 - 10) / 10 = 0.5. Outside the band the fade stays at 0 or 1.
  const FadeCase cases[] = {
      {0, 0, 0, 1},   {0, 0, 500, 1},                       // no fade distances: always full
      {10, 20, 5, 1}, {10, 20, 15, 0.5f}, {10, 20, 25, 0},  // fading out from 10 to 20
      {20, 10, 5, 0}, {20, 10, 15, 0.5f}, {20, 10, 25, 1},  // fading in from 10 to 20
      {0, -5, 3, 1},                                        // fading in towards 0: off
      {10, 10, 5, 1}, {10, 10, 15, 0},                      // a band of no width is a step
  };
  RenderSceneParams params;
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " at " << c.distance);
    // The eye is at the origin and the light on the z axis, so the depth is exactly the eye's
    // distance.
    ScenePointLightDescription description = PointAt(Vec3{0, 0, c.distance});
    description.intensity = 2.0f;
    description.intensityFadeNear = c.first;
    description.intensityFadeFar = c.second;
    CScenePointLight light(description);
    // An intensity other than 1 shows that the fade multiplies it and does not replace it: halfway
    // through a band 2 becomes 1.
    EXPECT_FLOAT_EQ(LightIntensity(params, light, Vec3{}), 2.0f * c.fade);
  }
}

TEST_F(LightSelection, IntensityTakesTheAlphaAndTheBloomWeightWhileBloomIsOn) {
  ScenePointLightDescription description = PointAt(Vec3{0, 0, 5});
  description.intensity = 2.0f;
  description.colour = 0x33FFFFFFu;  // alpha 51: 0.2
  CScenePointLight light(description);
  RenderSceneParams params;
  params.bloom.luminanceWeight = 0.5f;
  // 2 x 51 / 255 = 0.4. With bloom on, the weight halves this to 0.2.
  EXPECT_FLOAT_EQ(LightIntensity(params, light, Vec3{}), 0.4f) << "bloom off: its weight is not applied";
  params.bloom.enable = 1;
  EXPECT_FLOAT_EQ(LightIntensity(params, light, Vec3{}), 0.2f);
}

TEST_F(LightSelection, WhichLightsAreDrawn) {
  struct DrawCase {
    const char* what;
    uint8_t type;
    uint8_t listSelector;
    uint32_t colour;
    float range;
    uint8_t minimumDetail;
    uint32_t level;
    float intensity;
    bool drawn;
  };
  // The dimness rule concerns the first list and looks at the brightest component times the
  // intensity: 1 x 0.5 falls short of one 8-bit step, while 2 x 0.5 reaches it. The range limit
  // applies to the point and spot lights but not to the directional one, which is drawn even at
  // range 0. A NaN needs its own row because ordered comparisons with it are false, so a plain
  // "too dim" test would let it through.
  const DrawCase cases[] = {
      {"an ordinary light", kSceneLightPoint, 0, 0xFFFFFFFFu, 1, 0, 2, 1, true},
      {"light detail 3 draws none", kSceneLightPoint, 0, 0xFFFFFFFFu, 1, 0, 3, 1, false},
      {"below the light's minimum level", kSceneLightPoint, 0, 0xFFFFFFFFu, 1, 2, 1, 1, false},
      {"at the light's minimum level", kSceneLightPoint, 0, 0xFFFFFFFFu, 1, 2, 2, 1, true},
      {"a dim first-list light", kSceneLightPoint, 1, 0xFF010101u, 1, 0, 2, 0.5f, false},
      {"the same light in the second list", kSceneLightPoint, 0, 0xFF010101u, 1, 0, 2, 0.5f, true},
      {"one component bright enough", kSceneLightPoint, 1, 0xFF010102u, 1, 0, 2, 0.5f, true},
      {"a point light of range 0.005", kSceneLightPoint, 0, 0xFFFFFFFFu, 0.005f, 0, 2, 1, false},
      {"a spot projector of range 0.005", kSceneLightSpotProjector, 0, 0xFFFFFFFFu, 0.005f, 0, 2, 1, false},
      {"a directional light of range 0", kSceneLightDirectional, 0, 0xFFFFFFFFu, 0, 0, 2, 1, true},
      {"an intensity that is not a number", kSceneLightPoint, 0, 0xFFFFFFFFu, 1, 0, 2, std::nanf(""), false},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CSceneLight> light;
    if (c.type == kSceneLightPoint) {
      ScenePointLightDescription d;
      d.listSelector = c.listSelector;
      d.colour = c.colour;
      d.range = c.range;
      d.minimumDetailLevel = c.minimumDetail;
      light = std::make_unique<CScenePointLight>(d);
    } else if (c.type == kSceneLightSpotProjector) {
      // This branch and the next take just the range from the row. A new row of these types that
      // sets the selector, colour or minimum level needs them copied here first.
      SceneSpotProjectorDescription d;
      d.range = c.range;
      light = std::make_unique<CSceneSpotProjector>(d);
    } else {
      // Any type other than the two above ends up here, so a row with a further type needs its own
      // branch.
      SceneDirectionalLightDescription d;
      d.range = c.range;
      light = std::make_unique<CSceneDirectionalLight>(d);
    }
    EXPECT_EQ(ShouldDrawLight(c.level, *light, c.intensity), c.drawn);
  }
}

TEST_F(LightSelection, ShadowsNeedADetailLevelAndAShadowLevelBelowThree) {
  struct ShadowCase {
    uint32_t level;
    uint8_t sectionLevel, objectLevel;
    bool casts;
  };
  // One shadow level below 3 is enough, whether the section's or the object's: (3, 2) and (2, 3)
  // both cast, (3, 3) does not. Detail level 3 rules shadows out even with both at 0.
  const ShadowCase cases[] = {
      {2, 0, 0, true}, {3, 0, 0, false}, {2, 3, 3, false}, {2, 3, 2, true}, {0, 2, 3, true}};
  for (const ShadowCase& c : cases) {
    // The int conversion makes the levels print as numbers; a uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << c.level << " " << int{c.sectionLevel} << " " << int{c.objectLevel});
    ScenePointLightDescription d = PointAt(Vec3{});
    d.sectionShadowLevel = c.sectionLevel;
    d.objectShadowLevel = c.objectLevel;
    CScenePointLight light(d);
    EXPECT_EQ(LightCastsShadow(c.level, light), c.casts);
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A light that cannot be placed (a position, rotation, scale or range that is not a finite number)
// would put non-finite numbers into its volume and its constants: the view leaves it out, whatever
// its intensity says (with no fade band the intensity stays finite at any distance).
TEST_F(LightSelection, LightsThatCannotBePlacedAreNotDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct PlaceCase {
    const char* what;
    Vec3 position;
    Quaternion rotation;
    float scale;
    float range;
    bool drawn;
  };
  // Each bad row spoils a single field, so a check on the position alone would not pass the table.
  // The first row shows that the same setup is drawn when its numbers are finite.
  const PlaceCase cases[] = {
      {"an ordinary light", {0, 0, 10}, Quaternion(), 1, 1, true},
      {"a NaN position", {nan, 0, 10}, Quaternion(), 1, 1, false},
      {"an infinite position", {0, inf, 10}, Quaternion(), 1, 1, false},
      {"a NaN rotation", {0, 0, 10}, Quaternion{nan, 0, 0, 1}, 1, 1, false},
      {"a NaN scale", {0, 0, 10}, Quaternion(), nan, 1, false},
      {"an infinite scale", {0, 0, 10}, Quaternion(), inf, 1, false},
      {"an infinite range", {0, 0, 10}, Quaternion(), 1, inf, false},
  };
  const RenderSceneParams params;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScenePointLightDescription d = PointAt(c.position, c.range);
    d.transform.rotation = c.rotation;
    d.transform.scale = c.scale;
    CScenePointLight light(d);
    // Detail level 2 draws the ordinary light, so a refusal here comes from the placement and not
    // from the level.
    EXPECT_EQ(ShouldDrawLight(2, light, LightIntensity(params, light, Vec3{})), c.drawn);
  }
}

}  // namespace
}  // namespace qv::test
