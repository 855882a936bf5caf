// Shadows of a box in pixels: a slab (the arena's glass-pane mesh laid flat, 90 x 3 x 80, in the
// crates' opaque material) held 60 units over the south room's floor casts a shadow onto it under
// the outdoor light's cascades and under a shadowed spot projector's own map. The floor where the
// shadow falls is darker than the floor lit beside it, and shows the ambient light alone.
#include <gtest/gtest.h>

#include "engine/model/render/ModelRenderObject.h"
#include "tests/render/pixels/ScenePixelsFixture.h"

namespace qv::test {
namespace {

constexpr Vec3 kSlab{-500.0f, 60.0f, -600.0f};
constexpr float kAmbient = 0.1f;

ProbeView SlabView() {
  ProbeView view;
  const float back = 450.0f;
  const float up = 260.0f;
  view.camera.position = Vec3{kSlab.x, up, kSlab.z - back};
  view.camera.rotation = YawPitch(0.0f, std::atan2(up, back));
  return view;
}

class ShadowPixelsTest : public ScenePixelsTest {
 protected:
  void SetUp() override {
    ScenePixelsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SceneModelInstanceDescription slab;
    slab.transform.position = kSlab;
    // Turned a quarter about +x: the pane's thin z becomes the slab's thickness along y.
    slab.transform.rotation = Quaternion{0.70710678f, 0.0f, 0.0f, 0.70710678f};
    slab.placed = true;
    slab.drawList = 1;
    slab.shadowLevel = 0;
    slab.localSphere.radius = 61.0f;
    CSceneRenderableHandle* handle = nullptr;
    static_cast<IRenderer&>(renderer).CreateModelRenderObject(slab, handle);
    ASSERT_NE(handle, nullptr);
    renderables.push_back(handle);
    ASSERT_EQ(handle->GetType(), kRenderableTypeModelInstance);
    auto* model = static_cast<CModelRenderObject*>(handle);
    model->LoadMesh("models\\glass.mesh");
    model->RequestMesh("models\\glass.mesh");
    model->SetRenderString(0, "materials\\arena\\crate.mat");
  }

  // Draws until the slab's shadow shows (the point under it darker than `lit`), then probes: the
  // floor point `shadowed` reads the ambient light alone, `lit` clearly more (with `litLight` not
  // negative: exactly the floor under that much linear light).
  void ExpectShadowAt(const RenderSceneParams& params, uint32_t lights, const Vec3& shadowed, const Vec3& lit,
                      float litLight = -1.0f) {
    const ProbeView view = SlabView();
    DrawViewUntilLoaded(view, params, lights);
    ASSERT_FALSE(HasFatalFailure());
    PixelImage image;
    for (int i = 0; i < kMostLoadFrames; ++i) {
      image = Draw(view, params);
      ASSERT_FALSE(HasFatalFailure());
      const Vec3 s = Project(view, shadowed);
      const Vec3 l = Project(view, lit);
      if (image.Luma(s.x, s.y) + 10.0f < image.Luma(l.x, l.y)) break;
    }
    const Vec3 s = Project(view, shadowed);
    const Vec3 l = Project(view, lit);
    const Vec3 inShadow = image.Mean(s.x, s.y, 1);
    const Vec3 beside = image.Mean(l.x, l.y, 1);
    const Vec3 ambientOnly = LitBytes(kFloorColour, kAmbient);
    EXPECT_NEAR(inShadow.x, ambientOnly.x, 3.0f) << "the shadow shows the ambient light alone";
    EXPECT_NEAR(inShadow.y, ambientOnly.y, 3.0f);
    EXPECT_NEAR(inShadow.z, ambientOnly.z, 3.0f);
    EXPECT_GT(beside.x + beside.y + beside.z, inShadow.x + inShadow.y + inShadow.z + 60.0f)
        << "lit beside the shadow: " << beside.x << ", " << beside.y << ", " << beside.z;
    if (litLight >= 0.0f) {
      const Vec3 expected = LitBytes(kFloorColour, litLight);
      EXPECT_NEAR(beside.x, expected.x, 3.0f) << "the lit floor";
      EXPECT_NEAR(beside.y, expected.y, 3.0f);
      EXPECT_NEAR(beside.z, expected.z, 3.0f);
    }
  }
};

TEST_F(ShadowPixelsTest, TheSlabShadowsTheFloorUnderTheOutdoorLight) {
  RenderSceneParams params = SunlitSceneParams();
  params.ambientColour = Vec3{kAmbient, kAmbient, kAmbient};
  // Straight down: the shadow lies under the slab, the walls' shadows stay at the walls.
  params.outdoorLight.direction = Vec3{0.0f, -1.0f, 0.0f};
  // No specular colour: the lit floor takes the ambient tenth and the full white light (N.L 1).
  params.outdoorLight.secondColour = 0xFF000000u;
  ExpectShadowAt(params, 1, Vec3{kSlab.x, 0.0f, kSlab.z}, Vec3{kSlab.x - 120.0f, 0.0f, kSlab.z},
                 kAmbient + 1.0f);
  EXPECT_EQ(stats.counts.shadowLights, 3u) << "the three cascades' slots";
}

TEST_F(ShadowPixelsTest, TheSlabShadowsTheFloorUnderAShadowedSpot) {
  RenderSceneParams params = DarkSceneParams();
  params.ambientColour = Vec3{kAmbient, kAmbient, kAmbient};
  SceneSpotProjectorDescription spot;
  // Looking straight down (+z turned onto -y) from 190 units over the floor (inside the room's
  // section, where its caster search starts); its cone reaches tan(0.5) x 190 = 104 units out on
  // the floor, and the slab's shadow 66 by 58 units.
  spot.transform.position = Vec3{kSlab.x, 190.0f, kSlab.z};
  spot.transform.rotation = Quaternion{0.70710678f, 0.0f, 0.0f, 0.70710678f};
  spot.placed = true;
  spot.listSelector = 1;
  spot.shadowReceiver = 1;
  spot.sectionShadowLevel = 2;
  spot.objectShadowLevel = 2;
  spot.range = 600.0f;
  spot.coneAngles[0] = spot.coneAngles[1] = 0.5f;
  spot.nearDistance = 1.0f;
  spot.specularColour = 0;
  spot.intensity = 3.0f;
  CSceneSpotProjectorHandle* handle = nullptr;
  renderer.handle.CreateSpotProjector(spot, handle);
  ASSERT_NE(handle, nullptr);
  lights.push_back(handle);
  handle->SetMaterial(LightMaterial("materials\\0dev\\engine\\deferred_spotprojector.mat"));
  // A spot without a texture projects the default texture, black. The sample's ground (a green
  // grid of 4 x 4 cells) lights the middles of its cells: probes a quarter of the map apart.
  handle->SetTexture("textures\\ground.tex");
  const float quarter = 0.25f * 2.0f * 104.0f;
  ExpectShadowAt(params, 1, Vec3{kSlab.x - quarter / 2.0f, 0.0f, kSlab.z - quarter / 2.0f},
                 Vec3{kSlab.x - 1.5f * quarter, 0.0f, kSlab.z - quarter / 2.0f});
  EXPECT_EQ(stats.counts.shadowLights, 1u) << "the spot's own slot";
}

}  // namespace
}  // namespace qv::test
