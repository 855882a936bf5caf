// Whether the eye (with the radius of the near-plane corners) is inside a light's volume.
#include <cmath>

#include "engine/render/lighting/LightVolumes.h"
#include "tests/render/lighting/LightingTestSupport.h"

namespace qv::test {
namespace {

// Checks whether an eye point, widened by a radius, lies within a light's volume, which decides
// between the inside and outside ways of drawing it. The box test is tried alone on a turned and
// scaled box, then the point, spot and directional volumes go through one common call. Points sit
// just either side of a boundary, so a wrong extent, axis or offset changes an answer.
class LightVolumes : public SceneTest {};

struct EyeCase {
  Vec3 eye;
  float radius;
  bool inside;
};

TEST_F(LightVolumes, EyeInsideBoxTestsEachAxisOfTheTurnedScaledBox) {
  // Half size (1, 2, 3) turned a quarter about y and doubled at (10, 20, 30): world half extents
  // 6 along x, 4 along y, 2 along z.
  const ScaledTransform box = TurnedAndDoubled();
  const Vec3 half{1, 2, 3};
  // The x limit is 10 + 6 = 16, so 15.9 is inside and 16.1 outside. Along z the limit is 32; a
  // radius of 0.5 moves it to 32.5, between 32.4 and 32.6.
  const EyeCase cases[] = {
      {{10, 20, 30}, 0, true},        {{15.9f, 20, 30}, 0, true},  {{16.1f, 20, 30}, 0, false},
      {{4.1f, 20, 30}, 0, true},      {{10, 23.9f, 30}, 0, true},  {{10, 24.1f, 30}, 0, false},
      {{10, 20, 31.9f}, 0, true},     {{10, 20, 32.1f}, 0, false}, {{10, 20, 32.4f}, 0.5f, true},
      {{10, 20, 32.6f}, 0.5f, false},
  };
  for (const EyeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z << " r " << c.radius);
    EXPECT_EQ(EyeInsideBox(c.eye, c.radius, box, half), c.inside);
  }
}

TEST_F(LightVolumes, EyeInsideEachLightTypesVolume) {
  CScenePointLight point(PointAt(Vec3{}, 1.0f));  // corners at 1.258409
  SceneSpotProjectorDescription spotDescription;
  spotDescription.range = 10.0f;
  spotDescription.coneAngles[0] = spotDescription.coneAngles[1] = 0.5f;  // tangent 0.546
  spotDescription.nearDistance = 1.0f;
  CSceneSpotProjector spot(spotDescription);
  SceneDirectionalLightDescription boxDescription;
  boxDescription.boxSize = Vec3{1, 1, 10};  // from the light 10 along +z
  CSceneDirectionalLight box(boxDescription);
  struct TypeCase {
    const char* what;
    const CSceneLight* light;
    EyeCase eye;
  };
  // At depth 5 the spot's half width is 5 x 0.546 = 2.73, so 2.5 is inside and 4 outside. The eye
  // at 0.5 lies before the near value of 1, but a radius of 0.6 reaches 1.1.
  const TypeCase cases[] = {
      {"point: within the corners", &point, {{1.25f, 0, 0}, 0, true}},
      {"point: beyond them", &point, {{1.27f, 0, 0}, 0, false}},
      {"point: reached by the near plane", &point, {{1.27f, 0, 0}, 0.1f, true}},
      {"spot: on its axis", &spot, {{0, 0, 5}, 0, true}},
      {"spot: behind it", &spot, {{0, 0, -1}, 0, false}},
      {"spot: before its near value", &spot, {{0, 0, 0.5f}, 0, false}},
      {"spot: near value reached by the near plane", &spot, {{0, 0, 0.5f}, 0.6f, true}},
      {"spot: inside a side", &spot, {{2.5f, 0, 5}, 0, true}},
      {"spot: outside a side", &spot, {{4, 0, 5}, 0, false}},
      {"spot: beyond its range", &spot, {{0, 0, 10.5f}, 0, false}},
      {"box light: along its length", &box, {{0, 0, 9}, 0, true}},
      {"box light: behind its start", &box, {{0, 0, -0.5f}, 0, false}},
      {"box light: past its end", &box, {{0, 0, 10.5f}, 0, false}},
      {"box light: beside it", &box, {{1.5f, 0, 5}, 0, false}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The call receives the base type, so it has to choose the volume from the light itself.
    EXPECT_EQ(EyeInsideLightVolume(c.eye.eye, c.eye.radius, *c.light), c.eye.inside);
  }
}

}  // namespace
}  // namespace qv::test
