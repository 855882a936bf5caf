// Lights: each kind's deferred material, the values its description and executors set, the unit
// value's clamp and the textures held by name.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/scene/SceneTestSupport.h"

namespace qv::test {
namespace {

// Checks what the light classes store and hold. The tests build lights from descriptions, change
// them through their setters and read the result back through getters, bounds or the count of live
// resource handles. Materials and textures are references owned by a light, so the handle counts
// are taken only after the lights have been destroyed. The size setters are checked through the
// world bounds, which must follow without a separate Relink.
class SceneLight : public SceneTest {};

TEST_F(SceneLight, EachKindDrawsWithItsOwnDeferredMaterial) {
  struct KindCase {
    std::function<std::unique_ptr<CSceneLight>()> make;
    uint8_t type;
    const char* material;
  };
  const KindCase cases[] = {
      {[] { return std::make_unique<CScenePointLight>(ScenePointLightDescription{}); }, kSceneLightPoint,
       "materials\\0dev\\engine\\deferred_pointlight.mat"},
      {[] { return std::make_unique<CSceneDirectionalLight>(SceneDirectionalLightDescription{}); },
       kSceneLightDirectional, "materials\\0dev\\engine\\deferred_directionallight.mat"},
      {[] { return std::make_unique<CSceneSpotProjector>(SceneSpotProjectorDescription{}); },
       kSceneLightSpotProjector, "materials\\0dev\\engine\\deferred_spotprojector.mat"},
      {[] { return std::make_unique<CSceneCubeProjector>(SceneCubeProjectorDescription{}); },
       kSceneLightCubeProjector, "materials\\0dev\\engine\\deferred_cubeprojector.mat"},
      {[] { return std::make_unique<CSceneStaticLightVolume>(SceneStaticLightVolumeDescription{}); },
       kSceneLightStaticVolume, "materials\\0dev\\engine\\deferred_slv.mat"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.material);
    std::unique_ptr<CSceneLight> light = c.make();
    EXPECT_EQ(light->GetLightType(), c.type);
    ASSERT_NE(light->GetMaterial(), nullptr);
    EXPECT_STREQ(light->GetMaterial()->GetName(), c.material);

    // Declared inside the loop so that this reference, like the light, is dropped at the end of
    // each pass; one that outlived the loop would keep the count below from reaching zero.
    ResourceHandleRef other;
    ASSERT_TRUE(GetResourceHandle("materials\\lights\\custom.mat", other));
    light->SetMaterial(TRenderRef<ResourceHandle>(other.Get()));
    EXPECT_EQ(light->GetMaterial(), other.Get());
    // An empty reference is valid and leaves the light without a material; the default one does
    // not come back.
    light->SetMaterial(TRenderRef<ResourceHandle>());
    EXPECT_EQ(light->GetMaterial(), nullptr);
  }
  // Zero here means that neither construction nor the two replacements left a reference behind for
  // any kind of light.
  EXPECT_EQ(CountResourceHandles(), 0u);
}

TEST_F(SceneLight, DescriptionAndExecutorsSetTheLightValues) {
  SceneSpotProjectorDescription description;
  description.sortKey = 4;
  description.listSelector = 1;
  description.shadowReceiver = 1;
  // The lowest byte is blue: 0x30 blue, 0x20 green, 0x10 red. The light stores red first, so the
  // getter's bytes come out as 0x10, 0x20, 0x30.
  description.specularColour = 0x00102030u;  // blue first
  description.minimumDetailLevel = 2;
  description.sectionShadowLevel = 3;
  description.objectShadowLevel = 1;
  description.range = 12.0f;
  description.intensityFadeNear = 40.0f;
  description.intensityFadeFar = 60.0f;
  description.intensity = 2.5f;
  description.shadowFadeNear = 5.0f;
  description.shadowFadeFar = 9.0f;
  description.coneAngles[0] = 0.5f;
  description.coneAngles[1] = 0.75f;
  description.nearDistance = 0.25f;
  CSceneSpotProjector spot(description);
  EXPECT_EQ(spot.GetSortKey(), 4);
  EXPECT_EQ(spot.GetListSelector(), 1);
  EXPECT_EQ(spot.GetShadowReceiver(), 1);
  EXPECT_EQ(spot.GetSpecularColour()[0], 0x10);  // red
  EXPECT_EQ(spot.GetSpecularColour()[1], 0x20);
  EXPECT_EQ(spot.GetSpecularColour()[2], 0x30);  // blue
  EXPECT_EQ(spot.GetUnreadColour()[1], 255) << "the unread bytes start at 255";
  EXPECT_EQ(spot.GetSectionShadowLevel(), 3);
  EXPECT_EQ(spot.GetIntensityFadeFar(), 60.0f);
  EXPECT_EQ(spot.GetConeAngles()[1], 0.75f);
  EXPECT_EQ(spot.GetNearDistance(), 0.25f);

  // The setter names do not say which value they write; the getters below do. Byte 1 is the sort
  // key, the second colour is the specular colour, the float pair is the intensity fade and the
  // single float is the intensity. The projection pair holds the cone angles and the projection
  // float the near distance.
  spot.SetSettingByte1(9);
  spot.SetSettingByte2(0);
  spot.SetSettingByte3(0);
  spot.SetSecondColor(1, 2, 3);
  // 0x104 does not fit in a byte, so it is cut to 0x04 and the minimum detail level reads 4.
  spot.SetSettingBytes(0x104, 5, 6);  // low bytes kept
  spot.SetFloatPair(1.0f, 2.0f);
  spot.SetFloat(0.5f);
  spot.SetShadowFadePair(7.0f, 8.0f);
  spot.SetProjectionPair(0.1f, 0.2f);
  spot.SetProjectionFloat(3.0f);
  EXPECT_EQ(spot.GetSortKey(), 9);
  EXPECT_EQ(spot.GetShadowReceiver(), 0);
  EXPECT_EQ(spot.GetSpecularColour()[2], 3);
  EXPECT_EQ(spot.GetMinimumDetailLevel(), 4);
  EXPECT_EQ(spot.GetObjectShadowLevel(), 6);
  EXPECT_EQ(spot.GetIntensityFadeNear(), 1.0f);
  EXPECT_EQ(spot.GetIntensity(), 0.5f);
  EXPECT_EQ(spot.GetShadowFadeFar(), 8.0f);
  EXPECT_EQ(spot.GetConeAngles()[0], 0.1f);
  EXPECT_EQ(spot.GetNearDistance(), 3.0f);

  // The directional light's pair is its shadow fade; the light's own intensity fade stays.
  CSceneDirectionalLight box(SceneDirectionalLightDescription{});
  box.SetFloatPair(11.0f, 12.0f);
  // Naming the base class reaches its version of the setter past the directional light's own, so
  // both pairs can be set on one object and shown not to overlap.
  box.CSceneLight::SetFloatPair(21.0f, 22.0f);
  EXPECT_EQ(box.GetShadowFadeNear(), 11.0f);
  EXPECT_EQ(box.GetIntensityFadeNear(), 21.0f);
  box.SetVector(Vec3{0, 1, 0});
  EXPECT_EQ(box.GetVector(), (Vec3{0, 1, 0}));
}

TEST_F(SceneLight, UnitValueIsClampedAndNaNBecomesZero) {
  struct UnitCase {
    float given;
    float kept;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN compares false with everything, so a clamp made of plain comparisons can let it through,
  // depending on how they are written. Both signs of it must end up as 0, while the infinities go
  // to the nearer end of the range.
  const UnitCase cases[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.25f, 0.0f}, {7.0f, 1.0f},
                            {inf, 1.0f},  {-inf, 0.0f}, {nan, 0.0f},  {-nan, 0.0f}};
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.given);
    ScenePointLightDescription description;
    description.unitValue = c.given;
    CScenePointLight light(description);
    EXPECT_EQ(light.GetUnitValue(), c.kept) << "from the description";
    // Moves the value away from what the constructor stored, so a setter that ignored its input
    // would leave 0.3 and fail.
    light.SetUnitValue(0.3f);
    light.SetUnitValue(c.given);
    EXPECT_EQ(light.GetUnitValue(), c.kept) << "from the executor";
  }
}

