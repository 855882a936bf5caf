// World bounds per class under a quarter turn about y and scale 2 at (10, 20, 30), against numbers
// worked out by hand. The turn takes local x to world -z and local z to world +x, so its matrix has
// the axes a0 = (0, 0, -1), a1 = (0, 1, 0), a2 = (1, 0, 0).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/scene/SceneModelInstance.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

struct BoundsCase {
  std::string name;
  std::function<std::unique_ptr<CSceneObject>()> make;
  bool box;
  // Sphere: centre, radius. Box: min, max.
  std::vector<float> expected;
};

template <typename Description>
Description PlacedAt(const ScaledTransform& transform) {
  Description description;
  description.transform = transform;
  description.placed = true;
  return description;
}

std::vector<BoundsCase> Cases() {
  const ScaledTransform t = TurnedAndDoubled();
  std::vector<BoundsCase> cases;
  cases.push_back({"world model: box by |M|e around the placed centre",
                   [t] {
                     auto d = PlacedAt<SceneWorldModelDescription>(t);
                     d.localCentre = {1, 2, 3};
                     d.localHalfExtents = {1, 2, 3};
                     return std::make_unique<CSceneWorldModel>(d);
                   },
                   // centre (10,20,30) + 2 (3, 2, -1) = (16, 24, 28); h = |M| (2, 4, 6) = (6, 4, 2)
                   true, {10, 20, 26, 22, 28, 30}});
  cases.push_back({"directional light: box from the light along its third axis",
                   [t] {
                     auto d = PlacedAt<SceneDirectionalLightDescription>(t);
                     d.boxSize = {1, 2, 8};
                     return std::make_unique<CSceneDirectionalLight>(d);
                   },
                   // e = (2, 4, 8); centre = (10,20,30) + 8 a2 = (18, 20, 30); h = (8, 4, 2)
                   true, {10, 16, 28, 26, 24, 32}});
  cases.push_back({"static light volume: box centred on the light",
                   [t] {
                     auto d = PlacedAt<SceneStaticLightVolumeDescription>(t);
                     d.halfSize = {1, 2, 3};
                     return std::make_unique<CSceneStaticLightVolume>(d);
                   },
                   // h = |M| (2, 4, 6) = (6, 4, 2)
                   true, {4, 16, 28, 16, 24, 32}});
  cases.push_back({"custom mesh box: scaled, the rotation ignored",
                   [t] {
                     auto d = PlacedAt<SceneMeshDescription>(t);
                     d.boundsKind = SceneMeshBoundsKind::kBox;
                     d.localBox = {{0, -1, -2}, {1, 2, 3}};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   // (10,20,30) + 2 min, (10,20,30) + 2 max: as if unrotated
                   true, {10, 18, 26, 12, 24, 36}});
  cases.push_back({"custom mesh sphere: placed centre, scaled radius",
                   [t] {
                     auto d = PlacedAt<SceneMeshDescription>(t);
                     d.boundsKind = SceneMeshBoundsKind::kSphere;
                     d.localSphere = {{1, 2, 3}, 1.5f};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   false, {16, 24, 28, 3}});
  cases.push_back({"model instance: placed local sphere",
                   [t] {
                     auto d = PlacedAt<SceneModelInstanceDescription>(t);
                     d.localSphere = {{1, 0, 0}, 2.0f};
                     return std::make_unique<CSceneModelInstance>(d);
                   },
                   // (1, 0, 0) turns to (0, 0, -1), doubled
                   false, {10, 20, 28, 4}});
  cases.push_back({"point light: range x scale",
                   [t] {
                     auto d = PlacedAt<ScenePointLightDescription>(t);
                     d.range = 5.0f;
                     return std::make_unique<CScenePointLight>(d);
                   },
                   false, {10, 20, 30, 10}});
  cases.push_back({"spot projector: range x scale",
                   [t] {
                     auto d = PlacedAt<SceneSpotProjectorDescription>(t);
                     d.range = 3.0f;
                     return std::make_unique<CSceneSpotProjector>(d);
                   },
                   false, {10, 20, 30, 6}});
  cases.push_back({"cube projector: range x scale",
                   [t] {
                     auto d = PlacedAt<SceneCubeProjectorDescription>(t);
                     d.range = 0.5f;
                     return std::make_unique<CSceneCubeProjector>(d);
                   },
                   false, {10, 20, 30, 1}});
  // A mirrored placement flips a shape; its bounds keep their size instead of turning inside out.
  cases.push_back({"negative scale: point light radius stays positive",
                   [] {
                     auto d = PlacedAt<ScenePointLightDescription>(ScaledTransform(Vec3{1, 2, 3}, Quaternion{}, -2.0f));
                     d.range = 5.0f;
                     return std::make_unique<CScenePointLight>(d);
                   },
                   false, {1, 2, 3, 10}});
  cases.push_back({"negative scale: world model box is not inverted",
                   [] {
                     auto d = PlacedAt<SceneWorldModelDescription>(ScaledTransform(Vec3{0, 0, 0}, Quaternion{}, -2.0f));
                     d.localCentre = {1, 0, 0};
                     d.localHalfExtents = {1, 2, 3};
                     return std::make_unique<CSceneWorldModel>(d);
                   },
                   // centre -2 (1, 0, 0); h = (2, 4, 6)
                   true, {-4, -4, -6, 0, 4, 6}});
  cases.push_back({"negative scale: custom mesh box corners ordered",
                   [] {
                     auto d = PlacedAt<SceneMeshDescription>(ScaledTransform(Vec3{0, 0, 0}, Quaternion{}, -1.0f));
                     d.boundsKind = SceneMeshBoundsKind::kBox;
                     d.localBox = {{0, 0, 0}, {1, 2, 3}};
                     return std::make_unique<CSceneMesh>(d);
                   },
                   true, {-1, -2, -3, 0, 0, 0}});
  return cases;
}

class SceneBounds : public SceneTest {};

TEST_F(SceneBounds, TableOfBoundsPerClass) {
  for (const BoundsCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CSceneObject> object = c.make();
    EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), 0)
        << "construction computes no bounds";
    object->Relink();
    const float* b = object->GetBounds();
    if (c.box) {
      EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectBoxBounds);
      const float got[6] = {b[0], b[1], b[2], b[4], b[5], b[6]};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << "box float " << i;
      EXPECT_EQ(b[3], 0.0f);
      EXPECT_EQ(b[7], 0.0f);
    } else {
      EXPECT_EQ(object->GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectSphereBounds);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], c.expected[i], 1e-4f) << "sphere float " << i;
    }
  }
}

TEST_F(SceneBounds, MeshWithoutLocalBoundsStoresNoneAndSwitchesKindWhenGivenOne) {
  SceneMeshDescription description;
  description.placed = true;
  CSceneMesh mesh(description);
  mesh.Relink();
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), 0);

  mesh.SetLocalSphere(Vec3{1, 1, 1}, 2.0f);
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectSphereBounds);
  EXPECT_EQ(mesh.GetBounds()[3], 2.0f);
  mesh.SetLocalBox(Vec3{-1, -1, -1}, Vec3{1, 1, 1});
  EXPECT_EQ(mesh.GetFlags() & (kSceneObjectSphereBounds | kSceneObjectBoxBounds), kSceneObjectBoxBounds);
  EXPECT_EQ(mesh.GetBounds()[4], 1.0f);
}

TEST_F(SceneBounds, SetSceneBoxFromCornersOrdersEachAxis) {
  Aabb box;
  SetSceneBoxFromCorners(box, Vec3{3, -1, 5}, Vec3{-2, 4, 5});
  EXPECT_EQ(box.min, (Vec3{-2, -1, 5}));
  EXPECT_EQ(box.max, (Vec3{3, 4, 5}));
}

}  // namespace
}  // namespace qv::test
