// Scene objects in a loaded world: placed objects reach the sections they overlap whichever of the
// world's reference and data comes first, the placed flag links and unlinks them, a move relinks
// them, and freeing the world leaves them without a link into it.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "tests/render/scene/SceneTestSupport.h"
#include "tests/render/scene/SceneWorldSupport.h"

namespace qv::test {
namespace {

using Sections = std::multiset<uint32_t>;

class SceneWorldLink : public SceneTest {
 protected:
  // A point light of radius 1 at the point.
  static std::unique_ptr<CScenePointLight> LightAt(const Vec3& position, bool placed) {
    ScenePointLightDescription description;
    description.transform.position = position;
    description.range = 1.0f;
    description.placed = placed;
    return std::make_unique<CScenePointLight>(description);
  }
};

TEST_F(SceneWorldLink, ReferenceAndDataInEitherOrderReachObjectsPlacedBefore) {
  struct OrderCase {
    std::string name;
    std::function<void(LoadedWorld&)> arrive;
  };
  const OrderCase cases[] = {
      {"reference, then data", [](LoadedWorld& world) {
         GetRenderWorld().AddWorldRef(LoadedWorld::Id());
         world.Finalise();
       }},
      {"data, then reference", [](LoadedWorld& world) {
         world.Finalise();
         GetRenderWorld().AddWorldRef(LoadedWorld::Id());
       }},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScopedSceneContext context;
    LoadedWorld world;
    auto inA = LightAt(Vec3{-5, 2, 0}, true);
    SceneWorldModelDescription modelDescription;
    modelDescription.placed = true;
    modelDescription.transform.position = {5, 1, 0};
    modelDescription.localHalfExtents = {1, 1, 1};
    CSceneWorldModel inB(modelDescription);
    auto hidden = LightAt(Vec3{-5, 2, 0}, false);
    inA->Relink();
    inB.Relink();
    EXPECT_EQ(LinkedSections(*inA), Sections{}) << "nothing to link into before the world is active";

    c.arrive(world);
    EXPECT_EQ(LinkedSections(*inA), Sections{0});
    EXPECT_EQ(LinkedSections(inB), Sections{1});
    EXPECT_EQ(LinkedSections(*hidden), Sections{}) << "an object that is not placed stays out";

    GetRenderWorld().ReleaseWorldRef(LoadedWorld::Id());
    EXPECT_EQ(LinkedSections(*inA), Sections{}) << "an inactive world keeps no link";
    EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), 0u);
  }
}

TEST_F(SceneWorldLink, PlacedFlagLinksAndUnlinksEveryOverlappedSection) {
  LoadedWorld world;
  GetRenderWorld().AddWorldRef(LoadedWorld::Id());
  world.Finalise();

  auto doorway = LightAt(Vec3{0, 2, 0}, false);  // reaches into both rooms
  doorway->SetPlaced(true);
  EXPECT_EQ(LinkedSections(*doorway), (Sections{0, 1}));
  doorway->SetPlaced(false);
  EXPECT_EQ(LinkedSections(*doorway), Sections{}) << "clearing the flag unlinks everything";
  EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), 0u);
  doorway->SetPlaced(true);
  EXPECT_EQ(LinkedSections(*doorway), (Sections{0, 1}));

  doorway->SetPosition(Vec3{6, 2, 0});
  EXPECT_EQ(LinkedSections(*doorway), Sections{1}) << "a move relinks";
  doorway->SetRange(20.0f);
  EXPECT_EQ(LinkedSections(*doorway), (Sections{0, 1}));
  doorway->SetPosition(Vec3{100, 2, 0});
  doorway->SetRange(1.0f);
  EXPECT_EQ(LinkedSections(*doorway), Sections{}) << "outside the world";

  GetRenderWorld().ReleaseWorldRef(LoadedWorld::Id());
}

TEST_F(SceneWorldLink, FreeingTheWorldLeavesLinkedObjectsWithoutLinks) {
  auto world = std::make_unique<LoadedWorld>();
  GetRenderWorld().AddWorldRef(LoadedWorld::Id());
  world->Finalise();
  auto light = LightAt(Vec3{-1, 2, 0}, true);
  light->Relink();
  SceneStaticLightVolumeDescription volumeDescription;
  volumeDescription.placed = true;
  volumeDescription.halfSize = {20, 20, 20};
  CSceneStaticLightVolume volume(volumeDescription);
  volume.Relink();
  ASSERT_EQ(LinkedSections(volume), (Sections{0, 1}));

  world->Free();
  EXPECT_EQ(LinkedSections(*light), Sections{});
  EXPECT_EQ(LinkedSections(volume), Sections{});
  // The objects go on relinking and dying without reaching into the freed arenas (the sanitizer
  // build reports any read of them).
  light->SetPosition(Vec3{-2, 2, 0});
  RelinkAllSceneObjects();
  light.reset();
  GetRenderWorld().ReleaseWorldRef(LoadedWorld::Id());
}

}  // namespace
}  // namespace qv::test
