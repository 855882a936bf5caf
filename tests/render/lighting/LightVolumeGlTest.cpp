// Light volumes on the GL device (llvmpipe, EGL surfaceless) at 256 x 256, drawn by the light
// passes' volume routine with a flat test effect over a wall made by clearing the depth buffer: a
// volume crossing the wall lights it between the outside states and between the inside states
// alike, a volume wholly behind the wall lights nothing from outside, the inside states light the
// wall with the eye inside the volume, and overlapping volumes add. This checks the state blocks'
// culling, depth functions and the shapes' winding together on the device. Skipped where no EGL
// display can be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/drawprim/DrawPrimConstants.h"
#include "engine/render/lighting/DeferredLights.h"
#include "engine/render/lighting/LightPassDevice.h"
#include "engine/render/lighting/LightVolumes.h"
#include "engine/render/material/Material.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneLights.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/states/RenderStateBlocks.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimMaterialFixture.h"

namespace qv::test {
namespace {

constexpr char kVolumeEffect[] = "shaders\\test\\lightvolume.fxo";
constexpr char kVolumeMaterial[] = "materials\\test\\lightvolume.mat";
constexpr uint32_t kBlack = 0xFF000000u;

// The unit shape scaled by k_vHalfDims, placed by k_mObjectToWorld, projected by k_mObjectToClip;
// every covered pixel adds a quarter grey.
constexpr char kVolumeSource[] = R"(
float4x4 k_mObjectToClip;
float4x3 k_mObjectToWorld;
float3 k_vHalfDims;
glsl vertex VS_Volume {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  void main() {
    vec3 world = k_mObjectToWorld * vec4(inPosition * k_vHalfDims, 1.0);
    gl_Position = k_mObjectToClip * vec4(world, 1.0);
  }
}
glsl fragment PS_Volume {
  out vec4 outColor;
  void main() { outColor = vec4(0.25, 0.25, 0.25, 1.0); }
}
technique Translucent_Rigid {
  pass P0 { VertexShader = VS_Volume; PixelShader = PS_Volume; }
}
)";

// The wall: the whole view at distance 50 (near 1: depth 1 - 1 / 50).
constexpr float kWallDepth = 1.0f - 1.0f / 50.0f;

class LightVolumeGl : public DrawPrimMaterialTest<GlDrawPrimDevice> {
 protected:
  LightVolumeGl() { GetRenderCommandQueue().ClaimProducer(); }
  ~LightVolumeGl() override { GetRenderCommandQueue().ReleaseProducer(); }

  void SetUp() override {
    DrawPrimMaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    tools::CompiledEffect compiled;
    tools::EffectBuildError error;
    ASSERT_TRUE(tools::CompileEffectSource(kVolumeSource, "lightvolume.fx", compiled, error))
        << error.Format();
    const std::vector<uint8_t> effect = ContainerOf(compiled.payload);
    folder.WriteFile(NativeName(kVolumeEffect), std::string(effect.begin(), effect.end()));
    tools::MaterialContent content;
    content.effectName = kVolumeEffect;
    const std::vector<uint8_t> material = tools::WriteMaterial(content);
    folder.WriteFile(NativeName(kVolumeMaterial), std::string(material.begin(), material.end()));
    Lock(kVolumeEffect);
    Lock(kVolumeMaterial);
    Settle();
    material_ = CMaterialReference::Create(kVolumeMaterial);
    ASSERT_NE(material_, nullptr);
    ASSERT_NE(GetLoadedMaterial(material_->GetResource()), nullptr);
    // A 90 degree perspective view down +z from the origin, near 1.
    scene.DropTo(RenderMachineState::kTargetBound);
    ASSERT_TRUE(GetRenderStateMachine().SetPerspectiveView(RigidTransform(), 1.5707964f, 1.5707964f,
                                                           NormalisedRect{}, 1.0f, 1000.0f));
    const CViewState& view = GetRenderStateMachine().GetView();
    pass.params = &params;
    pass.worldToView = view.worldToView;
    pass.viewToWorld = view.viewToWorld;
    pass.worldToClip = view.worldToClip;
    pass.nearCornerRadius = std::sqrt(3.0f);
    pass.device = &lightDevice;
    ASSERT_EQ(
        device->Clear(0, nullptr,
                      devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil,
                      kBlack, kWallDepth, 0),
        devicekit::kOk);
  }

  void TearDown() override {
    if (material_ != nullptr) material_->Release();
    if (deviceBase.Made()) {
      EXPECT_EQ(devicekit::gl::GetGlErrorCount(device), 0u) << "GL reported errors (see the log)";
    }
    DrawPrimMaterialTest::TearDown();
  }

  // A point light of the range at the position, drawn between the inside or outside states.
  void DrawSphere(const Vec3& position, float range, bool inside) {
    ScenePointLightDescription description;
    description.transform.position = position;
    description.range = range;
    CScenePointLight light(description);
    WriteSphereConstants(light);
    ASSERT_TRUE(BeginDeferredLightingStates());
    DrawLightVolume(pass, LightDrawShape::kSphere, material_->GetResource(), inside, true, 0, 0);
    EndDeferredLightingStates();
  }

