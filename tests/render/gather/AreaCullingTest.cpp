// Area culling of the listed parts, instances and objects: the thresholds read from the console
// variables, which measure each list uses, and that swap removal keeps exactly the passing set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "engine/render/gather/AreaCulling.h"
#include "engine/render/gather/GatherMetrics.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/worldclient/WorldClientContent.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv {
namespace {

// Looking down +z with 100 pixels per unit at distance 1.
const AreaCullView kView{{0, 0, 0}, {0, 0, 1}, 100.0f};

ContentItem PartAt(float z, float half) {
  ContentItem part;
  part.boundsMin = {-half, -half, z - half, 0};
  part.boundsMax = {half, half, z + half, 0};
  return part;
}

class AreaCullingTest : public test::SceneTest {
 protected:
  ~AreaCullingTest() override {
    GetAreaCullSectionConsoleVar().Set(kAreaCullDefaultThreshold);
    GetAreaCullObjectConsoleVar().Set(kAreaCullDefaultThreshold);
  }

  CSceneMesh& Sphere(const Vec3& centre, float radius) {
    SceneMeshDescription d;
    d.placed = true;
    d.boundsKind = SceneMeshBoundsKind::kSphere;
    d.localSphere = {centre, radius};
    meshes_.push_back(std::make_unique<CSceneMesh>(d));
    meshes_.back()->Relink();  // computes the world bounds
    return *meshes_.back();
  }
  CSceneMesh& Box(const Vec3& min, const Vec3& max) {
    SceneMeshDescription d;
    d.placed = true;
    d.boundsKind = SceneMeshBoundsKind::kBox;
    d.localBox = {min, max};
    meshes_.push_back(std::make_unique<CSceneMesh>(d));
    meshes_.back()->Relink();  // computes the world bounds
    return *meshes_.back();
  }

