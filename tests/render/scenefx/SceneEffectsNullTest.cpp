// The scene's effects as the game ships them: the system resources, on the renderer's device over
// the null back-end, load every engine material from the built content (mounted from the build
// folder, laid out as in the archive) through the real material and "fxo" kinds, and each one
// binds to its effect once that is asked for (as a first draw asks). Then tables of what each pass
// sets against what its technique reads: the global constants and the parameter-block values the
// renderer sets for an engine material are used by the technique it draws with, and the mesh
// techniques of the sample's surfaces and of the occlusion query read what their passes set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterKey.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/system/RenderLoadWait.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceCore.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

// The build folder of the game's content, in the engine's path form.
std::string ContentFolder() {
  // The content folder arrives as a build-time macro with forward slashes. Each one is turned into
  // a backslash, so a/b/c becomes a\b\c before the folder is mounted.
  std::string path = QV_SCENE_CONTENT_DIR;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The fixture brings up the whole loading path for each test and takes it down in the opposite
// direction. Both tests that walk engine materials rely on SetUp having left every effect it could
// reach locked and loaded. The mesh technique test builds its own effects instead.
class SceneEffectsTest : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    test::NullRenderDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before anything is built on the device.
    if (HasFatalFailure()) return;
    // The folder is mounted before any load can start, and the loader starts only once both
    // resource types are registered, because Init below asks for materials and they in turn name
    // "fxo" effects.
    mount = GetFileMgr().Mount(ContentFolder().c_str());
    ASSERT_NE(mount, nullptr);
    CResourceType* effects = CreateFxoResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add("fxo", effects, kFinalizeQueueRender));
    // This gives up the reference that creation handed to the test. The type stays registered
    // until TearDown removes it by name.
    effects->Release();
    CResourceType* materials = CreateMaterialResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add(kMaterialTypeName, materials, kFinalizeQueueRender));
    materials->Release();
    ASSERT_TRUE(GetResourceMgr().StartLoader());
    ASSERT_TRUE(resources.Init());
    // A material's effect loads when a draw first asks for it; here all of them are held loaded.
    for (uint32_t i = 0; i < static_cast<uint32_t>(EngineMaterial::kCount); ++i) {
      const CMaterialBinding* material =
          GetLoadedMaterial(resources.GetMaterial(static_cast<EngineMaterial>(i)));
      // A material that did not load, or that names no effect, is passed over here without
      // failing. The tests report it, since BoundEffect then gives null and their assertions name
      // the material.
      if (material == nullptr || material->GetActiveEffect() == nullptr) continue;
      // Each lock is paired with one entry in lockedEffects. Two materials that share an effect
      // lock it twice and store it twice, so the loop in TearDown unlocks it the same number of
      // times.
      material->GetActiveEffect()->LockAndQueue();
      lockedEffects.emplace_back();
      lockedEffects.back().Assign(material->GetActiveEffect());
    }
    // LockAndQueue only queues the loads. Without this wait a test could ask for a bound effect
    // before the effect has been finalized, and the outcome would depend on timing.
    ASSERT_TRUE(WaitForRenderLoads(CSystemResources::kLoadWaitLimitMs));
  }

  // This also runs when SetUp stopped half way, so it must cope with a partly built fixture.
  // Whatever holds resources goes first, then the manager, then the types and the mount the
  // resources came from. The device of the base class goes last.
  void TearDown() override {
    // The handles are reached through the stored references, so all the unlocking is done before
    // the vector is cleared and those references are dropped.
    for (ResourceHandleRef& effect : lockedEffects) effect->Unlock();
    lockedEffects.clear();
    resources.Release();
    GetResourceMgr().Shutdown();
    GetResourceTypeRegistry().Remove("fxo");
    GetResourceTypeRegistry().Remove(kMaterialTypeName);
    // The mount is still null if the base SetUp failed or the folder could not be mounted.
    if (mount != nullptr) GetFileMgr().Unmount(mount);
    GetVertexLayoutCache().Free();
    // The count is taken after the locks, the system resources and the manager are gone, so any
    // handle left over belongs to a reference that nobody returned.
    EXPECT_EQ(CountResourceHandles(), 0u) << "a resource reference was not given back";
    test::NullRenderDeviceTest::TearDown();
  }

  // The loaded material's bound effect, or null.
  CShaderEffect* BoundEffect(EngineMaterial material) const {
    // Null covers two cases: the material itself is not loaded, or it is loaded but has no effect
    // bound yet. A non-null result therefore also proves that the material is loaded, which the
    // pass test below relies on.
    const CMaterialBinding* binding = GetLoadedMaterial(resources.GetMaterial(material));
    return binding != nullptr ? binding->GetBoundEffect() : nullptr;
  }

  FileMount* mount = nullptr;
  // One counted reference for each lock taken in SetUp, duplicates included.
  std::vector<ResourceHandleRef> lockedEffects;
  CSystemResources resources;
};

