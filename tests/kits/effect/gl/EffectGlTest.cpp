// The effect kit on GL: techniques draw what their programs say, matrices reach GLSL in its
// column order, samplers read their units, and the linker's active uniforms are checked against
// the used lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kits/effect/Effect.h"
#include "tests/kits/device/gl/GlTestSupport.h"
#include "tests/kits/effect/TestEffect.h"

namespace effectkit::test {
namespace {

using devicekit::kOk;
using devicekit::gl::test::kSize;
using qv::tools::EffectPayloadDescription;
using qv::tools::FloatValueBytes;
using qv::tools::PayloadParameter;
using qv::tools::PayloadPass;
using qv::tools::PayloadProgram;
using qv::tools::PayloadTechnique;

const char* const kPositionVertex = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
out vec2 vUv;
void main() { gl_Position = position; vUv = uv; }
)";

class EffectGl : public devicekit::gl::test::GlDeviceTest {
 protected:
  void TearDown() override {
    for (IEffect* effect : effects_) effect->Release();
    effects_.clear();
    GlDeviceTest::TearDown();
  }

  IEffect* Make(const EffectPayloadDescription& description, std::string* log = nullptr) {
    const std::vector<uint8_t> bytes = Payload(description);
    char text[2048] = {};
    IEffect* effect = nullptr;
    const HResult result = CreateEffect(device_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr,
                                        &effect, text, sizeof text);
    if (log != nullptr) *log = text;
    if (devicekit::Failed(result)) return nullptr;
    effects_.push_back(effect);
    return effect;
  }

  // Draws the clip-space rectangle with every pass of the technique.
  void DrawWith(IEffect* effect, const char* technique, float x0, float y0, float x1, float y1) {
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), kOk);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), kOk);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      ASSERT_EQ(effect->BeginPass(pass), kOk);
      device_->SetVertexDeclaration(quadDeclaration_);
      DrawQuad(x0, y0, x1, y1);
      ASSERT_EQ(effect->EndPass(), kOk);
    }
    ASSERT_EQ(effect->End(), kOk);
  }

  uint32_t Pixel(const std::vector<uint32_t>& image, uint32_t x, uint32_t y) { return image[y * kSize + x]; }

  std::vector<IEffect*> effects_;
};

// Channels of an 0xAARRGGBB pixel within `tolerance` of the expected 0..1 values.
::testing::AssertionResult Near(uint32_t pixel, float r, float g, float b, int tolerance = 2) {
  const int got[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                      static_cast<int>(pixel & 0xFF)};
  const float want[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(got[i] - static_cast<int>(std::lround(want[i] * 255.0f))) > tolerance) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "%08X", pixel);
      return ::testing::AssertionFailure() << "pixel " << shown << " is not (" << r << ", " << g << ", " << b << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

PayloadParameter Float4(const char* name, std::initializer_list<float> value) {
  PayloadParameter parameter;
  parameter.name = name;
  parameter.parameterClass = ParameterClass::kVector;
  parameter.type = ParameterType::kFloat;
  parameter.rows = 1;
  parameter.columns = 4;
  parameter.defaultValue = FloatValueBytes(value);
  return parameter;
}

PayloadTechnique OnePass(const char* name, uint16_t program, std::vector<uint16_t> used) {
  PayloadTechnique technique;
  technique.name = name;
  PayloadPass pass;
  pass.name = "P0";
  pass.program = program;
  pass.usedParameters = std::move(used);
  technique.passes = {pass};
  return technique;
}

// Two techniques with their own programs, one tint parameter: the left half red, the right half
// green, each scaled by the tint set for it.
TEST_F(EffectGl, TwoTechniquesDrawTheirOwnColours) {
  EffectPayloadDescription description;
  description.parameters = {Float4("vTint", {1, 1, 1, 1})};
  PayloadProgram red{"Red", kPositionVertex,
                     "uniform vec4 vTint; out vec4 colour; void main() { colour = vec4(1.0, 0.0, 0.0, 1.0) * vTint; }",
                     {{"vTint", 0}}};
  PayloadProgram green = red;
  green.name = "Green";
  green.fragmentSource =
      "uniform vec4 vTint; out vec4 colour; void main() { colour = vec4(0.0, 1.0, 0.0, 1.0) * vTint; }";
  description.programs = {red, green};
  description.techniques = {OnePass("Translucent_Rigid", 0, {0}), OnePass("Depth_Rigid", 1, {0})};
  std::string log;
  IEffect* effect = Make(description, &log);
  ASSERT_NE(effect, nullptr) << log;
  device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
  DrawWith(effect, "Translucent_Rigid", -1.0f, -1.0f, 0.0f, 1.0f);
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_EQ(effect->SetValue(effect->GetParameterByName(0, "vTint"), half, sizeof half), kOk);
  DrawWith(effect, "Depth_Rigid", 0.0f, -1.0f, 1.0f, 1.0f);
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_TRUE(Near(Pixel(image, 16, 32), 1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(Near(Pixel(image, 48, 32), 0.0f, 0.5f, 0.0f));
}

// Row-major values, column vectors: a float4x3 (3 rows x 4 columns) turns (0.25, 0.5, 0.75, 1)
// into the colour, and a float4x4 scales and moves the quad. Sent untransposed, GL would read
// both as other matrices: the colour would be (0.1, 0.15, 1.1) and the quad would not land.
TEST_F(EffectGl, MatricesReachGlslInTheirColumnOrder) {
  EffectPayloadDescription description;
  PayloadParameter affine;
  affine.name = "k_mAffine";
  affine.parameterClass = ParameterClass::kMatrixRows;
  affine.type = ParameterType::kFloat;
  affine.rows = 3;
  affine.columns = 4;
  PayloadParameter world = affine;
  world.name = "k_mWorld";
  world.rows = 4;
  description.parameters = {world, affine};
  PayloadProgram program{"Affine",
                         R"(
uniform mat4 k_mWorld;
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() { gl_Position = k_mWorld * position; }
)",
                         R"(
uniform mat4x3 k_mAffine;
out vec4 colour;
void main() { colour = vec4(k_mAffine * vec4(0.25, 0.5, 0.75, 1.0), 1.0); }
)",
                         {{"k_mWorld", 0}, {"k_mAffine", 1}}};
  description.programs = {program};
  description.techniques = {OnePass("Translucent_Rigid", 0, {0, 1})};
  std::string log;
  IEffect* effect = Make(description, &log);
  ASSERT_NE(effect, nullptr) << log;
  // Rows: x' = 0.5 x + 0.5, y' = 0.5 y, z' = z, w' = w.
  const float worldRows[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float affineRows[12] = {0.2f, 0.0f, 0.4f, 0.1f, 0.0f, 0.6f, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f, 0.1f};
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, 0), worldRows, sizeof worldRows), kOk);
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, 1), affineRows, sizeof affineRows), kOk);
  device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
  DrawWith(effect, "Translucent_Rigid", -1.0f, -1.0f, 1.0f, 1.0f);
  const std::vector<uint32_t> image = ReadBackBuffer();
  // (0.2*0.25 + 0.4*0.75 + 0.1, 0.6*0.5 + 0.2, 0.8*0.25 + 0.1)
  EXPECT_TRUE(Near(Pixel(image, 48, 32), 0.45f, 0.5f, 0.3f));
  // The quad covers x 0..1, y -0.5..0.5 of clip space: pixels 32..63 by 16..47.
  EXPECT_TRUE(Near(Pixel(image, 34, 18), 0.45f, 0.5f, 0.3f));
  EXPECT_TRUE(Near(Pixel(image, 62, 45), 0.45f, 0.5f, 0.3f));
  EXPECT_EQ(Pixel(image, 16, 32), 0xFF000000u);
  EXPECT_EQ(Pixel(image, 48, 8), 0xFF000000u);
  EXPECT_EQ(Pixel(image, 48, 56), 0xFF000000u);
}

