// The point light's effect on the GL device (llvmpipe, EGL surfaceless) over a hand-made G-buffer:
// a grey wall facing the eye at depth 10 and a light one unit in front of its middle with a range
// of 5. The lit technique adds N.L light fading with distance, so the middle of the view is lit
// by the expected amount and the corners, beyond the range, stay black; the screen-space mask it
// reads (white for a light without shadows) darkens what it covers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "tests/render/targets/GlRenderDevice.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

namespace sc = shader_constants;
using test::kGlBackBufferSize;
using test::SetHolder;

constexpr uint32_t kSize = kGlBackBufferSize;
constexpr uint32_t kLitTechnique = 3;

std::vector<uint8_t> ReadBuilt(const char* file) {
  std::vector<uint8_t> bytes;
  FILE* in = std::fopen((std::string(QV_SCENE_CONTENT_DIR) + "/" + file).c_str(), "rb");
  if (in == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(in);
  return bytes;
}

void SetFloats(CGlobalShaderConstant& constant, std::initializer_list<float> values) {
  std::memcpy(constant.GetValue(), values.begin(), values.size() * sizeof(float));
  constant.Commit(static_cast<uint32_t>(values.size() * sizeof(float)));
}

void SetTexture(CGlobalShaderConstant& constant, devicekit::IBaseTexture* texture) {
  std::memcpy(constant.GetValue(), &texture, sizeof texture);
  constant.Commit(sizeof texture);
}

class PointLightGlTest : public test::GlRenderDeviceTest {
 protected:
  void TearDown() override {
    for (CGlobalShaderConstant* constant : {&sc::tDepthMap, &sc::tDeferredNormals, &sc::tDeferredDiffuse,
                                            &sc::tDeferredSpecular, &sc::tShadowMapLinear}) {
      if (device != nullptr) SetTexture(*constant, nullptr);
    }
    if (effect != nullptr) DestroyShaderEffect(effect);
    for (devicekit::ITexture* texture : textures) texture->Release();
    test::GlRenderDeviceTest::TearDown();
  }

  // A texture of one texel value everywhere (4 bytes a texel).
  devicekit::ITexture* Filled(devicekit::Format format, uint32_t size, const void* texel) {
    devicekit::ITexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(size, size, 1, 0, format, devicekit::Pool::Managed, &texture),
              devicekit::kOk);
    if (texture == nullptr) return nullptr;
    textures.push_back(texture);
    devicekit::LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), devicekit::kOk);
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, texel, 4);
    }
    texture->UnlockRect(0);
    return texture;
  }

  CShaderEffect* effect = nullptr;
  std::vector<devicekit::ITexture*> textures;
};

TEST_F(PointLightGlTest, TheLitTechniqueAddsFadingLightWhereTheMaskLetsIt) {
  const std::vector<uint8_t> bytes = ReadBuilt("shaders/engine/DeferredPointLight.fxo");
  effect =
      CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\engine\\point.fxo");
  ASSERT_NE(effect, nullptr);

  // The G-buffer: view depth 10, the normal (0, 0, -1) towards the eye, albedo 128 grey, no
  // specular colour.
  const float depth = 10.0f;
  const uint32_t normal = 0xFF808000u;
  const uint32_t grey = 0xFF808080u;
  const uint32_t black = 0xFF000000u;
  const uint32_t white = 0xFFFFFFFFu;
  devicekit::ITexture* depthMap = Filled(devicekit::Format::R32F, kSize, &depth);
  SetTexture(sc::tDeferredNormals, Filled(devicekit::Format::A8R8G8B8, kSize, &normal));
  SetTexture(sc::tDeferredDiffuse, Filled(devicekit::Format::A8R8G8B8, kSize, &grey));
  SetTexture(sc::tDeferredSpecular, Filled(devicekit::Format::A8R8G8B8, 4, &black));
  // A view of 90 degrees each way; the volume is the test's full-screen quad, flattened by the
  // half size (1, 1, 0) and placed by identity matrices.
  SetFloats(sc::k_vFullViewPlane, {-1.0f, 1.0f, 2.0f, -2.0f});
  SetFloats(sc::k_vPerspOrthoMask, {1.0f, 0.0f});
  SetFloats(sc::k_vHalfDims, {1.0f, 1.0f, 0.0f});
  SetFloats(sc::k_mObjectToWorld, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  SetFloats(sc::k_mObjectToClip, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  SetFloats(sc::k_vObjectSpaceLightPos, {0.0f, 0.0f, 9.0f});
  SetFloats(sc::k_fInvLightRadius, {0.2f});
  SetFloats(sc::k_vObjectLightColor, {1.0f, 1.0f, 1.0f, 0.0f});
  SetFloats(sc::k_vSpecularColor, {0.0f, 0.0f, 0.0f, 1.0f});

  // The middle: N.L 1 at distance 1, (1 - 1 / 5)^2 = 0.64 of 128 / 255: 82. The corners lie more
  // than 14 units from the light.
  const struct {
    const char* what;
    uint32_t mask;
    int middle;
  } cases[] = {{"white stand-in", white, 82}, {"shadowed everywhere", black, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTexture(sc::tShadowMapLinear, Filled(devicekit::Format::A8R8G8B8, 4, &c.mask));
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, devicekit::Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(set->Bind(black, IntPair{}, true, 0));
    // Binding a set publishes its own frame maps; the linear depth is this test's.
    SetTexture(sc::tDepthMap, depthMap);
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, kPassGroupTranslucent, &passes, kLitTechnique));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(effect->BeginPass(0));
    effect->CommitChanges();
    DrawFullScreen();
    effect->EndPass();
    effect->End();
    ASSERT_TRUE(set->Unbind(IntPair{}, 0));
    const std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());
    const uint32_t middle = pixels[(kSize / 2) * kSize + kSize / 2];
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), c.middle, 3) << std::hex << middle;
    for (uint32_t corner : {0u, kSize - 1, (kSize - 1) * kSize, kSize * kSize - 1}) {
      EXPECT_EQ(pixels[corner] & 0xFFFFFFu, 0u) << corner;
    }
  }
}

}  // namespace
}  // namespace qv