TEST_F(SceneEffectsTest, EveryEngineMaterialLoadsAndBindsItsEffect) {
  for (uint32_t i = 0; i < static_cast<uint32_t>(EngineMaterial::kCount); ++i) {
    const auto material = static_cast<EngineMaterial>(i);
    ResourceHandle* handle = resources.GetMaterial(material);
    ASSERT_NE(handle, nullptr) << i;
    SCOPED_TRACE(handle->GetName());
    // The flags are compared as a whole, not masked, so a handle that is loaded but carries some
    // further flag as well fails too.
    EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
    CShaderEffect* effect = BoundEffect(material);
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(effect->GetTechniqueCount(), 0u);
    EXPECT_FALSE(effect->IsUnsupported());
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(DrawPrimEffect::kCount); ++i) {
    ResourceHandle* effect = resources.GetDrawPrimEffect(static_cast<DrawPrimEffect>(i));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetFlags(), ResourceHandle::kLoaded) << effect->GetName();
  }
}

// What the renderer sets for a material's pass, and which techniques (the draw primitives'
// technique t is the translucent rigid technique of mesh type t) must read it.
struct ReadRow {
  EngineMaterial material;
  // Every technique listed must read every name in the row. Where only some techniques of a
  // material read a value, the material gets another row with a shorter technique list.
  std::vector<uint32_t> techniques;
  std::vector<const char*> globals;                           // global shader constants
  std::vector<std::pair<uint32_t, const char*>> blockValues;  // parameter-block values: type, name
};

// The constants every lit technique of a light volume reads, and the shadow ones of techniques 1
// (screen mask) and 2 (the light's own strip).
const std::vector<const char*> kGBuffer = {"tDepthMap",        "tDeferredNormals",  "tDeferredDiffuse",
                                           "k_vFullViewPlane", "k_vPerspOrthoMask", "k_vObjectLightColor"};
const std::vector<const char*> kMask = {"tShadowMapLinear"};
const std::vector<const char*> kStrip = {"tShadowMapPoint",         "k_mShadowMapMatrix",
                                         "k_vShadowMapParams",      "k_vShadowMapParams2",
                                         "k_vShadowCascadeOffsetX", "k_vShadowCascadeOffsetZ"};
const std::vector<const char*> kVolume = {"k_mObjectToClip", "k_mObjectToWorld", "k_vHalfDims"};

