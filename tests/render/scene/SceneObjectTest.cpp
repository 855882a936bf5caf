// The scene object's common part: the ring of all objects, creation stamps, colour and flag
// executors, the placed flag's relinks and the renderables' parameter overrides.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/scene/SceneWorldModel.h"
#include "engine/render/world/RenderWorld.h"
#include "tests/render/scene/SceneTestSupport.h"
#include "tests/render/scene/SceneWorldSupport.h"

namespace qv::test {
namespace {

// Counts what reaches the render world's placement (every UpdateBounds inserts).
class CountingPointLight final : public CScenePointLight {
 public:
  explicit CountingPointLight(const ScenePointLightDescription& description) : CScenePointLight(description) {}
  void UpdateBounds() override {
    ++placements;
    CScenePointLight::UpdateBounds();
  }
  int placements = 0;
};

class SceneObject : public SceneTest {};

TEST_F(SceneObject, ObjectsJoinTheContextRingAtConstructionAndLeaveItWhenDestroyed) {
  CSceneObjectRing& ring = scene.Get().GetObjectRing();
  ScenePointLightDescription placed;
  placed.placed = true;
  auto a = std::make_unique<CountingPointLight>(placed);
  auto b = std::make_unique<CountingPointLight>(ScenePointLightDescription{});
  auto c = std::make_unique<CountingPointLight>(placed);
  EXPECT_EQ(ring.GetCount(), 3u);

  RelinkAllSceneObjects();
  EXPECT_EQ(a->placements, 1);
  EXPECT_EQ(b->placements, 0) << "an object that is not placed only loses its links";
  EXPECT_EQ(c->placements, 1);

  b.reset();
  EXPECT_EQ(ring.GetCount(), 2u);
  a.reset();
  EXPECT_EQ(ring.GetCount(), 1u);
  RelinkAllSceneObjects();
  EXPECT_EQ(c->placements, 2) << "the ring still reaches the last object";
  c.reset();
  EXPECT_EQ(ring.GetCount(), 0u);
}

TEST_F(SceneObject, AContextThatEndsFirstLeavesItsObjectsOutOfAnyRing) {
  std::unique_ptr<CScenePointLight> survivor;
  {
    CScopedSceneContext inner;
    survivor = std::make_unique<CScenePointLight>(ScenePointLightDescription{});
    EXPECT_EQ(inner.Get().GetObjectRing().GetCount(), 1u);
  }
  EXPECT_EQ(scene.Get().GetObjectRing().GetCount(), 0u);
  survivor.reset();  // must not reach back into the gone ring (the sanitizer build reports it)
  EXPECT_EQ(scene.Get().GetObjectRing().GetCount(), 0u);
}

TEST_F(SceneObject, ALinkedObjectOutlivingItsContextLetsGoOfItsLinks) {
  // The context ends while its world data stays loaded and a placed object is linked into it;
  // the object's link nodes went with that context's render world, so moving or destroying the
  // object later (with another context current) must not take node ids of the gone pool to the
  // current one.
  LoadedWorld world;
  std::unique_ptr<CScenePointLight> survivor;
  {
    CScopedSceneContext inner;
    GetRenderWorld().AddWorldRef(LoadedWorld::Id());
    world.Finalise();
    ScenePointLightDescription placed;
    placed.placed = true;
    placed.range = 1.0f;
    placed.transform.position = {-5, 2, 0};
    survivor = std::make_unique<CScenePointLight>(placed);
    survivor->Relink();
    ASSERT_EQ(LinkedSections(*survivor).size(), 1u);
  }
  EXPECT_EQ(survivor->sectionLinks, kNoIndex);
  survivor->SetPosition(Vec3{5, 2, 0});
  survivor.reset();
  EXPECT_EQ(scene.Get().GetRenderWorld().GetLinkNodesInUse(), 0u);
}

TEST_F(SceneObject, ObjectsKeepToTheirOwnContextsRenderWorldWhileAnotherIsInstalled) {
  // An object of the test's context is moved and destroyed while a nested context is current:
  // its links are in its own context's render world, and they must stay and go there.
  LoadedWorld world;
  GetRenderWorld().AddWorldRef(LoadedWorld::Id());
  world.Finalise();
  ScenePointLightDescription placed;
  placed.placed = true;
  placed.range = 1.0f;
  placed.transform.position = {-5, 2, 0};
  auto object = std::make_unique<CScenePointLight>(placed);
  object->Relink();
  ASSERT_EQ(LinkedSections(*object), (std::multiset<uint32_t>{0}));
  CRenderWorld& own = scene.Get().GetRenderWorld();
  {
    CScopedSceneContext nested;
    CScenePointLight local(placed);  // the nested world's own objects are unaffected
    object->SetPosition(Vec3{5, 2, 0});
    EXPECT_EQ(GetRenderWorld().GetLinkNodesInUse(), 0u);
    EXPECT_EQ(own.GetLinkNodesInUse(), 1u);
    object.reset();
    EXPECT_EQ(own.GetLinkNodesInUse(), 0u);
  }
  world.Free();
}

TEST_F(SceneObject, CreationStampIsTheLastTimestampInMillisecondsWhenMade) {
  struct StampCase {
    double seconds;
    uint32_t stamp;
  };
  const StampCase cases[] = {
      {0.0, 0},
      {1.5, 1500},
      {4294967.2955, 4294967295u},
      {4294967.2965, 0},  // the 32-bit millisecond counter wraps
      {-3.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    SetSceneObjectTimestamp(c.seconds);
    CScenePointLight light(ScenePointLightDescription{});
    EXPECT_EQ(light.GetCreationStamp(), c.stamp);
  }
  SetSceneObjectTimestamp(2.0);
  CSceneWorldModel early(SceneWorldModelDescription{});
  SetSceneObjectTimestamp(3.0);
  EXPECT_EQ(early.GetCreationStamp(), 2000u) << "a later timestamp leaves made objects alone";
  EXPECT_EQ(early.GetTimeBaseMs(), 2000u);
}

TEST_F(SceneObject, ColourExecutorsChangeTheirBytesOfTheWord) {
  ScenePointLightDescription description;
  description.colour = 0x11223344u;
  CScenePointLight light(description);
  EXPECT_EQ(light.GetColour(), 0x11223344u);
  light.CSceneObject::SetColor(0xAA, 0xBB, 0xCC);  // red, green, blue
  EXPECT_EQ(light.GetColour(), 0x11AABBCCu);
  light.SetAlpha(0x80);
  EXPECT_EQ(light.GetColour(), 0x80AABBCCu);
  light.SetColorWord(0x01020304u);
  EXPECT_EQ(light.GetColour(), 0x01020304u);
  light.SetColor(9, 8, 7);  // a light's own colour bytes, which leave the word alone
  EXPECT_EQ(light.GetColour(), 0x01020304u);
  EXPECT_EQ(light.GetUnreadColour()[0], 9);
  EXPECT_EQ(light.GetUnreadColour()[2], 7);
}

TEST_F(SceneObject, FlagFieldsTakeOnlyTheirLowBits) {
  CSceneWorldModel model(SceneWorldModelDescription{});
  const uint16_t start = model.GetFlags();
  model.SetFlagField7(0xFF);
  EXPECT_EQ(model.GetShadowLevel(), 3u);
  model.SetFlagField9(0xFD);
  EXPECT_EQ(model.GetDepthBiasPreset(), 5u);
  model.SetFlagField7(0x6);
  EXPECT_EQ(model.GetShadowLevel(), 2u);
  model.SetDrawFlag(2);  // low bit 0
  EXPECT_EQ(model.GetFlags() & kSceneObjectLit, 0);
  model.SetDrawFlag(3);
  EXPECT_NE(model.GetFlags() & kSceneObjectLit, 0);
  model.SetFadeFlag(1);
  EXPECT_NE(model.GetFlags() & kSceneObjectFadeBand, 0);
  // Nothing beyond the fields moved: placed, bounds and bits 12-15 are as they were.
  EXPECT_EQ(model.GetFlags() & 0xF061, start & 0xF061);
}

TEST_F(SceneObject, DescriptionsFillTheFlagWord) {
  SceneWorldModelDescription description;
  description.placed = true;
  description.lit = false;
  description.shadowLevel = 6;       // low two bits: 2
  description.depthBiasPreset = 13;  // low three bits: 5
  CSceneWorldModel model(description);
  EXPECT_EQ(model.GetFlags(), kSceneObjectPlaced | 2u << 7 | 5u << 9);
  EXPECT_EQ(model.GetKind(), kSceneObjectKindRenderable);

  CScenePointLight light(ScenePointLightDescription{});
  EXPECT_EQ(light.GetFlags(), kSceneObjectLit) << "lights are always lit";
  EXPECT_EQ(light.GetKind(), kSceneObjectKindLight);
}

TEST_F(SceneObject, SettingThePlacedFlagToItsValueDoesNotRelink) {
  CountingPointLight light(ScenePointLightDescription{});
  light.SetPlaced(false);
  EXPECT_EQ(light.placements, 0);
  light.SetPlaced(true);
  EXPECT_EQ(light.placements, 1);
  light.SetPlaced(true);
  EXPECT_EQ(light.placements, 1) << "same value: no relink";
  light.SetPosition(Vec3{1, 0, 0});
  EXPECT_EQ(light.placements, 2);
  light.SetPlaced(false);
  light.SetRange(4.0f);
  EXPECT_EQ(light.placements, 2) << "an object that is not placed is never placed by a relink";
  EXPECT_EQ(light.sectionLinks, kNoIndex);
}

TEST_F(SceneObject, TransformExecutorsRelinkWithTheirPartOfTheTransform) {
  ScenePointLightDescription description;
  description.placed = true;
  description.range = 1.0f;
  description.transform.scale = 3.0f;
  CountingPointLight light(description);
  light.SetRigidTransform(RigidTransform(Vec3{1, 2, 3}, QuarterTurnAboutY()));
  EXPECT_EQ(light.GetTransform().scale, 3.0f) << "a rigid transform keeps the scale";
  EXPECT_EQ(light.GetBounds()[3], 3.0f);
  light.SetScale(0.5f);
  EXPECT_EQ(light.GetBounds()[3], 0.5f);
  light.SetRotation(Quaternion{});
  light.SetTransform(ScaledTransform(Vec3{4, 5, 6}, Quaternion{}, 2.0f));
  EXPECT_EQ(light.GetBounds()[0], 4.0f);
  EXPECT_EQ(light.placements, 4);
}

TEST_F(SceneObject, OverrideListIsMadeOnFirstUseAndGoesWhenEmpty) {
  auto* block = new CParameterBlock();
  const TRenderRef<CParameterBlock> ref(block);
  block->Release();  // the test's hold is `ref`
  {
    CSceneWorldModel model(SceneWorldModelDescription{});
    EXPECT_EQ(model.GetMaterialOverrides(), nullptr);
    model.AddParameterOverride(7, TRenderRef<CParameterBlock>());
    EXPECT_EQ(model.GetMaterialOverrides(), nullptr) << "a null block adds nothing";

    model.AddParameterOverride(7, ref);
    model.AddParameterOverride(0, ref);
    ASSERT_NE(model.GetMaterialOverrides(), nullptr);
    EXPECT_EQ(model.GetMaterialOverrides()->Count(), 2u);
    EXPECT_EQ(block->GetRefCount(), 3);
    model.RemoveParameterOverride(7, ref);
    ASSERT_NE(model.GetMaterialOverrides(), nullptr);
    model.RemoveParameterOverride(0, ref);
    EXPECT_EQ(model.GetMaterialOverrides(), nullptr) << "the list goes with its last pair";
    EXPECT_EQ(block->GetRefCount(), 1);

    model.AddParameterOverride(1, ref);
    model.ClearParameterOverrides();
    EXPECT_EQ(model.GetMaterialOverrides(), nullptr);
    model.AddParameterOverride(2, ref);
    EXPECT_EQ(block->GetRefCount(), 2);
  }
  EXPECT_EQ(block->GetRefCount(), 1) << "destruction frees the list with its references";
}

}  // namespace
}  // namespace qv::test
