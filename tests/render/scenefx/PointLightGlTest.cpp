// The point light's effect on the GL device over a hand-made G-buffer: a grey wall facing the eye
// at depth 10 and a light one unit in front of its middle with a range of 5. The lit technique
// adds N.L light fading with distance, so the middle of the view is lit by the expected amount and
// the corners, beyond the range, stay black; the screen-space mask it reads (white for a light
// without shadows) darkens what it covers.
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
constexpr uint32_t kLitTechnique = 3;

using PointLightGlTest = test::BuiltEffectGlTest;

TEST_F(PointLightGlTest, TheLitTechniqueAddsFadingLightWhereTheMaskLetsIt) {
  ASSERT_NE(Load("shaders/engine/DeferredPointLight.fxo"), nullptr);

  // The G-buffer: view depth 10, the normal (0, 0, -1) towards the eye, albedo 128 grey, no
  // specular colour.
  const uint32_t black = 0xFF000000u;
  devicekit::ITexture* depthMap = Filled(devicekit::Format::R32F, kSize, 10.0f);
  SetTexture(sc::tDeferredNormals, Filled(devicekit::Format::A8R8G8B8, kSize, 0xFF808000u));
  SetTexture(sc::tDeferredDiffuse, Filled(devicekit::Format::A8R8G8B8, kSize, 0xFF808080u));
  SetTexture(sc::tDeferredSpecular, Filled(devicekit::Format::A8R8G8B8, 4, black));
  // A view of 90 degrees each way; the volume is the test's full-screen quad, flattened by the
  // half size (1, 1, 0) and placed by identity matrices.
  SetConstantFloats(sc::k_vFullViewPlane, {-1.0f, 1.0f, 2.0f, -2.0f});
  SetConstantFloats(sc::k_vPerspOrthoMask, {1.0f, 0.0f});
  SetConstantFloats(sc::k_vHalfDims, {1.0f, 1.0f, 0.0f});
  SetConstantFloats(sc::k_mObjectToWorld, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  SetConstantFloats(sc::k_mObjectToClip, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  SetConstantFloats(sc::k_vObjectSpaceLightPos, {0.0f, 0.0f, 9.0f});
  SetConstantFloats(sc::k_fInvLightRadius, {0.2f});
  SetConstantFloats(sc::k_vObjectLightColor, {1.0f, 1.0f, 1.0f, 0.0f});
  SetConstantFloats(sc::k_vSpecularColor, {0.0f, 0.0f, 0.0f, 1.0f});

  // The middle: N.L 1 at distance 1, (1 - 1 / 5)^2 = 0.64 of 128 / 255: 82. The corners lie more
  // than 14 units from the light.
  const struct {
    const char* what;
    uint32_t mask;
    int middle;
  } cases[] = {{"white stand-in", 0xFFFFFFFFu, 82}, {"shadowed everywhere", black, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTexture(sc::tShadowMapLinear, Filled(devicekit::Format::A8R8G8B8, 4, c.mask));
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, devicekit::Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(set->Bind(black, IntPair{}, true, 0));
    // Binding a set publishes its own frame maps; the linear depth is this test's.
    SetTexture(sc::tDepthMap, depthMap);
    DrawTechnique(kLitTechnique);
    ASSERT_TRUE(set->Unbind(IntPair{}, 0));
    const std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());
    const uint32_t middle = pixels[(kSize / 2) * kSize + kSize / 2];
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), c.middle, 3) << std::hex << middle;
    }
    for (uint32_t corner : {0u, kSize - 1, (kSize - 1) * kSize, kSize * kSize - 1}) {
      EXPECT_EQ(pixels[corner] & 0xFFFFFFu, 0u) << corner;
    }
  }
}

}  // namespace
}  // namespace qv
