// CSystemResources::Init and Release on the renderer's device over the null back-end, with the
// real resource manager: the textures (the default one read back), the engine materials and the
// draw-primitive effects asked for by name, the wait for their loads (ending when nothing is
// pending, giving up after the limit with a log line), the shared layouts, a second Init that
// does nothing, a refused texture that fails Init before any material is asked for, and the
// noise map's binding.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/material/Material.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/vertex/VertexLayout.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/render/system/TexelReadback.h"
#include "tests/render/targets/NullRenderDevice.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/material/MaterialWriter.h"

namespace qv {
namespace {

using devicekit::null::CallKind;

const char kEffectFolder[] = "shaders\\internal\\";
const char kMaterialFolder[] = "materials\\0dev\\engine\\";

class SystemResourcesInitTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    test::NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(folder.Valid());
    mount = GetFileMgr().Mount(folder.Engine().c_str());
    ASSERT_NE(mount, nullptr);
    // Stands in for the effects' kind: what it loads is the file's text.
    effects = new test::FakeTextType;
    ASSERT_TRUE(GetResourceTypeRegistry().Add("fxo", effects, kFinalizeQueueRender));
    CResourceType* materials = CreateMaterialResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add(kMaterialTypeName, materials, kFinalizeQueueRender));
    materials->Release();
    liveBefore = control->CountLiveObjects();
  }

  void TearDown() override {
    letLoaderGo = true;
    resources.Release();
    EXPECT_FALSE(resources.IsInitialised());
    GetResourceMgr().Shutdown();
    GetResourceTypeRegistry().Remove("fxo");
    GetResourceTypeRegistry().Remove(kMaterialTypeName);
    if (mount != nullptr) GetFileMgr().Unmount(mount);
    // The shared layouts stay in their cache until the renderer stops.
    GetVertexLayoutCache().Free();
    EXPECT_EQ(CountResourceHandles(), 0u) << "a resource reference was not given back";
    EXPECT_EQ(control->CountLiveObjects(), liveBefore) << "a device object outlived Release";
    if (effects != nullptr) {
      EXPECT_EQ(effects->live.load(), 0);
      effects->Release();
    }
    test::NullRenderDeviceTest::TearDown();
  }

  static bool HandleExists(const std::string& name) {
    ResourceHandleRef found;
    return FindResourceHandleByName(name.c_str(), found);
  }

  test::TempTestFolder folder;
  FileMount* mount = nullptr;
  test::FakeTextType* effects = nullptr;
  uint32_t liveBefore = 0;
  std::atomic<bool> letLoaderGo{false};
  CSystemResources resources;
};

