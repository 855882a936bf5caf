// The engine's back end of the batch queue over real effects on the null device: one technique
// identity per key (the queue groups by it), the effect's solid sort index, which global constants
// and frame copies the begun technique uses, and the depth bias handed to the device in
// depth-range units (the device, not the queue, turns them into its own units).
#include <gtest/gtest.h>

#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/params/ParameterKey.h"
#include "tests/render/material/MaterialEffectSupport.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

class EngineBackend : public test::NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    effect = test::CreateMaterialEffect("batch.fxo",
                                        {{"k_mObjectToWorld", kParameterTypeFloat4x3, false},
                                         {"tCurFrameMap", kParameterTypeTexture, false},
                                         {"vTint", kParameterTypeFloat4}},
                                        {{"FullDeferred_Rigid", {"k_mObjectToWorld", "vTint"}},
                                         {"FullDeferred_Rigid_MeshType3", {"tCurFrameMap"}},
                                         {"Depth_Rigid", {}}});
    ASSERT_NE(effect, nullptr);
    material.BindToEffect(effect);
  }
  void TearDown() override {
    material.Unbind();
    if (GetActiveEffect() != nullptr) GetActiveEffect()->End();
    DestroyShaderEffect(effect);
    NullRenderDeviceTest::TearDown();
  }

  CShaderEffect* effect = nullptr;
  CMaterialBinding material;
  CEngineBatchBackend backend;
};

TEST_F(EngineBackend, EachKeyHasItsOwnTechniqueAndTheEffectsSortIndex) {
  BatchTechnique rigid;
  BatchTechnique meshType3;
  BatchTechnique depth;
  BatchTechnique again;
  ASSERT_TRUE(backend.FindTechnique(material, 0, kPassGroupFullDeferred, 0, &rigid));
  ASSERT_TRUE(backend.FindTechnique(material, 0, kPassGroupFullDeferred, 3, &meshType3));
  ASSERT_TRUE(backend.FindTechnique(material, 0, kPassGroupDepth, 0, &depth));
  ASSERT_TRUE(backend.FindTechnique(material, 0, kPassGroupFullDeferred, 0, &again));
  EXPECT_NE(rigid.id, meshType3.id);
  EXPECT_NE(rigid.id, depth.id);
  EXPECT_EQ(rigid.id, again.id) << "one identity per technique";
  EXPECT_EQ(rigid.solidSortIndex, 4u) << "no annotation: the default index";
  BatchTechnique none;
  EXPECT_FALSE(backend.FindTechnique(material, 1, kPassGroupFullDeferred, 0, &none))
      << "no skeletal technique";
  CMaterialBinding unbound;
  EXPECT_FALSE(backend.FindTechnique(unbound, 0, kPassGroupFullDeferred, 0, &none));
}

TEST_F(EngineBackend, TheActiveEffectTellsWhichConstantsAndFrameCopiesItUses) {
  struct Case {
    uint32_t meshType;
    bool usesWorld;
    bool samplesCurrent;
  };
  // Asked of the effect: both techniques answer for what either binds.
  for (const Case& c : {Case{0, true, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.meshType);
    BatchTechnique technique;
    ASSERT_TRUE(backend.FindTechnique(material, 0, kPassGroupFullDeferred, c.meshType, &technique));
    uint32_t passes = 0;
    ASSERT_TRUE(backend.BeginTechnique(technique.id, 0, kPassGroupFullDeferred, c.meshType, &passes));
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(backend.UsesConstant(BatchConstant::kObjectToWorld), c.usesWorld);
    EXPECT_FALSE(backend.UsesConstant(BatchConstant::kModelObjectNodes));
    EXPECT_EQ(backend.SamplesFrameMap(BatchFrameMap::kCurrent), c.samplesCurrent);
    EXPECT_FALSE(backend.SamplesFrameMap(BatchFrameMap::kForcedCurrent));
    backend.EndTechnique();
  }
  EXPECT_EQ(GetActiveEffect(), nullptr);
}

TEST_F(EngineBackend, DepthBiasReachesTheDeviceInDepthRangeUnits) {
  backend.SetDepthBias(0.001f, 2.0f);
  uint32_t bias = 0;
  uint32_t slope = 0;
  ASSERT_EQ(device->GetRenderState(devicekit::RenderState::DepthBias, &bias), devicekit::kOk);
  ASSERT_EQ(device->GetRenderState(devicekit::RenderState::SlopeScaleDepthBias, &slope), devicekit::kOk);
  EXPECT_EQ(bias, devicekit::FloatBits(0.001f)) << "not scaled by the depth format's steps here";
  EXPECT_EQ(slope, devicekit::FloatBits(2.0f));
}

}  // namespace
}  // namespace qv