TEST_F(SceneLight, TexturesAreHeldByNameAndReleasedWithTheLight) {
  {
    // The inner scope destroys all four lights before the handles are counted.
    CSceneStaticLightVolume volume(SceneStaticLightVolumeDescription{});
    volume.SetTexture0("textures\\light\\neg.tex");
    volume.SetTexture1("textures\\light\\pos.tex");
    volume.SetTexture2("textures\\light\\flicker.txanm");
    // The kind follows from the name's extension: .tex gives a texture resource and .txanm an
    // animated texture.
    EXPECT_EQ(volume.GetTexture(0).GetKind(), CParameterValue::kTextureResource);
    EXPECT_EQ(volume.GetTexture(2).GetKind(), CParameterValue::kAnimatedTexture);
    // A name of no known kind does not keep the old texture: the slot that held pos.tex becomes
    // empty.
    volume.SetTexture1("textures\\light\\pos.bmp");  // no texture kind answers to it
    EXPECT_EQ(volume.GetTexture(1).GetKind(), CParameterValue::kNone);

    CSceneDirectionalLight box(SceneDirectionalLightDescription{});
    box.SetTexture0("textures\\light\\projection.tex");
    box.SetTexture1("textures\\light\\attenuation.tex");
    EXPECT_NE(box.GetTexture(0).GetObject(), box.GetTexture(1).GetObject());

    CSceneSpotProjector spot(SceneSpotProjectorDescription{});
    spot.SetTexture("textures\\light\\gobo.tex");
    spot.SetTexture("textures\\light\\gobo.tex");  // the same again holds one reference
    CSceneCubeProjector cube(SceneCubeProjectorDescription{});
    cube.SetTexture("textures\\light\\cube.tex");
    cube.SetTexture("");
    EXPECT_EQ(cube.GetTexture().GetKind(), CParameterValue::kNone);
  }
  EXPECT_EQ(CountResourceHandles(), 0u) << "every texture reference went with its light";
}