// Joins the lists in order and keeps duplicates. Only the pointers are copied, which is enough
// because they all point at string literals that live as long as the program.
std::vector<const char*> Join(std::initializer_list<std::vector<const char*>> lists) {
  std::vector<const char*> out;
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

// These short names keep the table readable. The value ends up in the top four bits of a parameter
// key, so it has to fit there.
constexpr uint32_t kT = kParameterTypeTexture;
constexpr uint32_t kF = kParameterTypeFloat;
constexpr uint32_t kF3 = kParameterTypeFloat3;
constexpr uint32_t kF4 = kParameterTypeFloat4;

std::vector<ReadRow> ReadTable() {
  using M = EngineMaterial;
  // Shared by the point light and the two projector lights, on top of the G-buffer constants. The
  // directional light and the outdoor light list their specular constants themselves.
  const std::vector<const char*> point = {"k_vObjectSpaceLightPos", "k_fInvLightRadius", "tDeferredSpecular",
                                          "k_vSpecularColor"};
  // A row states the least a technique must read, so further reads go unnoticed. The
  // depth-of-field apply pass shows the splitting: techniques 0 and 1 must both read the two
  // downsampled textures, but only technique 1 must read the blur and vignette values.
  std::vector<ReadRow> rows = {
      {M::kFogOverlay,
       {0},
       {"tDepthMap", "k_vFogColor", "k_vFogParameters", "k_vFogLightColor", "k_vFogLightParameters",
        "k_vFogLightDir"},
       {}},
      {M::kTestFill20, {0}, {"k_mObjectToClip"}, {}},
      {M::kBloomDecodeAndDownsample,
       {0},
       {"k_vHDRLuminanceWeights", "k_vHDRBloomParams"},
       {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kBloomDownsample, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kBloomBlurHorizontal, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kBloomBlurVertical, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kBloomCombine,
       {0},
       {"k_vHDRBloomParams2"},
       {{kT, "tBloomResult0"}, {kT, "tBloomResult1"}, {kT, "tBloomResult2"}}},
      {M::kBloomBlend, {0}, {"k_vHDRImageWeight"}, {{kT, "tBloomResult"}, {kT, "tRadialBlurResult"}}},
      {M::kRadialBlurFilter, {0}, {}, {{kT, "tSourceScreen"}, {kT, "tSourceMask"}, {kF, "k_fFilterScale"}}},
      {M::kRadialBlurBlur,
       {0},
       {},
       {{kT, "tSourceScreen"}, {kF4, "k_vRadialBlurParams"}, {kF4, "k_vRadialBlurLight"}}},
      {M::kRadialBlurBlurHorizontal, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kRadialBlurBlurVertical, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kSsaoPrototype2, {0}, {}, {{kT, "tDownscaledDepthMap"}, {kF4, "k_vRenderTargetSize"}}},
      {M::kSsaoBlurHorizontal, {0}, {}, {{kT, "tFrameMap"}, {kF4, "k_vRenderTargetSize"}}},
      {M::kSsaoBlurVertical, {0}, {}, {{kT, "tFrameMap"}, {kF4, "k_vRenderTargetSize"}}},
      {M::kDepthDownscale, {0}, {"tDepthMap"}, {{kF4, "k_vSourceBufferSize"}}},
      {M::kSsaoBlend, {0}, {}, {{kT, "tAmbientOcclusion"}}},
      {M::kMinMaxDownsample, {0}, {}, {{kT, "tSourceScreen"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kDofColorDownsample, {0}, {}, {{kT, "tSourceBuffer"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kDofNearCircleOfConfusion, {0}, {}, {{kT, "tSourceBuffer"}, {kF4, "k_fNearDOFParams"}}},
      {M::kDofGaussianBlur, {0, 1, 2}, {}, {{kT, "tSourceBuffer"}, {kF4, "k_vSourceBufferSize"}}},
      {M::kDofApplyDepthOfField,
       {0, 1},
       {"tDepthMap"},
       {{kT, "tDownsampleMedium"}, {kT, "tDownsampleLarge"}, {kF4, "k_fFarDOFParams"}}},
      {M::kDofApplyDepthOfField,
       {1},
       {},
       {{kF4, "k_fBoxBlurParams"}, {kF4, "k_fVignetteParams"}, {kF3, "k_fVignetteColor"}}},
      {M::kGammaRamp, {0}, {}, {{kT, "tSourceScreen"}}},
      {M::kDeferredAmbientLight, {0}, {"k_vAmbientColor", "tDeferredDiffuse"}, {}},
      {M::kDeferredOutdoorLight,
       {1, 3},
       Join({kGBuffer,
             {"tDeferredSpecular", "k_vSpecularColor", "k_vDirectional_Dir", "k_vObjectSpaceEyePos"}}),
       {}},
      {M::kDeferredOutdoorLight, {1}, kMask, {}},
      {M::kDeferredShadowMask,
       {0},
       Join({kStrip,
             {"tDepthMap", "k_vShadowSplitDistSquared", "k_vShadowSplitDistSelect", "k_vShadowFalloffParams",
              "k_vShadowScaleX", "k_vShadowScaleY", "k_vShadowScaleZ", "k_vShadowScaleXY", "k_vShadowMoveX",
              "k_vShadowMoveY", "k_vShadowMoveZ"}}),
       {}},
      {M::kDeferredFastDepthRestore, {0}, {"tFastDepthRestore", "k_vScene_ZRange"}, {}},
      {M::kDeferredRestoreColor, {0}, {"tCurrentDestination"}, {}},
      {M::kDeferredPointLight, {1, 2, 3}, Join({kGBuffer, point}), {}},
      {M::kDeferredCubeProjector,
       {1, 2, 3},
       Join({kGBuffer, point, {"k_mCubeProjector_LightTransform", "tCubeProjector_LightMap"}}),
       {}},
      {M::kDeferredSpotProjector, {0, 1, 2, 3}, {"k_vSpotProjector_TanXYRadiusZW"}, {}},
      {M::kDeferredSpotProjector,
       {1, 2, 3},
       Join({kGBuffer, point, {"k_mSpotProjector_LightTransform", "tSpotProjector_LightMap"}}),
       {}},
      {M::kDeferredDirectionalLight,
       {1, 2, 3},
       Join({kGBuffer,
             {"tDeferredSpecular", "k_vSpecularColor", "k_mDirectional_ObjectToTex", "k_vDirectional_Dir",
              "tDirectional_Projection", "tDirectional_Attenuation"}}),
       {}},
      {M::kDeferredSlv,
       {1, 2, 3},
       Join({kGBuffer,
             {"k_mDirectional_ObjectToTex", "k_mWorldToVolume", "tStaticLightVolume_Neg",
              "tStaticLightVolume_Pos", "tStaticLightVolume_Color"}}),
       {}},
  };
  // Adds three rows for each of the five volume lights. For the point light, technique 0 then
  // needs only the volume's transforms (the spot projector's also needs its cone constant),
  // techniques 1 and 3 add the screen mask, and technique 2 adds the strip constants instead.
  for (M light : {M::kDeferredPointLight, M::kDeferredCubeProjector, M::kDeferredSpotProjector,
                  M::kDeferredDirectionalLight, M::kDeferredSlv}) {
    rows.push_back({light, {0, 1, 2, 3}, kVolume, {}});
    rows.push_back({light, {1, 3}, kMask, {}});
    rows.push_back({light, {2}, kStrip, {}});
  }
  return rows;
}

// The technique handle of the translucent rigid technique of that mesh type, or 0.
effectkit::Handle TechniqueHandle(const CShaderEffect& effect, uint32_t meshType) {
  // The key is made of vertex kind 0, the translucent pass group and the mesh type, which is how a
  // technique number from the table becomes a technique of the effect.
  const uint32_t key = TechniqueKey(0, kPassGroupTranslucent, meshType);
  for (uint32_t i = 0; i < effect.GetTechniqueCount(); ++i) {
    if (effect.GetTechniques()[i].key == key) return effect.GetTechniques()[i].technique;
  }
  // Zero stands for "no such technique". The caller asserts on it before using the handle, so a
  // table row that names a missing technique stops the test.
  return 0;
}

TEST_F(SceneEffectsTest, EachPassReadsWhatTheRendererSetsForIt) {
  // The table is a temporary, but the range-based loop keeps it alive until the loop ends, so the
  // row references stay valid.
  for (const ReadRow& row : ReadTable()) {
    SCOPED_TRACE(GetEngineMaterialFileName(row.material));
    CShaderEffect* effect = BoundEffect(row.material);
    ASSERT_NE(effect, nullptr);
    // No null check is needed here: the effect just asserted was reached through this same
    // material binding.
    const CMaterialBinding* material = GetLoadedMaterial(resources.GetMaterial(row.material));
    for (uint32_t technique : row.techniques) {
      SCOPED_TRACE(testing::Message() << "technique " << technique);
      const effectkit::Handle handle = TechniqueHandle(*effect, technique);
      ASSERT_NE(handle, 0u);
      for (const char* name : row.globals) {
        // The flag stays false if the effect has no global binding of that name at all, so a
        // misspelt name fails in the same way as a constant the technique ignores.
        bool read = false;
        for (uint32_t i = 0; i < effect->GetGlobalBindingCount(); ++i) {
          const CShaderEffect::GlobalBinding& binding = effect->GetGlobalBindings()[i];
          // One side is made a std::string so that the characters are compared. Two plain pointers
          // would compare addresses.
          if (std::string(binding.constant->GetName()) != name) continue;
          read = effect->GetEffect()->IsParameterUsed(binding.parameter, handle);
        }
        EXPECT_TRUE(read) << name << " is not read";
      }
      for (const auto& [type, name] : row.blockValues) {
        // The material must carry the value (a block reaches only the material's own entries),
        // bound to an effect parameter that this technique reads.
        const uint32_t key = type << 28 | (ComputeNameHash(name) & 0x0FFFFFFF);
        uint16_t parameter = kNoEffectParameter;
        for (uint32_t i = 0; i < material->GetEntryCount(); ++i) {
          if (material->GetEntries()[i].key == key) parameter = material->GetEntries()[i].parameter;
        }
        // This must be fatal, because the value is used as an index into the effect's parameters
        // on the next line.
        ASSERT_NE(parameter, kNoEffectParameter) << name << " is no bound entry of the material";
        // The usage table is indexed by vertex kind, pass group and mesh type, the same three
        // parts as the technique key. A slot holds the parameter's own index when that technique
        // reads it, hence the comparison with the index and not with a flag.
        EXPECT_EQ(effect->GetMaterialParameters()[parameter].usage[0][kPassGroupTranslucent][technique],
                  parameter)
            << name << " is not read";
      }
    }
  }
}

// The mesh techniques of the sample's surfaces and of the occlusion query: each pass group's
// technique reads what the batch queue and the passes set for it.
struct MeshRow {
  const char* file;  // below the content build folder
  // Together with the pass group this picks the technique; the mesh type is always 0 in this
  // table. Rows of vertex kind 1 are the ones that ask for k_mModelObjectNodes.
  uint32_t vertexKind;
  uint32_t passGroup;
  std::vector<const char*> globals;
};

// Reads straight from disk with forward slashes, without going through the mounted folder. A file
// that cannot be opened gives an empty vector, which the caller passes on as zero bytes.
std::vector<uint8_t> ReadBuilt(const char* file) {
  std::vector<uint8_t> bytes;
  FILE* in = std::fopen((std::string(QV_SCENE_CONTENT_DIR) + "/" + file).c_str(), "rb");
  if (in == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  // Only the bytes actually read are appended. A file of 10000 bytes arrives as 4096, 4096 and
  // 1808, and the next read returns 0 and ends the loop.
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(in);
  return bytes;
}

// These effects are created directly from their bytes, outside the resource manager, so the test
// owns each one and destroys it at the end of its row. The fixture supplies the device they are
// created on.
TEST_F(SceneEffectsTest, MeshTechniquesReadWhatTheirPassesSet) {
  const char* surface = "shaders/arena/ArenaSurface.fxo";
  const char* glass = "shaders/arena/Glass.fxo";
  const char* query = "shaders/engine/OcclusionQuery.fxo";
  const std::vector<const char*> fog = {"k_vFogColor", "k_vFogParameters"};
  const MeshRow rows[] = {
      {surface, 0, kPassGroupDepth, {"k_mObjectToClip", "k_mObjectToView"}},
      {surface,
       0,
       kPassGroupFullDeferred,
       {"k_mObjectToClip", "k_mObjectToView", "k_vObjectColor", "k_vObjectLightColor"}},
      {surface, 0, kPassGroupShadowMap, {"k_mObjectToClip"}},
      {surface, 0, kPassGroupShadowMapDebug, {"k_mObjectToClip", "k_vObjectColor"}},
      {surface, 1, kPassGroupDepth, {"k_mObjectToClip", "k_mObjectToView", "k_mModelObjectNodes"}},
      {surface, 1, kPassGroupFullDeferred, {"k_mModelObjectNodes", "k_vObjectColor", "k_vObjectLightColor"}},
      {surface, 1, kPassGroupShadowMap, {"k_mObjectToClip", "k_mModelObjectNodes"}},
      {surface, 1, kPassGroupShadowMapDebug, {"k_mModelObjectNodes"}},
      {glass, 0, kPassGroupTranslucent,
       Join({fog,
             {"k_mObjectToClip", "k_mObjectToWorld", "k_mObjectToView", "k_vObjectColor",
              "k_vObjectLightColor", "k_vTranslucentLightCube"}})},
      {glass, 1, kPassGroupTranslucent, Join({fog, {"k_mModelObjectNodes", "k_vTranslucentLightCube"}})},
      {query, 0, kPassGroupTranslucent, {"k_mObjectToClip", "k_vObjectColor"}},
      {query, 0, kPassGroupFullDeferred, {"k_mObjectToClip", "k_vObjectColor"}},
      {query, 0, kPassGroupDepth, {"k_mObjectToClip"}},
      {query, 1, kPassGroupTranslucent, {"k_mObjectToClip", "k_mModelObjectNodes"}},
  };
  for (const MeshRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.file << " vertex kind " << row.vertexKind << " pass group "
                                    << row.passGroup);
    const std::vector<uint8_t> bytes = ReadBuilt(row.file);
    CShaderEffect* effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), row.file);
    ASSERT_NE(effect, nullptr);
    const uint32_t key = TechniqueKey(row.vertexKind, row.passGroup, 0);
    effectkit::Handle technique = 0;
    for (uint32_t i = 0; i < effect->GetTechniqueCount(); ++i) {
      if (effect->GetTechniques()[i].key == key) technique = effect->GetTechniques()[i].technique;
    }
    // This is not fatal, so that the row still reaches DestroyShaderEffect below. The loop over
    // the bindings checks for handle 0 itself, and each name of the row is then reported as not
    // read.
    EXPECT_NE(technique, 0u) << "no technique";
    for (const char* name : row.globals) {
      bool read = false;
      for (uint32_t i = 0; i < effect->GetGlobalBindingCount() && technique != 0; ++i) {
        const CShaderEffect::GlobalBinding& binding = effect->GetGlobalBindings()[i];
        if (std::string(binding.constant->GetName()) == name) {
          read = effect->GetEffect()->IsParameterUsed(binding.parameter, technique);
        }
      }
      EXPECT_TRUE(read) << name << " is not read";
    }
    DestroyShaderEffect(effect);
  }
}

}  // namespace
}  // namespace qv
