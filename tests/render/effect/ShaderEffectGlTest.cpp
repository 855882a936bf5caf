// Shader effects on the GL device (llvmpipe, EGL surfaceless), read back pixel by pixel: a
// float4x3 global constant places a quad exactly where its rows say, and a texture with the
// renderer's sRGB mark is sampled decoded while an unmarked one is not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/targets/RendererPrivateData.h"
#include "tests/render/effect/TestEffects.h"
#include "tests/render/targets/GlRenderDevice.h"
#include "tests/render/targets/SetHolder.h"

namespace qv {
namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;
using test::kGlBackBufferSize;
using test::SetHolder;
using tools::PayloadAnnotation;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kSize = kGlBackBufferSize;

constexpr char kVertexHead[] =
    "layout(location = QV_ATTR_POSITION0) in vec4 position;\n"
    "layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;\n";

tools::PayloadParameter Parameter(const char* name, ParameterClass parameterClass, ParameterType type, uint8_t rows,
                                  uint8_t columns, bool instance) {
  tools::PayloadParameter parameter;
  parameter.name = name;
  parameter.parameterClass = parameterClass;
  parameter.type = type;
  parameter.rows = rows;
  parameter.columns = columns;
  if (instance) parameter.annotations = {PayloadAnnotation::Bool("InstanceParam", true)};
  return parameter;
}

// k_mObjectToWorld places the quad; vColour (a material parameter) colours it.
tools::EffectPayloadDescription PlacedQuadEffect() {
  tools::EffectPayloadDescription effect;
  effect.parameters = {Parameter("k_mObjectToWorld", ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4, false),
                       Parameter("vColour", ParameterClass::kVector, ParameterType::kFloat, 1, 4, true)};
  effect.programs = {{"placed",
                      std::string(kVertexHead) +
                          "uniform mat4x3 k_mObjectToWorld;\n"
                          "void main() { gl_Position = vec4(k_mObjectToWorld * vec4(position.xyz, 1.0), 1.0); }\n",
                      "uniform vec4 vColour;\nout vec4 result;\nvoid main() { result = vColour; }\n",
                      {{"k_mObjectToWorld", 0}, {"vColour", 1}}}};
  tools::PayloadPass pass;
  pass.name = "P0";
  pass.usedParameters = {0, 1};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  return effect;
}

// tImage read through sImageSampler on unit 3 at the texture's centre.
tools::EffectPayloadDescription SampledTextureEffect() {
  tools::EffectPayloadDescription effect;
  effect.parameters = {Parameter("tImage", ParameterClass::kObject, ParameterType::kTexture, 1, 1, true)};
  effect.programs = {{"sampled", std::string(kVertexHead) + "void main() { gl_Position = position; }\n",
                      "uniform sampler2D sImageSampler;\nout vec4 result;\n"
                      "void main() { result = texture(sImageSampler, vec2(0.5)); }\n",
                      {}}};
  tools::PayloadPass pass;
  pass.name = "P0";
  pass.samplers = {{"sImageSampler", 3, 0, {}}};
  pass.usedParameters = {0};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  return effect;
}

class ShaderEffectGlTest : public test::GlRenderDeviceTest {
 protected:
  void TearDown() override {
    if (effect != nullptr) DestroyShaderEffect(effect);
    for (devicekit::ITexture* texture : textures) texture->Release();
    test::GlRenderDeviceTest::TearDown();
  }

  CShaderEffect* Load(const tools::EffectPayloadDescription& description) {
    const std::vector<uint8_t> bytes = test::Container(description);
    effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\gl_test.fxo");
    return effect;
  }

