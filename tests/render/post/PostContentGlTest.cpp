// The post chain on the GL device (llvmpipe, EGL surfaceless) with the scene's effects as the game
// ships them: the system resources load every post material from the built content, then a view
// with every effect group runs ambient occlusion, fog and the whole post chain over a grey
// picture. No GL error, and the picture is still lit afterwards. Skipped where no EGL display can
// be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/material/Material.h"
#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostConstants.h"
#include "engine/render/post/PostEffects.h"
#include "engine/render/post/PostTargets.h"
#include "engine/render/system/RenderLoadWait.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/files/FileMgr.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimScene.h"

namespace qv::test {
namespace {

// The build folder of the game's content, in the engine's path form.
std::string ContentFolder() {
  std::string path = QV_SCENE_CONTENT_DIR;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Brings up the GL device, the content mount, the resource types, the loader and the scene in that
// order, since each step relies on earlier ones. SetUp can stop partway by skipping or failing, so
// TearDown asks what was really made before undoing it.
class PostContentGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl.Make();
    // A skip or fatal failure inside Make returns only from Make, so SetUp has to look for it and
    // stop by itself.
    if (HasFatalFailure() || IsSkipped()) return;
    mount = GetFileMgr().Mount(ContentFolder().c_str());
    ASSERT_NE(mount, nullptr);
    // The types have to be known before the loader starts on files of these kinds. Release gives
    // up the reference from creation, which leaves the registry holding the type until TearDown
    // removes it.
    for (const auto& [name, type] : {std::pair{kMaterialTypeName, CreateMaterialResourceType()},
                                     std::pair{kFxoTypeName, CreateFxoResourceType()}}) {
      ASSERT_TRUE(GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender));
      type->Release();
    }
    typesAdded = true;
    ASSERT_TRUE(GetResourceMgr().StartLoader());
    scene.Build();
    if (HasFatalFailure()) return;
    // A material's effect loads when a draw first asks for it; here every one is held loaded.
    for (uint32_t i = 0; i < static_cast<uint32_t>(EngineMaterial::kCount); ++i) {
      const CMaterialBinding* material =
          GetLoadedMaterial(GetSystemResources().GetMaterial(static_cast<EngineMaterial>(i)));
      // Engine materials without a loaded binding or an effect are passed over here. The test
      // itself insists on the few it cannot do without.
      if (material == nullptr || material->GetActiveEffect() == nullptr) continue;
      material->GetActiveEffect()->LockAndQueue();
      // The handle is kept so that TearDown can undo exactly the locks taken here. An effect
      // shared by several materials is locked and listed once for each.
      lockedEffects.emplace_back();
      lockedEffects.back().Assign(material->GetActiveEffect());
    }
    // The locks above only queue the loads, so without this wait the first frame could draw before
    // its effects are ready.
    ASSERT_TRUE(WaitForRenderLoads(CSystemResources::kLoadWaitLimitMs));
    // The makers must be in place before the test creates its target set, because they build the
    // set's effect groups.
    InstallPostEffectGroupMakers();
    ASSERT_TRUE(InitAmbientOcclusion() && InitVelocityPass() && InitBloom());
  }

  void TearDown() override {
    if (gl.Made()) {
      // The set goes first, while the makers that built its effect groups are still installed.
      set.Reset();
      ShutdownBloom();
      ShutdownVelocityPass();
      ShutdownAmbientOcclusion();
      SetPostEffectGroupMakers(PostEffectGroupMakers{});
      // Unlocking goes through the handles, so it has to come before the list is cleared.
      for (ResourceHandleRef& effect : lockedEffects) effect->Unlock();
      lockedEffects.clear();
      scene.Unwind();
    }
    // The resource manager stops before its types are removed and the content is unmounted. The
    // device goes last, after the resources that may live on it.
    GetResourceMgr().Shutdown();
    if (typesAdded) {
      GetResourceTypeRegistry().Remove(kMaterialTypeName);
      GetResourceTypeRegistry().Remove(kFxoTypeName);
    }
    if (mount != nullptr) GetFileMgr().Unmount(mount);
    gl.Release();
  }

  GlDrawPrimDevice gl;
  DrawPrimScene scene;
  FileMount* mount = nullptr;
  bool typesAdded = false;
  std::vector<ResourceHandleRef> lockedEffects;
  SetHolder set;
};