TEST_F(SystemResourcesInitTest, InitMakesEverythingAndWaitsUntilNothingIsPending) {
  folder.WriteFile("shaders/internal/DrawPrimModulateNoBlend.fxo", "no blend");
  tools::MaterialContent gamma;
  gamma.effectName = "shaders\\internal\\gamma.fxo";
  gamma.parameters = {tools::MaterialParameter::Floats("fGamma", {2.2f})};
  const std::vector<uint8_t> gammaBytes = tools::WriteMaterial(gamma);
  folder.WriteFile("materials/0dev/engine/gamma_ramp.mat", std::string(gammaBytes.begin(), gammaBytes.end()));
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  ASSERT_TRUE(resources.Init());
  EXPECT_TRUE(resources.IsInitialised());
  EXPECT_EQ(GetResourceMgr().GetPendingCount(), 0);

  // The textures: every one made, null answered with the opaque black 4 x 4 default.
  for (uint32_t i = 0; i < static_cast<uint32_t>(SystemTexture::kCount); ++i) {
    EXPECT_NE(resources.GetTexture(static_cast<SystemTexture>(i)), nullptr) << "texture " << i;
  }
  IDeviceTexture* fallback = resources.TextureOrDefault(nullptr);
  ASSERT_EQ(fallback, resources.GetTexture(SystemTexture::kDefault));
  const test::Texels texels = test::ReadTexels(fallback);
  EXPECT_EQ(texels.width, 4u);
  EXPECT_EQ(texels.height, 4u);
  EXPECT_EQ(texels.values, std::vector<uint32_t>(16, 0xFF000000u));
  IDeviceTexture* white = resources.GetTexture(SystemTexture::kWhite);
  EXPECT_EQ(resources.TextureOrDefault(white), white);
  EXPECT_EQ(test::ReadTexels(resources.GetTexture(SystemTexture::kFlatNormal)).values,
            std::vector<uint32_t>(16, 0x7F7F7FFFu));
  EXPECT_EQ(test::ReadTexels(resources.GetTexture(SystemTexture::kNoiseVolume)).depth, 16u);

  ASSERT_NE(resources.GetSharedBlock(), nullptr);

  // The materials and effects by name; the one effect file there is loaded and finalised, the
  // missing ones have finished failing (nothing is left pending).
  for (uint32_t i = 0; i < static_cast<uint32_t>(EngineMaterial::kCount); ++i) {
    ResourceHandle* material = resources.GetMaterial(static_cast<EngineMaterial>(i));
    ASSERT_NE(material, nullptr) << i;
    EXPECT_EQ(std::string(material->GetName()),
              kMaterialFolder + std::string(GetEngineMaterialFileName(static_cast<EngineMaterial>(i))));
  }
  EXPECT_STREQ(GetEngineMaterialFileName(EngineMaterial::kFogOverlay), "fog_overlay.mat");
  EXPECT_STREQ(GetEngineMaterialFileName(EngineMaterial::kOcclusionQuery), "occlusionquery.mat");
  // The one material file there is loaded, pinned to its own effect; the others have failed.
  ResourceHandle* gammaRamp = resources.GetMaterial(EngineMaterial::kGammaRamp);
  EXPECT_EQ(gammaRamp->GetFlags(), ResourceHandle::kLoaded);
  const CMaterialBinding* loaded = GetLoadedMaterial(gammaRamp);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetEntryCount(), 1u);
  EXPECT_TRUE(GetMaterialRegistry().IsPinned(ComputeNameHash(gammaRamp->GetName())));
  EXPECT_EQ(resources.GetMaterial(EngineMaterial::kFogOverlay)->GetFlags(),
            ResourceHandle::kLoaded | ResourceHandle::kFailed);
  for (uint32_t i = 0; i < static_cast<uint32_t>(DrawPrimEffect::kCount); ++i) {
    ResourceHandle* effect = resources.GetDrawPrimEffect(static_cast<DrawPrimEffect>(i));
    ASSERT_NE(effect, nullptr) << i;
    EXPECT_EQ(std::string(effect->GetName()),
              kEffectFolder + std::string(GetDrawPrimEffectFileName(static_cast<DrawPrimEffect>(i))));
    EXPECT_TRUE(effect->IsLoaded()) << effect->GetName();
    EXPECT_EQ(effect->GetFlags() & ResourceHandle::kLoadRequested, 0) << effect->GetName();
  }
  ResourceHandle* noBlend = resources.GetDrawPrimEffect(DrawPrimEffect::kModulateNoBlend);
  EXPECT_EQ(noBlend->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(test::AttachedText(noBlend), "no blend");
  EXPECT_EQ(resources.GetDrawPrimEffect(DrawPrimEffect::kVideo)->GetFlags(),
            ResourceHandle::kLoaded | ResourceHandle::kFailed);

  // The layouts, as their elements say.
  struct Layout {
    uint32_t count;
    EngineVertexElement elements[5];
  };
  const Layout layouts[] = {
      {1, {{0, 2, 0, 0}}},
      {5, {{0, 2, 0, 0}, {0, 2, 4, 0}, {0, 2, 4, 1}, {0, 2, 4, 2}, {0, 0, 4, 3}}},
      {3, {{0, 2, 0, 0}, {0, 2, 4, 0}, {0, 2, 4, 1}}},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    const CVertexLayout* layout = resources.GetVertexLayout(i);
    ASSERT_NE(layout, nullptr) << i;
    ASSERT_EQ(layout->GetElementCount(), layouts[i].count);
    for (uint32_t e = 0; e < layouts[i].count; ++e) {
      EXPECT_EQ(layout->GetElements()[e], layouts[i].elements[e]) << "layout " << i << " element " << e;
    }
  }
  EXPECT_EQ(resources.GetVertexLayout(3), nullptr);
}

TEST_F(SystemResourcesInitTest, ASecondInitDoesNothing) {
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  ASSERT_TRUE(resources.Init());
  IDeviceTexture* noise = resources.GetTexture(SystemTexture::kNoiseVolume);
  ResourceHandle* material = resources.GetMaterial(EngineMaterial::kGammaRamp);
  TakeLog();
  EXPECT_TRUE(resources.Init());
  EXPECT_TRUE(CallsOf(TakeLog(), CallKind::CreateResource).empty());
  EXPECT_EQ(resources.GetTexture(SystemTexture::kNoiseVolume), noise);
  EXPECT_EQ(resources.GetMaterial(EngineMaterial::kGammaRamp), material);
}

TEST_F(SystemResourcesInitTest, ATextureTheDeviceRefusesFailsInitBeforeAnyMaterialIsAskedFor) {
  // Each of the seven creations in turn is the refused one.
  for (uint32_t made = 0; made < static_cast<uint32_t>(SystemTexture::kCount); ++made) {
    SCOPED_TRACE(testing::Message() << made << " creations allowed");
    AllowMoreCreations(made);
    EXPECT_FALSE(resources.Init());
    AllowAllCreations();
    EXPECT_FALSE(resources.IsInitialised());
    EXPECT_EQ(resources.GetTexture(SystemTexture::kDefault), nullptr);
    EXPECT_EQ(resources.GetSharedBlock(), nullptr);
    EXPECT_EQ(resources.GetMaterial(EngineMaterial::kFogOverlay), nullptr);
    EXPECT_FALSE(HandleExists(std::string(kMaterialFolder) + "fog_overlay.mat"));
    EXPECT_FALSE(HandleExists(std::string(kEffectFolder) + "DrawPrimVideo.fxo"));
    EXPECT_EQ(control->CountLiveObjects(), liveBefore) << "nothing half made stays";
  }
  // Once the device makes them, Init goes through.
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  EXPECT_TRUE(resources.Init());
}

