// The outdoor light's shadow mask on the GL device, from a hand-made two-cascade shadow map and
// constants written the way the cascade records give them: a wall at depth 10 seen through a
// 90-degree view, cascade 0 for pixels within 10 units of the view axis's foot, cascade 1 beyond.
// Cascade 0's slot holds nothing (lit); cascade 1's slot holds a caster over its left half. A
// cascade's place is found from cascade 0's through its scale ratio and its move (translation over
// scale, minus cascade 0's), which needs cascade 0's own scale: a corner on the left falls into
// the caster, one on the right beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/scenefx/BuiltEffectPixels.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

namespace sc = shader_constants;
using test::kGlBackBufferSize;
using test::SetConstantFloats;
using test::SetHolder;

constexpr uint32_t kSize = kGlBackBufferSize;
constexpr uint32_t kSlot = 64;

using ShadowMaskGlTest = test::BuiltEffectGlTest;

TEST_F(ShadowMaskGlTest, EachPixelReadsItsCascadesSlot) {
  ASSERT_NE(Load("shaders/engine/DeferredShadowMask.fxo"), nullptr);

  // Two slots side by side: slot 0 at the far depth 1 everywhere, slot 1 with a caster at depth 0
  // over its left half.
  devicekit::ITexture* map = Made(devicekit::Format::R32F, 2 * kSlot, kSlot, [](uint32_t x, uint32_t) {
    return x >= kSlot && x < kSlot + kSlot / 2 ? 0.0f : 1.0f;
  });
  SetTexture(sc::tShadowMapPoint, map);
  SetTexture(sc::tShadowMapLinear, map);
  devicekit::ITexture* depthMap = Filled(devicekit::Format::R32F, kSize, 10.0f);
  SetConstantFloats(sc::k_vFullViewPlane, {-1.0f, 1.0f, 2.0f, -2.0f});
  SetConstantFloats(sc::k_vPerspOrthoMask, {1.0f, 0.0f});

  // Cascade 0: view to shadow space scaled by (0.1, 0.1, 0.05), no translation; cascade 1: scale
  // (0.05, 0.05, 0.05) and translation (0.2, 0, 0). The ratios are (0.5, 0.5, 1); the moves
  // 0.2 / 0.05 - 0 = 4 on x and 0 elsewhere.
  SetConstantFloats(sc::k_mShadowMapMatrix, {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 1});
  SetConstantFloats(sc::k_vShadowScaleX, {1.0f, 0.5f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowScaleY, {1.0f, 0.5f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowScaleZ, {1.0f, 1.0f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowScaleXY, {1.0f, 0.5f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowMoveX, {0.0f, 4.0f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowMoveY, {0.0f, 0.0f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowMoveZ, {0.0f, 0.0f, 0.0f, 0.0f});
  // Squared eye distance 200 splits them: the wall's middle (100) is cascade 0, its corners
  // (about 290) cascade 1. No fade: the shadow weighs 1 everywhere.
  SetConstantFloats(sc::k_vShadowSplitDistSquared, {200.0f, 1e9f, 1e9f, 1e9f});
  SetConstantFloats(sc::k_vShadowSplitDistSelect, {1.0f, 1.0f, 1.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowFalloffParams, {0.0f, -1.0f, 0.0f, 0.0f});
  SetConstantFloats(sc::k_vShadowMapParams, {2.0f, 2.0f, 0.0f, static_cast<float>(kSlot)});
  SetConstantFloats(sc::k_vShadowMapParams2, {0.5f, 0.0f, 0.0f, 1.0f / kSlot});
  SetConstantFloats(sc::k_vShadowCascadeOffsetX, {0.0f, 0.5f, 1.0f, 1.5f});
  SetConstantFloats(sc::k_vShadowCascadeOffsetZ, {0.25f, 0.75f, 1.25f, 1.75f});

  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, devicekit::Format::A8R8G8B8, set.Slot()));
  ASSERT_TRUE(set->Bind(0xFF000000u, IntPair{}, true, 0));
  SetTexture(sc::tDepthMap, depthMap);
  DrawTechnique(0);
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  const std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());

  // The left corners: cascade 0 at x = -0.97 is cascade 1 at 0.5 x (-0.97 + 0.1 x 4) = -0.29, a
  // quarter into the strip's caster. The right ones: 0.5 x (0.97 + 0.4) = 0.69, clear of it.
  const struct {
    const char* what;
    uint32_t x, y;
    uint32_t red;
  } probes[] = {{"middle", kSize / 2, kSize / 2, 255},
                {"top left", 1, 1, 0},
                {"bottom left", 1, kSize - 2, 0},
                {"top right", kSize - 2, 1, 255},
                {"bottom right", kSize - 2, kSize - 2, 255}};
  for (const auto& probe : probes) {
    EXPECT_EQ((pixels[probe.y * kSize + probe.x] >> 16) & 0xFF, probe.red) << probe.what;
  }
}

}  // namespace
}  // namespace qv