  // A 4 x 4 texture of one grey level in every channel, with the sRGB mark when asked.
  devicekit::ITexture* GreyTexture(uint8_t level, bool srgbMark) {
    devicekit::ITexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, devicekit::Format::A8R8G8B8, devicekit::Pool::Managed, &texture),
              devicekit::kOk);
    if (texture == nullptr) return nullptr;
    textures.push_back(texture);
    devicekit::LockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), devicekit::kOk);
    for (uint32_t y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, level, 16);
    texture->UnlockRect(0);
    const uint32_t mark = srgbMark ? 1 : 0;
    EXPECT_EQ(texture->SetPrivateData(kRendererPrivateDataGuid, &mark, sizeof mark, 0), devicekit::kOk);
    return texture;
  }

  // One full-screen quad through the effect's only technique, with the material value set in
  // the pass.
  void DrawWithEffect(uint16_t materialIndex, const void* value, uint32_t size) {
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, 0, &passes, 0));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(effect->BeginPass(0));
    SetMaterialValue(materialIndex, value, size);
    effect->CommitChanges();
    DrawFullScreen();
    effect->EndPass();
    effect->End();
  }

  CShaderEffect* effect = nullptr;
  std::vector<devicekit::ITexture*> textures;
};

TEST_F(ShaderEffectGlTest, AFloat4x3ConstantPlacesTheQuadByItsRows) {
  ASSERT_NE(Load(PlacedQuadEffect()), nullptr);
  CGlobalShaderConstant* objectToWorld = FindGlobalShaderConstant(10, "k_mObjectToWorld");
  ASSERT_NE(objectToWorld, nullptr);
  // Three rows of four: x' = 0.5 x + 0.25, y' = 0.25 y - 0.5, z' = z. The quad (-1..1) becomes
  // x in -0.25..0.75 (pixels 24-56) and y in -0.75..-0.25 (rows 40-56 from the top). A matrix
  // read in the other order would put the offsets elsewhere.
  const float rows[12] = {0.5f, 0.0f, 0.0f, 0.25f, 0.0f, 0.25f, 0.0f, -0.5f, 0.0f, 0.0f, 1.0f, 0.0f};
  std::memcpy(objectToWorld->GetValue(), rows, sizeof rows);
  objectToWorld->Commit(sizeof rows);

  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, devicekit::Format::A8R8G8B8, set.Slot()));
  ASSERT_TRUE(set->Bind(kBlack, IntPair{}, true, 0));
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  DrawWithEffect(0, red, sizeof red);
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  const std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());
  // Edges belong to the rasteriser: one pixel either side is left out.
  EXPECT_EQ(CountDifferent(pixels, kSize, 25, 41, 55, 55, kRed), 0u);
  EXPECT_EQ(CountDifferent(pixels, kSize, 0, 0, kSize, 39, kBlack), 0u);
  EXPECT_EQ(CountDifferent(pixels, kSize, 0, 57, kSize, kSize, kBlack), 0u);
  EXPECT_EQ(CountDifferent(pixels, kSize, 0, 0, 23, kSize, kBlack), 0u);
  EXPECT_EQ(CountDifferent(pixels, kSize, 57, 0, kSize, kSize, kBlack), 0u);

  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::memcpy(objectToWorld->GetValue(), identity, sizeof identity);
  objectToWorld->Commit(sizeof identity);
}

TEST_F(ShaderEffectGlTest, AnSrgbMarkedTextureIsSampledDecoded) {
  ASSERT_NE(Load(SampledTextureEffect()), nullptr);
  // 128 read as sRGB is 0.2158 linear: 55 in the 8-bit target.
  const struct {
    const char* what;
    bool mark;
    uint8_t expected;
  } cases[] = {{"marked", true, 55}, {"unmarked", false, 128}, {"marked again", true, 55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    devicekit::ITexture* texture = GreyTexture(128, c.mark);
    ASSERT_NE(texture, nullptr);
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(kSize, kSize, 0x0, devicekit::Format::A8R8G8B8, set.Slot()));
    ASSERT_TRUE(set->Bind(kBlack, IntPair{}, true, 0));
    DrawWithEffect(0, &texture, sizeof texture);
    ASSERT_TRUE(set->Unbind(IntPair{}, 0));
    const std::vector<uint32_t> pixels = ReadPixels(set->GetColorTexture());
    const uint32_t pixel = pixels[(kSize / 2) * kSize + kSize / 2];
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), c.expected, 1) << std::hex << pixel;
    }
    // The pass turned sRGB reads off again on its unit.
    uint32_t srgb = 99;
    ASSERT_EQ(device->GetSamplerState(3, devicekit::SamplerState::SrgbTexture, &srgb), devicekit::kOk);
    EXPECT_EQ(srgb, 0u);
  }
}

}  // namespace
}  // namespace qv