// Whether a captured line contains the text.
bool Told(const CConsoleOutputCapture& capture, const char* text) {
  for (const CConsoleOutputCapture::Line& line : capture.Lines()) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(SystemResourcesInitTest, TheWaitGivesUpAfterItsLimitWithALogLine) {
  // The loader is held inside one effect's load (until TearDown lets it go): that request stays
  // pending.
  effects->onLoad = [this](const std::string& text) {
    while (text == "stuck" && !letLoaderGo.load()) SleepMs(1);
  };
  folder.WriteFile("shaders/internal/DrawPrimModulateAdditive.fxo", "stuck");
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  resources.SetLoadWaitLimitMs(20);
  EXPECT_EQ(resources.GetLoadWaitLimitMs(), 20u);
  CConsoleOutputCapture capture;
  ASSERT_TRUE(resources.Init());
  EXPECT_TRUE(resources.IsInitialised());
  EXPECT_GT(GetResourceMgr().GetPendingCount(), 0);
  ResourceHandle* effect = resources.GetDrawPrimEffect(DrawPrimEffect::kModulateAdditive);
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->IsLoaded()) << "stays unloaded";
  EXPECT_TRUE(Told(capture, "still pending after 20 ms"));
  EXPECT_NE(resources.GetVertexLayout(2), nullptr) << "the rest of Init goes on";
}

TEST_F(SystemResourcesInitTest, WithoutALoaderTheWaitEndsAtOnce) {
  // No loader runs; the limit stays the full minute, which a wait would sleep through.
  CConsoleOutputCapture capture;
  ASSERT_TRUE(resources.Init());
  EXPECT_GT(GetResourceMgr().GetPendingCount(), 0);
  EXPECT_TRUE(Told(capture, "no resource loader runs"));
  EXPECT_FALSE(resources.GetDrawPrimEffect(DrawPrimEffect::kVideo)->IsLoaded());
}

TEST_F(SystemResourcesInitTest, ReleaseGivesEverythingBack) {
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  ASSERT_TRUE(resources.Init());
  CVertexLayout* layout = resources.GetVertexLayout(1);
  ASSERT_NE(layout, nullptr);
  const int32_t layoutRefs = layout->GetRefCount();
  resources.Release();
  EXPECT_EQ(layout->GetRefCount(), layoutRefs - 1) << "the cache keeps its own";
  EXPECT_FALSE(resources.IsInitialised());
  EXPECT_EQ(resources.GetTexture(SystemTexture::kDefault), nullptr);
  EXPECT_EQ(resources.TextureOrDefault(nullptr), nullptr);
  EXPECT_EQ(resources.GetMaterial(EngineMaterial::kFogOverlay), nullptr);
  EXPECT_EQ(resources.GetDrawPrimEffect(DrawPrimEffect::kVideo), nullptr);
  EXPECT_EQ(resources.GetVertexLayout(0), nullptr);
  EXPECT_EQ(resources.GetSharedBlock(), nullptr);
  GetVertexLayoutCache().Free();
  EXPECT_EQ(control->CountLiveObjects(), liveBefore);
  // A new Init after a Release builds everything again.
  EXPECT_TRUE(resources.Init());
  EXPECT_NE(resources.GetTexture(SystemTexture::kDefault), nullptr);
}

devicekit::IBaseTexture* TextureIn(const CGlobalShaderConstant& constant) {
  devicekit::IBaseTexture* texture = nullptr;
  std::memcpy(&texture, constant.GetValue(), sizeof texture);
  return texture;
}

TEST_F(SystemResourcesInitTest, TheNoiseMapAndTheDefaultTextureReachTheTextureConstants) {
  ASSERT_TRUE(GetResourceMgr().StartLoader());
  CSystemResources& process = GetSystemResources();
  ASSERT_TRUE(process.Init());
  process.BindNoiseMap();
  EXPECT_EQ(TextureIn(shader_constants::tNoiseMap3D), process.GetTexture(SystemTexture::kNoiseVolume));
  process.UnbindNoiseMap();
  EXPECT_EQ(TextureIn(shader_constants::tNoiseMap3D), nullptr);
  // A null texture stands for the default one.
  SetGlobalTextureConstant(nullptr, shader_constants::tCurrentDestination);
  EXPECT_EQ(TextureIn(shader_constants::tCurrentDestination), process.GetTexture(SystemTexture::kDefault));
  process.Release();
  SetGlobalTextureConstant(nullptr, shader_constants::tCurrentDestination);
  EXPECT_EQ(TextureIn(shader_constants::tCurrentDestination), nullptr);
}

}  // namespace
}  // namespace qv
