// Shadow casters in a written world (one tall section, y up) seen by a slice looking along +z
// under a sun shining straight down: the extruded caster volume lists what lies between the sun
// and the slice and nothing beneath it, beyond it or past the extrusion; the detail levels pick
// the parts and objects that cast; a spot light in no section finds no casters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "tests/render/shadows/ShadowTestWorld.h"

namespace qv {
namespace {

using test::ShadowWorldTest;

TEST_F(ShadowWorldTest, TheVolumeReachesFromTheSliceTowardsTheSun) {
  const CSceneObject* above = Mesh({0, 60, 10});
  Mesh({0, -60, 10});   // beneath the slice
  Mesh({0, 60, 300});   // above, beyond the far end
  Mesh({0, 4600, 10});  // above, past the extrusion
  const Casters casters = Gather({2, 2});
  EXPECT_EQ(casters.objects, (std::set<const CSceneObject*>{above}));
  EXPECT_EQ(casters.parts, (std::set<uint32_t>{1, 2, 3}))
      << "the parts above; the one beneath is not reached";
  EXPECT_EQ(casters.box.max.y, 61.0f) << "the casters' box";
  EXPECT_EQ(casters.box.min.y, 49.0f);
}

TEST_F(ShadowWorldTest, DetailLevelsPickTheCasters) {
  const CSceneObject* fine = Mesh({0, 60, 10}, 0);
  const CSceneObject* coarse = Mesh({1, 60, 11}, 2);
  Mesh({-1, 60, 9}, 3);  // level 3 never casts
  struct Case {
    uint32_t a, b, s;
    std::set<uint32_t> parts;
    std::set<const CSceneObject*> objects;
  };
  const Case cases[] = {
      {2, 2, 2, {1, 2, 3}, {fine, coarse}},
      {0, 0, 2, {1}, {fine}},
      {1, 2, 0, {1}, {fine}},  // the scene's level limits both
      {3, 2, 2, {}, {fine, coarse}},
      {2, 3, 2, {1, 2, 3}, {}},
      {0, 0, 3, {}, {}},
  };
  for (const Case& c : cases) {
    const Casters casters = Gather(CombineShadowLevels(c.a, c.b, c.s));
    EXPECT_EQ(casters.parts, c.parts) << c.a << " " << c.b << " " << c.s;
    EXPECT_EQ(casters.objects, c.objects) << c.a << " " << c.b << " " << c.s;
    EXPECT_EQ(CasterBoxEmpty(casters.box), c.parts.empty() && c.objects.empty());
  }
}

TEST(ShadowLevelRules, CombinationAndPartLevels) {
  struct Case {
    uint32_t a, b, s, sections, objects;
  };
  const Case cases[] = {{2, 2, 2, 2, 2}, {0, 2, 1, 0, 1}, {3, 0, 2, 3, 0},
                        {1, 1, 3, 3, 3}, {2, 1, 0, 0, 0}, {9, 1, 2, 2, 1}};
  for (const Case& c : cases) {
    const ShadowLevels levels = CombineShadowLevels(c.a, c.b, c.s);
    EXPECT_EQ(levels.sections, c.sections) << c.a << " " << c.b << " " << c.s;
    EXPECT_EQ(levels.objects, c.objects) << c.a << " " << c.b << " " << c.s;
  }
  struct PartCase {
    uint8_t level;
    uint32_t a;
    bool casts;
  };
  const PartCase parts[] = {{0, 2, false}, {1, 0, true}, {2, 0, false},
                            {2, 1, true},  {3, 2, true}, {4, 2, false}};
  for (const PartCase& p : parts)
    EXPECT_EQ(SectionPartCasts(p.level, p.a), p.casts) << int(p.level) << " at " << p.a;
}

TEST_F(ShadowWorldTest, ASpotFindsCastersOnlyFromASection) {
  data_->GetSection(0).flags |= kSectionInFrame;  // the frame's sections are the ones a light walk adds
  const CSceneObject* lit = Mesh({0, 10, 10});
  struct Case {
    const char* what;
    Vec3 position;
    bool casters;
  };
  const Case cases[] = {{"inside the section", {0, 40, 10}, true}, {"in no section", {0, 40, 900}, false}};
  for (const Case& c : cases) {
    SceneSpotProjectorDescription d;
    d.placed = true;
    d.range = 100.0f;
    d.coneAngles[0] = d.coneAngles[1] = 0.6f;
    d.sectionShadowLevel = 2;
    d.objectShadowLevel = 2;
    // Looking down: local +z to world -y (a quarter turn about x).
    const float h = std::sqrt(0.5f);
    d.transform = ScaledTransform(c.position, Quaternion{h, 0.0f, 0.0f, h}, 1.0f);
    CSceneSpotProjector spot(d);
    VisibilityFrameLists lists;
    test::RecordingBatchSink sink;
    ShadowCasterSearch search{&view_, walker_.get(), &lists, &sink, 2};
    EXPECT_EQ(GatherSpotCasters(search, spot), c.casters) << c.what;
    std::set<uint32_t> parts;
    std::set<const CSceneObject*> objects;
    for (const test::RecordedBatch& b : sink.batches) {
      if (b.kind == test::RecordedBatch::kMeshPart) parts.insert(b.part);
      if (b.object != nullptr) objects.insert(b.object);
    }
    // Beneath the light: the object and the part beneath the slice; the parts above it are not.
    EXPECT_EQ(parts, c.casters ? std::set<uint32_t>{4} : std::set<uint32_t>{}) << c.what;
    EXPECT_EQ(objects, c.casters ? std::set<const CSceneObject*>{lit} : std::set<const CSceneObject*>{})
        << c.what;
  }
  data_->GetSection(0).flags &= static_cast<uint8_t>(~kSectionInFrame);
}

}  // namespace
}  // namespace qv