// A pass's sampler reads the texture parameter's value on the sampler's unit (3 here; unit 0
// holds another texture), with the pass's sampler states.
TEST_F(EffectGl, SamplersReadTheirTexturesOnTheirUnits) {
  EffectPayloadDescription description;
  PayloadParameter texture;
  texture.name = "tDiffuse";
  texture.parameterClass = ParameterClass::kObject;
  texture.type = ParameterType::kTexture2D;
  texture.rows = 0;
  texture.columns = 0;
  description.parameters = {texture};
  description.programs = {{"Textured", kPositionVertex,
                           "uniform sampler2D sDiffuseSampler; in vec2 vUv; out vec4 colour;\n"
                           "void main() { colour = texture(sDiffuseSampler, vUv); }",
                           {}}};
  PayloadTechnique technique = OnePass("Translucent_Rigid", 0, {0});
  qv::tools::PayloadSampler sampler;
  sampler.glslName = "sDiffuseSampler";
  sampler.unit = 3;
  sampler.textureParameter = 0;
  sampler.states = {{static_cast<uint32_t>(devicekit::SamplerState::MinFilter),
                     static_cast<uint32_t>(devicekit::TextureFilter::Point)},
                    {static_cast<uint32_t>(devicekit::SamplerState::MagFilter),
                     static_cast<uint32_t>(devicekit::TextureFilter::Point)}};
  technique.passes[0].samplers = {sampler};
  description.techniques = {technique};
  std::string log;
  IEffect* effect = Make(description, &log);
  ASSERT_NE(effect, nullptr) << log;
  devicekit::gl::test::Ref<devicekit::ITexture> mine(
      MakeTexture(2, 1, {0xFF336699u, 0xFFCC8844u}));
  devicekit::gl::test::Ref<devicekit::ITexture> other(MakeTexture(1, 1, {0xFFFFFFFFu}));
  device_->SetTexture(0, other.Get());
  devicekit::IBaseTexture* value = mine.Get();
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, 0), &value, sizeof value), kOk);
  DrawWith(effect, "Translucent_Rigid", -1.0f, -1.0f, 1.0f, 1.0f);
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(Pixel(image, 8, 32), 0xFF336699u);
  EXPECT_EQ(Pixel(image, 56, 32), 0xFFCC8844u);
  device_->SetTexture(0, nullptr);
}

// The test effect of the null tests links here too, so its used lists satisfy GL's linker; a
// used list that leaves out a uniform the linker kept is refused with the uniform's name.
TEST_F(EffectGl, ActiveUniformsMustBeInTheUsedLists) {
  std::string log;
  ASSERT_NE(Make(TestEffect(), &log), nullptr) << log;
  EffectPayloadDescription description = TestEffect();
  description.techniques[0].passes[0].usedParameters = {kWorld, kTint, kMode, kFlag, kDiffuse, kBones, kAffine};
  EXPECT_EQ(Make(description, &log), nullptr);
  EXPECT_NE(log.find("active uniform 'fScale' (parameter 'fScale') is not in the pass's used parameters"),
            std::string::npos)
      << log;
  // A GLSL error comes back with the compiler's text.
  description = TestEffect();
  description.programs[1].fragmentSource = "out vec4 colour; void main() { colour = undeclared; }";
  EXPECT_EQ(Make(description, &log), nullptr);
  EXPECT_NE(log.find("program 'Depth' does not build: fragment shader"), std::string::npos) << log;
  EXPECT_NE(log.find("undeclared"), std::string::npos) << log;
}

}  // namespace
}  // namespace effectkit::test