 private:
  std::vector<std::unique_ptr<CSceneMesh>> meshes_;
};

TEST_F(AreaCullingTest, ThresholdsComeFromTheConsoleRaisedToZero) {
  EXPECT_STREQ(GetAreaCullSectionConsoleVar().GetName(), "Vis.AreaCull.Section");
  EXPECT_STREQ(GetAreaCullObjectConsoleVar().GetName(), "Vis.AreaCull.Object");
  EXPECT_STREQ(
      GetAreaCullSectionConsoleVar().GetHelp(),
      "Specifies the minimum projected area in square pixels that a section must be visible by in order to "
      "pass the area culling test");
  EXPECT_STREQ(
      GetAreaCullObjectConsoleVar().GetHelp(),
      "Specifies the minimum projected area in square pixels that an object must be visible by in order to "
      "pass the area culling test");
  AreaCullThresholds t = ReadAreaCullThresholds();
  EXPECT_FLOAT_EQ(t.section, 40.0f);
  EXPECT_FLOAT_EQ(t.object, 40.0f);
  GetAreaCullSectionConsoleVar().Set(-5.0f);
  GetAreaCullObjectConsoleVar().Set(12.5f);
  t = ReadAreaCullThresholds();
  EXPECT_FLOAT_EQ(t.section, 0.0f);
  EXPECT_FLOAT_EQ(t.object, 12.5f);
}

TEST_F(AreaCullingTest, ThresholdTable) {
  // A part of 0.0002 units across at distance 10: 4e-6 px², below any threshold that culls.
  ContentItem tinyPart = PartAt(10.0f, 0.0001f);
  CSceneMesh& tinySphere = Sphere({0, 0, 10}, 0.001f);
  struct Case {
    const char* what;
    float section, object;
    bool partKept, objectKept;
  };
  const Case cases[] = {
      {"defaults cull both", 40.0f, 40.0f, false, false},
      {"section at 0.001 leaves parts alone", 0.001f, 40.0f, true, false},
      {"section just above 0.001 culls parts", 0.002f, 40.0f, false, false},
      {"zero object threshold culls no object", 40.0f, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    ContentItem* parts[] = {&tinyPart};
    CSceneObject* objects[] = {&tinySphere};
    EXPECT_EQ(AreaCullParts(kView, c.section, parts, 1), c.partKept ? 1u : 0u) << c.what;
    EXPECT_EQ(AreaCullObjects(kView, c.object, objects, 1), c.objectKept ? 1u : 0u) << c.what;
  }
  // A negative console value reads as 0 and culls nothing.
  GetAreaCullSectionConsoleVar().Set(-1.0f);
  GetAreaCullObjectConsoleVar().Set(-1.0f);
  const AreaCullThresholds t = ReadAreaCullThresholds();
  ContentItem* parts[] = {&tinyPart};
  CSceneObject* objects[] = {&tinySphere};
  EXPECT_EQ(AreaCullParts(kView, t.section, parts, 1), 1u);
  EXPECT_EQ(AreaCullObjects(kView, t.object, objects, 1), 1u);
}

TEST_F(AreaCullingTest, SphereDepthIsAlongTheAxisAndNeverBelowOne) {
  // Threshold pi x 25: a sphere passes when radius x 100 / max(1, depth) > 5.
  const float threshold = std::numbers::pi_v<float> * 25.0f;
  struct Case {
    const char* what;
    Vec3 centre;
    float radius;
    bool kept;
  };
  const Case cases[] = {
      {"at 0.5 measured at 1: 6 px", {0, 0, 0.5f}, 0.06f, true},
      {"at 0.5 measured at 1: 4 px", {0, 0, 0.5f}, 0.04f, false},
      {"behind the eye measured at 1", {0, 0, -20.0f}, 0.06f, true},
      {"at 10: 6 px", {0, 0, 10.0f}, 0.6f, true},
      {"at 10: exactly 5 px is dropped", {0, 0, 10.0f}, 0.5f, false},
      // Depth along the axis, not the distance: 10 ahead and 100 to the side is still at 10.
      {"off to the side", {100.0f, 0, 10.0f}, 0.6f, true},
  };
  for (const Case& c : cases) {
    CSceneObject& sphere = Sphere(c.centre, c.radius);
    EXPECT_EQ(ObjectPassesAreaCull(kView, threshold, sphere), c.kept) << c.what;
  }
}

TEST_F(AreaCullingTest, BoxObjectsAndInstancesUseTheProjectedArea) {
  // 0.2 x 0.2 units face on at distance 10: 2 x 2 px = 4 px².
  CSceneMesh& box = Box({-0.1f, -0.1f, 9.9f}, {0.1f, 0.1f, 10.1f});
  EXPECT_TRUE(ObjectPassesAreaCull(kView, 4.0f, box));  // not below: kept
  EXPECT_FALSE(ObjectPassesAreaCull(kView, 4.1f, box));

  ContentInstance instance;
  instance.boundsMin = {-0.1f, -0.1f, 9.9f, 0};
  instance.boundsMax = {0.1f, 0.1f, 10.1f, 0};
  ContentInstance* instances[] = {&instance};
  EXPECT_EQ(AreaCullInstances(kView, 3.9f, instances, 1), 1u);
  EXPECT_EQ(AreaCullInstances(kView, 4.1f, instances, 1), 0u);
}

TEST_F(AreaCullingTest, SwapRemovalKeepsExactlyThePassingSet) {
  // Parts of growing size at distance 10, threshold 40 px²: sizes alternate in and out, with runs
  // of drops at both ends and in the middle.
  const float halves[] = {0.01f, 0.5f, 0.01f, 0.01f, 0.5f, 0.5f, 0.01f, 0.5f, 0.01f, 0.01f};
  std::vector<ContentItem> parts;
  for (float h : halves) parts.push_back(PartAt(10.0f, h));
  std::vector<ContentItem*> list;
  std::set<ContentItem*> expected;
  for (ContentItem& part : parts) {
    list.push_back(&part);
    if (ProjectedBoxArea({part.boundsMin.x, part.boundsMin.y, part.boundsMin.z},
                         {part.boundsMax.x, part.boundsMax.y, part.boundsMax.z}, kView.eye,
                         100.0f) >= 40.0f) {
      expected.insert(&part);
    }
  }
  ASSERT_EQ(expected.size(), 4u);
  const uint32_t kept = AreaCullParts(kView, 40.0f, list.data(), static_cast<uint32_t>(list.size()));
  EXPECT_EQ(std::set<ContentItem*>(list.begin(), list.begin() + kept), expected);
  // The dropped ones are still in the array behind the kept ones: nothing lost or doubled.
  EXPECT_EQ(std::set<ContentItem*>(list.begin(), list.end()).size(), parts.size());
}

}  // namespace
}  // namespace qv