TEST_F(SceneLight, SizeSettersRelinkPlacedLights) {
  SceneStaticLightVolumeDescription description;
  description.placed = true;
  description.halfSize = {1, 1, 1};
  CSceneStaticLightVolume volume(description);
  volume.Relink();
  // The volume was linked with half sizes of 1, so max x was 1. Reading 2 and 4 afterwards shows
  // that the setter recomputed the bounds.
  volume.SetHalfSize(Vec3{2, 3, 4});
  EXPECT_EQ(volume.GetBounds()[4], 2.0f);
  EXPECT_EQ(volume.GetBounds()[6], 4.0f);

  SceneDirectionalLightDescription boxDescription;
  boxDescription.placed = true;
  CSceneDirectionalLight box(boxDescription);
  // This light was never linked by hand, so its bounds come from the setter alone. Only z is
  // one-sided: the length of 10 runs from 0 to 10.
  box.SetBoxSize(Vec3{1, 1, 10});
  EXPECT_EQ(box.GetBounds()[2], 0.0f) << "the box starts at the light";
  EXPECT_EQ(box.GetBounds()[6], 10.0f);

  ScenePointLightDescription pointDescription;
  pointDescription.placed = true;
  CScenePointLight point(pointDescription);
  // Float 3 is the sphere's radius, equal to the range because the default placement does not
  // scale it.
  point.SetRange(6.0f);
  EXPECT_EQ(point.GetBounds()[3], 6.0f);
}

}  // namespace
}  // namespace qv::test
