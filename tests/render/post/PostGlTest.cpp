// A smoke test of the post effects on the GL device (llvmpipe, EGL surfaceless): every post
// material loaded with one small effect (a flat grey for each of its techniques), a view set with
// every effect group, then ambient occlusion, fog and the whole post chain. It raises no GL error
// and leaves the view non-black. Skipped where no EGL display can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/material/Material.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostPassBackend.h"
#include "engine/render/post/PostTargets.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimEffects.h"
#include "tests/render/drawprim/DrawPrimScene.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/material/MaterialWriter.h"

namespace qv::test {
namespace {

// The effect file is written under this path and the material refers to it by the same string, so
// the two must stay identical.
constexpr char kEffect[] = "shaders\\test\\postgrey.fxo";

// Techniques 0 to 2 (the Gaussian blur's three), each one pass of a flat grey.
constexpr char kEffectSource[] = R"(
glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  void main() { gl_Position = vec4(inPosition, 0.5, 1.0); }
}
glsl fragment PS_Grey {
  out vec4 outColor;
  void main() { outColor = vec4(0.5, 0.5, 0.5, 1.0); }
}
technique Translucent_Rigid { pass P0 { AlphaBlendEnable = false; VertexShader = VS_Screen; PixelShader = PS_Grey; } }
technique Translucent_Rigid_MeshType1 { pass P0 { AlphaBlendEnable = false; VertexShader = VS_Screen; PixelShader = PS_Grey; } }
technique Translucent_Rigid_MeshType2 { pass P0 { AlphaBlendEnable = false; VertexShader = VS_Screen; PixelShader = PS_Grey; } }
)";

// Resource names use backslashes while the test folder is written through the host's file system,
// so a name is converted only for writing. Locks use the original form.
std::string NativeName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Runs the chain without the game's content: it compiles one tiny effect, writes it and the
// materials into a test folder, and loads them through the resource system. That keeps the test on
// the passes and the device rather than on the shipped shaders.
class PostGlTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    if (HasFatalFailure()) return;
    // The types are registered before the GL device is tried, so typesAdded is already true if
    // Make skips the test, and TearDown still removes them.
    for (const auto& [name, type] : {std::pair{kMaterialTypeName, CreateMaterialResourceType()},
                                     std::pair{kFxoTypeName, CreateFxoResourceType()}}) {
      ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
      type->Release();
    }
    typesAdded = true;
    gl.Make();
    // A skip or failure inside Make does not end SetUp, and the steps below need a working device.
    if (HasFatalFailure() || IsSkipped()) return;
    // This comes after Make, because finishing an effect needs the device, and before Build, which
    // would otherwise find no materials.
    WritePostMaterials();
    scene.Build();
    if (HasFatalFailure()) return;
    InstallPostEffectGroupMakers();
    ASSERT_TRUE(InitAmbientOcclusion() && InitVelocityPass() && InitBloom());
  }

  void TearDown() override {
    if (gl.Made()) {
      // The set is dropped while the makers and shared blocks still exist, since its effect groups
      // came from them.
      set.Reset();
      ShutdownBloom();
      ShutdownVelocityPass();
      ShutdownAmbientOcclusion();
      SetPostEffectGroupMakers(PostEffectGroupMakers{});
      scene.Unwind();
    }
    // The base class takes its resources down before their types leave the registry, and the
    // device outlives both.
    ResourceCoreTest::TearDown();
    if (typesAdded) {
      GetResourceTypeRegistry().Remove(kMaterialTypeName);
      GetResourceTypeRegistry().Remove(kFxoTypeName);
    }
    gl.Release();
  }

  // The effect, and one material of it under each post material's name, loaded before the
  // system resources ask for them.
  void WritePostMaterials() {
    tools::CompiledEffect compiled;
    tools::EffectBuildError error;
    // The error text goes into the failure message, because a mistake in the embedded source would
    // otherwise be hard to find.
    ASSERT_TRUE(tools::CompileEffectSource(kEffectSource, "postgrey.fx", compiled, error)) << error.Format();
    const std::vector<uint8_t> effect = ContainerOf(compiled.payload);
    folder.WriteFile(NativeName(kEffect), std::string(effect.begin(), effect.end()));
    // The lock asks for the load and keeps the effect in use. The materials below name it, so it
    // is requested first.
    Lock(kEffect);
    tools::MaterialContent content;
    content.effectName = kEffect;
    // The same bytes serve for each material, as only the file name differs.
    const std::vector<uint8_t> material = tools::WriteMaterial(content);
    // Covers the materials numbered below kVelocity. One added after it would get no file here.
    for (uint32_t i = 0; i < static_cast<uint32_t>(PostMaterial::kVelocity); ++i) {
      const std::string name =
          std::string("materials\\0dev\\engine\\") + PostMaterialName(static_cast<PostMaterial>(i));
      folder.WriteFile(NativeName(name), std::string(material.begin(), material.end()));
      Lock(name.c_str());
    }
    // Loading has two halves: Serve handles the requests made by the locks, then Finalise
    // completes them on the render queue, which is the queue both types were registered with.
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

  bool typesAdded = false;
  GlDrawPrimDevice gl;
  DrawPrimScene scene;
  SetHolder set;
};