TEST_F(PostContentGlTest, TheChainRunsWithoutGlErrorsAndKeepsThePictureLit) {
  constexpr uint32_t kWidth = 128;
  constexpr uint32_t kHeight = 64;
  // Checking these materials first makes missing content fail with a file name, rather than as a
  // puzzling picture at the end.
  for (EngineMaterial material : {EngineMaterial::kBloomBlend, EngineMaterial::kDofApplyDepthOfField,
                                  EngineMaterial::kSsaoBlend, EngineMaterial::kFogOverlay}) {
    const CMaterialBinding* binding = GetLoadedMaterial(GetSystemResources().GetMaterial(material));
    ASSERT_NE(binding, nullptr) << GetEngineMaterialFileName(material) << " did not load";
    ASSERT_NE(binding->GetBoundEffect(), nullptr) << GetEngineMaterialFileName(material) << " has no effect";
  }
  const uint32_t flags = target_flags::kDepth | target_flags::kLastFrame | target_flags::kLinearDepth |
                         target_flags::kBloom | target_flags::kVelocity | target_flags::kAmbientOcclusion;
  ASSERT_TRUE(CreateRenderTargetSet(kWidth, kHeight, flags, devicekit::Format::A8R8G8B8, set.Slot()));
  // The scene may stand in another state after Build, and a target and a view can only be set in
  // turn from inside a frame.
  scene.DropTo(RenderMachineState::kInFrame);
  CRenderStateMachine& machine = GetRenderStateMachine();
  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  ASSERT_TRUE(machine.SetPerspectiveView(RigidTransform{}, 1.2f, 0.9f, NormalisedRect{}, 1.0f, 1000.0f));
  // The mid grey gives the chain a lit picture to work on, so a black centre at the end means that
  // a pass destroyed it. Depth is cleared to 1, the far end.
  ASSERT_EQ(gl.device->Clear(0, nullptr, devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xFF808080u,
                             1.0f, 0),
            devicekit::kOk);

  RenderSceneParams params;
  params.bloom.enable = 1;
  params.bloom.radialBlurEnable = 1;
  params.vignette.enable = 1;
  params.depthOfField.enable = 1;
  params.fog.mode = 1;
  params.fog.colour[0] = 200;
  SetBloomConstants(ReadBloomSettings(params));
  // The matrix comes from the current view, so this has to follow SetPerspectiveView.
  SetRadialBlurMatrix(machine.GetView().worldToClip);
  // PostView only points at the set, the record and the machine's view, so these must stay alive
  // while it is used.
  const PostView view{set.Get(), &params, &machine.GetView()};
  for (int frame = 0; frame < 2; ++frame) {  // the second frame draws with every effect bound
    ComputeAmbientOcclusion(view);
    ApplyAmbientOcclusion(view);
    if (SetFogConstants(view)) DrawFogOverlay();
    RenderPostChain(view);
  }
  // The passes bind their own targets along the way and must put the view's set back.
  EXPECT_EQ(machine.GetTarget().set.Get(), set.Get());
  ASSERT_TRUE(machine.EndView());
  ASSERT_TRUE(machine.EndTarget(0));

  // The picture is copied into a system memory texture of the same size and format, because that
  // is the one the CPU can lock and read.
  devicekit::ITexture* staging = nullptr;
  ASSERT_EQ(gl.device->CreateTexture(kWidth, kHeight, 1, 0, devicekit::Format::A8R8G8B8,
                                     devicekit::Pool::SystemMem, &staging),
            devicekit::kOk);
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  set->GetColorTexture()->GetSurfaceLevel(0, &source);
  staging->GetSurfaceLevel(0, &destination);
  EXPECT_EQ(gl.device->GetRenderTargetData(source, destination), devicekit::kOk);
  devicekit::LockedRect locked;
  ASSERT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
  uint32_t centre = 0;
  // Rows are pitch bytes apart, which may be more than the width times 4. The centre pixel is at
  // row 32 and column 64, so its offset is 32 * pitch + 256.
  std::memcpy(&centre,
              static_cast<const uint8_t*>(locked.bits) + (kHeight / 2) * locked.pitch + (kWidth / 2) * 4, 4);
  staging->UnlockRect(0);
  source->Release();
  destination->Release();
  staging->Release();
  // The mask drops alpha, since opaque black, 0xFF000000, would otherwise count as lit.
  EXPECT_NE(centre & 0x00FFFFFFu, 0u) << std::hex << centre;
  EXPECT_EQ(devicekit::gl::GetGlErrorCount(gl.device), 0u) << "GL reported errors (see the log)";
}

}  // namespace
}  // namespace qv::test
