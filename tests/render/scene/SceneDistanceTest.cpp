// Distance ranges and fades: what the constructor, SetDrawDistance, SetFadeRange and
// ClearDrawDistance store in the four distance floats and the fade-band flag, and the model
// instance's own distance fade.
#include <functional>
#include <limits>
#include <string>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

// Checks how draw distances and fades are turned into stored floats, with an unlimited range
// stored as the largest finite float. One table drives a point light: construct it with a draw
// distance, apply an optional change, then compare its range and band flag. The other drives a
// model instance, whose fade is a separate pair of values, and feeds the same numbers through the
// constructor and the setter, which must agree.
constexpr float kMax = 3.4028235e38f;

struct DistanceCase {
  std::string name;
  float constructedDistance;
  std::function<void(CSceneObject&)> change;  // may be empty
  // In order: far distance squared, near distance squared, near distance, inverse of the fade
  // length. A fade from 10 to 20 gives 400, 100, 10 and 1 / 10 = 0.1. A plain draw distance has no
  // band, so near equals far and the inverse is 0.
  float expected[4];
  bool fadeBand;
};

class SceneDistance : public SceneTest {};

TEST_F(SceneDistance, TableOfDrawDistancesAndFadeRanges) {
  // A very short fade stores inverse 0 rather than a huge number or a division by zero: 0.25 apart
  // gives 4, but 0.05 apart gives 0. The band flag is set even then.
  const DistanceCase cases[] = {
      {"negative draw distance is unlimited", -1.0f, nullptr, {kMax, kMax, kMax, 0.0f}, false},
      {"any negative draw distance", -250.0f, nullptr, {kMax, kMax, kMax, 0.0f}, false},
      {"draw distance 0 is a range of 0", 0.0f, nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, false},
      {"draw distance squared twice, then itself", 100.0f, nullptr, {10000.0f, 10000.0f, 100.0f, 0.0f}, false},
      {"fade range", -1.0f, [](CSceneObject& o) { o.SetFadeRange(10.0f, 20.0f); },
       {400.0f, 100.0f, 10.0f, 0.1f}, true},
      {"fade ends 0.05 apart store inverse 0", -1.0f, [](CSceneObject& o) { o.SetFadeRange(10.0f, 10.05f); },
       {10.05f * 10.05f, 100.0f, 10.0f, 0.0f}, true},
      {"equal fade ends store inverse 0", -1.0f, [](CSceneObject& o) { o.SetFadeRange(30.0f, 30.0f); },
       {900.0f, 900.0f, 30.0f, 0.0f}, true},
      {"fade ends 0.25 apart keep their inverse", -1.0f, [](CSceneObject& o) { o.SetFadeRange(10.0f, 10.25f); },
       {10.25f * 10.25f, 100.0f, 10.0f, 4.0f}, true},
      {"set draw distance clears the fade band", 5.0f,
       [](CSceneObject& o) {
         // The fade comes first so that there is a band for the next call to remove.
         o.SetFadeRange(10.0f, 20.0f);
         o.SetDrawDistance(50.0f);
       },
       {2500.0f, 2500.0f, 50.0f, 0.0f}, false},
      {"clear draw distance is unlimited without a band", 5.0f,
       [](CSceneObject& o) {
         o.SetFadeRange(10.0f, 20.0f);
         o.ClearDrawDistance();
       },
       {kMax, kMax, kMax, 0.0f}, false},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScenePointLightDescription description;
    description.drawDistance = c.constructedDistance;
    CScenePointLight light(description);
    // Calling an empty std::function throws, so the rows that test the constructor alone skip this
    // step.
    if (c.change) c.change(light);
    const float* range = light.GetDistanceRange();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(range[i], c.expected[i]) << "float " << i;
    EXPECT_EQ((light.GetFlags() & kSceneObjectFadeBand) != 0, c.fadeBand);
  }
}

struct InstanceFadeCase {
  std::string name;
  float start;
  float end;
  float expectedStart;
  float expectedInverse;
};

TEST_F(SceneDistance, TableOfModelInstanceFades) {
  // A negative start turns the fade off whatever the end is, while 0 is a valid start. The inverse
  // is 1 / (end - start), as in 1 / 4 = 0.25, and becomes 0 when the band is 0.01 or less, which
  // includes an end before the start.
  const InstanceFadeCase cases[] = {
      {"negative start: no fade", -1.0f, 50.0f, kMax, 0.0f},
      {"negative start with a wide band", -0.5f, 1000.0f, kMax, 0.0f},
      {"band of 0.01 stores 0", 10.0f, 10.01f, 10.0f, 0.0f},
      {"band under 0.01 stores 0", 10.0f, 10.005f, 10.0f, 0.0f},
      {"inverted band stores 0", 20.0f, 10.0f, 20.0f, 0.0f},
      {"band of 10", 10.0f, 20.0f, 10.0f, 0.1f},
      {"start 0 is a fade", 0.0f, 4.0f, 0.0f, 0.25f},
  };
  for (const InstanceFadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same numbers through the description and through the executor.
    SceneModelInstanceDescription description;
    description.fadeStart = c.start;
    description.fadeEnd = c.end;
    CSceneModelInstance made(description);
    EXPECT_FLOAT_EQ(made.GetFadeStart(), c.expectedStart);
    EXPECT_FLOAT_EQ(made.GetFadeInverseLength(), c.expectedInverse);

    // A second instance with default values, so the results can come only from SetDistanceFade.
    CSceneModelInstance changed(SceneModelInstanceDescription{});
    changed.SetDistanceFade(c.start, c.end);
    EXPECT_FLOAT_EQ(changed.GetFadeStart(), c.expectedStart);
    EXPECT_FLOAT_EQ(changed.GetFadeInverseLength(), c.expectedInverse);
  }
}

}  // namespace
}  // namespace qv::test