TEST_F(PostGlTest, TheWholeChainRaisesNoGlErrorAndLeavesTheViewLit) {
  constexpr uint32_t kWidth = 64;
  constexpr uint32_t kHeight = 32;
  const uint32_t flags = target_flags::kDepth | target_flags::kLastFrame | target_flags::kBloom |
                         target_flags::kVelocity | target_flags::kAmbientOcclusion;
  ASSERT_TRUE(CreateRenderTargetSet(kWidth, kHeight, flags, devicekit::Format::A8R8G8B8, set.Slot()));
  scene.DropTo(RenderMachineState::kInFrame);
  CRenderStateMachine& machine = GetRenderStateMachine();
  // Starting from black means that any light in the final picture was put there by a draw, which
  // makes the last check a real proof that the passes drew.
  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 1, IntPair{}, 0));  // cleared to black
  ASSERT_TRUE(machine.SetPerspectiveView(RigidTransform{}, 1.2f, 0.9f, NormalisedRect{}, 1.0f, 1000.0f));

  RenderSceneParams params;
  params.bloom.enable = 1;
  params.bloom.radialBlurEnable = 1;
  params.vignette.enable = 1;
  params.fog.mode = 1;
  // The bloom constants and the radial blur matrix are read while the chain draws, so both are set
  // before it.
  SetBloomConstants(ReadBloomSettings(params));
  SetRadialBlurMatrix(machine.GetView().worldToClip);
  const PostView view{set.Get(), &params, &machine.GetView()};
  ComputeAmbientOcclusion(view);
  ApplyAmbientOcclusion(view);
  // The overlay is drawn only when SetFogConstants reports that fog is on, which mode 1 makes
  // true.
  if (SetFogConstants(view)) DrawFogOverlay();
  RenderPostChain(view);
  EXPECT_EQ(machine.GetTarget().set.Get(), set.Get());
  // The view closes before its target, in the reverse of the order they were opened, and both are
  // closed before the picture is read.
  ASSERT_TRUE(machine.EndView());
  ASSERT_TRUE(machine.EndTarget(0));

  devicekit::ITexture* staging = nullptr;
  ASSERT_EQ(gl.device->CreateTexture(kWidth, kHeight, 1, 0, devicekit::Format::A8R8G8B8,
                                     devicekit::Pool::SystemMem, &staging),
            devicekit::kOk);
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  // Each surface handed out carries a reference, so both are released below along with the staging
  // texture.
  set->GetColorTexture()->GetSurfaceLevel(0, &source);
  staging->GetSurfaceLevel(0, &destination);
  EXPECT_EQ(gl.device->GetRenderTargetData(source, destination), devicekit::kOk);
  devicekit::LockedRect locked;
  ASSERT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
  uint32_t centre = 0;
  // The centre pixel is at row 16 and column 32, so its offset is 16 * pitch + 128. The pitch
  // comes from the lock, as rows may be padded.
  std::memcpy(&centre,
              static_cast<const uint8_t*>(locked.bits) + (kHeight / 2) * locked.pitch + (kWidth / 2) * 4, 4);
  staging->UnlockRect(0);
  source->Release();
  destination->Release();
  staging->Release();
  // Only the colour bits count. Alpha could be nonzero in a picture that is still black.
  EXPECT_NE(centre & 0x00FFFFFFu, 0u) << std::hex << centre;
  EXPECT_EQ(devicekit::gl::GetGlErrorCount(gl.device), 0u) << "GL reported errors (see the log)";
}

}  // namespace
}  // namespace qv::test