  void WriteSphereConstants(const CSceneLight& light) {
    // The point renderer's own constants, without its material check (the test material is not
    // the light's).
    const Vec3 half{light.GetRange(), light.GetRange(), light.GetRange()};
    WriteGlobalConstant(shader_constants::k_vHalfDims, half);
    WriteGlobalConstant(shader_constants::k_mObjectToWorld, LightObjectToWorld(light));
  }

  // The set's colour after its target ends, 0xAARRGGBB, rows top first.
  std::vector<uint32_t> Read() {
    scene.DropTo(RenderMachineState::kInFrame);
    std::vector<uint32_t> pixels(kSceneSize * kSceneSize);
    devicekit::ITexture* staging = nullptr;
    EXPECT_EQ(device->CreateTexture(kSceneSize, kSceneSize, 1, 0, devicekit::Format::A8R8G8B8,
                                    devicekit::Pool::SystemMem, &staging),
              devicekit::kOk);
    if (staging == nullptr) return {};
    devicekit::ISurface* source = nullptr;
    devicekit::ISurface* destination = nullptr;
    scene.Set()->GetColorTexture()->GetSurfaceLevel(0, &source);
    staging->GetSurfaceLevel(0, &destination);
    EXPECT_EQ(device->GetRenderTargetData(source, destination), devicekit::kOk);
    devicekit::LockedRect locked;
    EXPECT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
    for (uint32_t y = 0; y < kSceneSize; ++y) {
      std::memcpy(&pixels[y * kSceneSize],
                  static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  kSceneSize * sizeof(uint32_t));
    }
    staging->UnlockRect(0);
    source->Release();
    destination->Release();
    staging->Release();
    return pixels;
  }

  static uint32_t Grey(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[y * kSceneSize + x] & 0xFFu;
  }

  CMaterialReference* material_ = nullptr;
  RenderSceneParams params;
  BoundTargetRecord unusedTarget;
  CDeviceLightPassDevice lightDevice{unusedTarget, PixelRect{0, 0, 256, 256}};
  DeferredLightPass pass;
  CScopedSceneContext sceneContext;
};

// A quarter grey, as the target stores it.
constexpr uint32_t kQuarter = 64;

TEST_F(LightVolumeGl, AVolumeCrossingTheWallLightsItFromOutsideAndInsideStatesAlike) {
  // Radius 10 at depth 50, on the wall: about 26 pixels around the centre.
  std::vector<uint32_t> images[2];
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside states" : "outside states");
    if (inside) {
      scene.Reach(RenderMachineState::kTargetBound);
      ASSERT_TRUE(GetRenderStateMachine().SetPerspectiveView(RigidTransform(), 1.5707964f, 1.5707964f,
                                                             NormalisedRect{}, 1.0f, 1000.0f));
      // Colour only: the wall's depth stays.
      ASSERT_EQ(device->Clear(0, nullptr, devicekit::clear::kTarget, kBlack, 1.0f, 0), devicekit::kOk);
    }
    DrawSphere(Vec3{0, 0, 50}, 10.0f, inside);
    images[inside ? 1 : 0] = Read();
    const std::vector<uint32_t>& pixels = images[inside ? 1 : 0];
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] :
         {std::pair{128u, 128u}, {113u, 128u}, {143u, 128u}, {128u, 113u}, {128u, 143u}}) {
      EXPECT_NEAR(Grey(pixels, x, y), kQuarter, 1) << "(" << x << ", " << y << ")";
    }
    for (const auto& [x, y] : {std::pair{10u, 10u}, {128u, 90u}, {170u, 128u}}) {
      EXPECT_EQ(Grey(pixels, x, y), 0u) << "(" << x << ", " << y << ")";
    }
  }
}

TEST_F(LightVolumeGl, BehindTheWallNothingIsLitAndOverlappingVolumesAdd) {
  DrawSphere(Vec3{0, 0, 80}, 10.0f, false);  // wholly behind the wall
  DrawSphere(Vec3{-4, 0, 50}, 10.0f, false);
  DrawSphere(Vec3{4, 0, 50}, 10.0f, false);
  const std::vector<uint32_t> pixels = Read();
  ASSERT_FALSE(pixels.empty());
  EXPECT_NEAR(Grey(pixels, 128, 128), 2 * kQuarter, 1) << "both volumes cover the centre";
  // x = -14 at depth 50 is pixel 128 - 128 x 14 / 50 = 92: the left volume only.
  EXPECT_NEAR(Grey(pixels, 94, 128), kQuarter, 1);
  EXPECT_EQ(Grey(pixels, 128, 90), 0u) << "above both";
}

TEST_F(LightVolumeGl, WithTheEyeInsideTheInsideStatesLightTheWall) {
  // Range 80 around (0, 0, 40): the eye and the whole visible wall lie inside.
  DrawSphere(Vec3{0, 0, 40}, 80.0f, true);
  const std::vector<uint32_t> pixels = Read();
  ASSERT_FALSE(pixels.empty());
  for (const auto& [x, y] : {std::pair{128u, 128u}, {5u, 5u}, {250u, 128u}, {128u, 250u}}) {
    EXPECT_NEAR(Grey(pixels, x, y), kQuarter, 1) << "(" << x << ", " << y << ")";
  }
}

}  // namespace
}  // namespace qv::test
