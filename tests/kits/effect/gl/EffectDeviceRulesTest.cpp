// The device's Direct3D conventions hold for effects as the effect build compiles them from source
// (state names and values in the passes, GLSL blocks wrapped by the device): clip-space depth from
// 0 to w written as it stands, row 0 at the top, clockwise front faces, depth bias in depth units,
// user clip planes in clip space, sRGB reads and writes per state, A8R8G8B8 read back as B, G, R,
// A bytes, four outputs into four targets, and two-sided stencil marking what lies inside a volume.
// Each check sets its states only through its effect's pass, on the 64 x 64 headless device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kits/effect/Effect.h"
#include "tests/kits/device/gl/GlTestSupport.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace effectkit::test {
namespace {

using devicekit::kOk;
using devicekit::gl::test::kSize;
using devicekit::gl::test::QuadVertex;
using devicekit::gl::test::Ref;

// The test quads' vertex block and a fragment block writing vColour, for effect sources.
const char* const kBlocks = R"(
float4 vColour = {1, 1, 1, 1};
glsl vertex VS {
  layout(location = QV_ATTR_POSITION0) in vec4 position;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
  out vec2 vUv;
  void main() { gl_Position = position; vUv = uv; }
}
glsl fragment PS {
  out vec4 colour;
  void main() { colour = vColour; }
}
)";

// A source of kBlocks and one technique "T" whose one pass carries `states`.
std::string OnePassSource(const std::string& states) {
  return std::string(kBlocks) + "technique T { pass P0 { VertexShader = VS; PixelShader = PS; " + states +
         " } }\n";
}

float ClipX(float x) { return x / kSize * 2.0f - 1.0f; }
float ClipY(float y) { return 1.0f - y / kSize * 2.0f; }

class EffectDeviceRules : public devicekit::gl::test::GlDeviceTest {
 protected:
  void TearDown() override {
    for (IEffect* effect : effects_) effect->Release();
    effects_.clear();
    GlDeviceTest::TearDown();
  }

  // The effect the build makes of `source` (compiler and payload writer), created on the device.
  IEffect* Build(const std::string& source) {
    qv::tools::CompiledEffect compiled;
    qv::tools::EffectBuildError error;
    EXPECT_TRUE(qv::tools::CompileEffectSource(source, "rules.fx", compiled, error)) << error.Format();
    const std::vector<uint8_t> bytes = qv::tools::WriteEffectPayload(compiled.payload);
    char log[2048] = {};
    IEffect* effect = nullptr;
    EXPECT_EQ(CreateEffect(device_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr, &effect,
                           log, sizeof log),
              kOk)
        << log;
    if (effect != nullptr) effects_.push_back(effect);
    return effect;
  }

  void SetColour(IEffect* effect, float r, float g, float b, float a = 1.0f) {
    const float value[4] = {r, g, b, a};
    ASSERT_EQ(effect->SetValue(effect->GetParameterByName(0, "vColour"), value, sizeof value), kOk);
  }

  // Every pass of technique "T" around `draw`; the effect puts back the states it set.
  template <typename Draw>
  void With(IEffect* effect, Draw draw) {
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("T")), kOk);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), kOk);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      ASSERT_EQ(effect->BeginPass(pass), kOk);
      device_->SetVertexDeclaration(quadDeclaration_);
      draw();
      ASSERT_EQ(effect->EndPass(), kOk);
    }
    ASSERT_EQ(effect->End(), kOk);
  }

  // Two triangles covering the rectangle, both wound clockwise on the screen (front faces) or
  // both counter-clockwise (back faces); clip-space corners, depth z.
  void DrawWound(float x0, float y0, float x1, float y1, float z, bool clockwise) {
    QuadVertex cw[6] = {{x0, y0, z, 1, 0, 0}, {x1, y0, z, 1, 1, 0}, {x0, y1, z, 1, 0, 1},
                        {x1, y0, z, 1, 1, 0}, {x1, y1, z, 1, 1, 1}, {x0, y1, z, 1, 0, 1}};
    if (!clockwise) {
      std::swap(cw[1], cw[2]);
      std::swap(cw[4], cw[5]);
    }
    DrawVertices(devicekit::PrimitiveType::TriangleList, cw, 6, 2);
  }

  std::vector<IEffect*> effects_;
};

// Each case: a clear of the depth buffer, one pass's states (no culling unless said) and one rectangle
// (screen pixels, y down), and pixels that must show the rectangle's colour or the black clear.
TEST_F(EffectDeviceRules, PassStatesKeepTheRasterRules) {
  struct Probe {
    int x, y;
    bool drawn;
  };
  struct Case {
    const char* what;
    const char* states;
    float clearDepth;
    float x0, y0, x1, y1;  // pixels
    float z;
    bool clockwise;
    Probe probes[3];
  };
  const Case cases[] = {
      // Clip space keeps 0 <= z <= w; depth is z itself (not (z + 1) / 2).
      {"z below 0 is clipped",
       "ZEnable = false; CullMode = None;",
       1.0f,
       0,
       0,
       64,
       64,
       -0.1f,
       true,
       {{32, 32, false}, {5, 5, false}, {60, 60, false}}},
      {"z just above 0 is kept",
       "ZEnable = false; CullMode = None;",
       1.0f,
       0,
       0,
       64,
       64,
       0.05f,
       true,
       {{32, 32, true}, {5, 5, true}, {60, 60, true}}},
      {"depth 0.45 passes Less against 0.5",
       "ZEnable = true; ZFunc = Less; CullMode = None;",
       0.5f,
       0,
       0,
       64,
       64,
       0.45f,
       true,
       {{32, 32, true}, {5, 5, true}, {60, 60, true}}},
      {"depth 0.55 fails Less against 0.5",
       "ZEnable = true; ZFunc = Less; CullMode = None;",
       0.5f,
       0,
       0,
       64,
       64,
       0.55f,
       true,
       {{32, 32, false}, {5, 5, false}, {60, 60, false}}},
      // Row 0 is the top: a rectangle in the top quarter of the screen.
      {"the top rows",
       "ZEnable = false; CullMode = None;",
       1.0f,
       0,
       0,
       64,
       16,
       0.5f,
       true,
       {{32, 8, true}, {32, 24, false}, {32, 60, false}}},
      // Clockwise on the screen is the front; CullMode = CCW culls the others.
      {"clockwise under CullMode CCW",
       "ZEnable = false; CullMode = CCW;",
       1.0f,
       8,
       8,
       56,
       56,
       0.5f,
       true,
       {{32, 32, true}, {10, 10, true}, {4, 4, false}}},
      {"counter-clockwise under CullMode CCW",
       "ZEnable = false; CullMode = CCW;",
       1.0f,
       8,
       8,
       56,
       56,
       0.5f,
       false,
       {{32, 32, false}, {10, 10, false}, {4, 4, false}}},
      {"clockwise under CullMode CW",
       "ZEnable = false; CullMode = CW;",
       1.0f,
       8,
       8,
       56,
       56,
       0.5f,
       true,
       {{32, 32, false}, {10, 10, false}, {4, 4, false}}},
      // Bias in depth units: 0.5 + 0.1 fails Less against 0.55, 0.5 + 0.01 passes. (A bias in GL's
      // units of the smallest step would not move the quad visibly at all.)
      {"a bias of 0.1 pushes behind",
       "ZEnable = true; ZFunc = Less; DepthBias = 0.1; CullMode = None;",
       0.55f,
       0,
       0,
       64,
       64,
       0.5f,
       true,
       {{32, 32, false}, {5, 5, false}, {60, 60, false}}},
      {"a bias of 0.01 stays in front",
       "ZEnable = true; ZFunc = Less; DepthBias = 0.01; CullMode = None;",
       0.55f,
       0,
       0,
       64,
       64,
       0.5f,
       true,
       {{32, 32, true}, {5, 5, true}, {60, 60, true}}},
      {"a bias of -0.1 pulls in front",
       "ZEnable = true; ZFunc = Less; DepthBias = -0.1; CullMode = None;",
       0.45f,
       0,
       0,
       64,
       64,
       0.5f,
       true,
       {{32, 32, true}, {5, 5, true}, {60, 60, true}}},
      // Plane 0 (set on the device in clip space) keeps x >= 0: the right half.
      {"clip plane 0 enabled by the pass",
       "ZEnable = false; ClipPlaneEnable = 1; CullMode = None;",
       1.0f,
       0,
       0,
       64,
       64,
       0.5f,
       true,
       {{40, 32, true}, {24, 32, false}, {60, 5, true}}},
  };
  const float plane[4] = {1.0f, 0.0f, 0.0f, 1.0f / kSize};  // half a pixel left of the middle
  ASSERT_EQ(device_->SetClipPlane(0, plane), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IEffect* effect = Build(OnePassSource(c.states));
    ASSERT_NE(effect, nullptr);
    SetColour(effect, 0.0f, 1.0f, 0.0f);
    device_->Clear(0, nullptr, devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xFF000000u,
                   c.clearDepth, 0);
    With(effect, [&] { DrawWound(ClipX(c.x0), ClipY(c.y0), ClipX(c.x1), ClipY(c.y1), c.z, c.clockwise); });
    const std::vector<uint32_t> image = ReadBackBuffer();
    for (const Probe& p : c.probes) {
      EXPECT_EQ(image[size_t(p.y) * kSize + size_t(p.x)], p.drawn ? 0xFF00FF00u : 0xFF000000u)
          << "at " << p.x << ", " << p.y;
    }
  }
}

// sRGB per state: a pass writing 0.5 with SrgbWriteEnable stores 188 (the sRGB code of 0.5); a
// sampler with SrgbTexture reads texel 188 as 0.5, stored as 128 without sRGB writes. The target
// reads back as bytes B, G, R, A.
TEST_F(EffectDeviceRules, SrgbStatesAndReadBackByteOrder) {
  const std::string sampled = std::string(R"(
texture tImage;
sampler2D sImage = sampler_state { Texture = <tImage>; MinFilter = Point; MagFilter = Point; SrgbTexture = true; };
glsl vertex VS {
  layout(location = QV_ATTR_POSITION0) in vec4 position;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
  out vec2 vUv;
  void main() { gl_Position = position; vUv = uv; }
}
glsl fragment PS {
  in vec2 vUv;
  out vec4 colour;
  void main() { colour = vec4(1.0, texture(sImage, vUv).g, 0.0, 1.0); }
}
technique T { pass P0 { VertexShader = VS; PixelShader = PS; ZEnable = false; CullMode = None; } }
)");
  // sRGB code of 0.5: 1.055 x 0.5^(1 / 2.4) - 0.055 = 0.7354, x 255 = 187.5.
  const int code = static_cast<int>(std::lround((1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055) * 255.0));
  ASSERT_EQ(code, 188);
  struct Case {
    const char* what;
    bool write;  // SrgbWriteEnable pass with 0.5 green, else the sampling pass
    int green;
  };
  const Case cases[] = {{"sRGB write of 0.5", true, code}, {"sRGB read of the code of 0.5", false, 128}};
  Ref<devicekit::ITexture> texture(MakeTexture(1, 1, {0xFF00BC00u}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IEffect* effect =
        Build(c.write ? OnePassSource("ZEnable = false; CullMode = None; SrgbWriteEnable = true;") : sampled);
    ASSERT_NE(effect, nullptr);
    if (c.write) {
      SetColour(effect, 1.0f, 0.5f, 0.0f);
    } else {
      devicekit::IBaseTexture* value = texture.Get();
      ASSERT_EQ(effect->SetValue(effect->GetParameterByName(0, "tImage"), &value, sizeof value), kOk);
    }
    device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF000000u, 1.0f, 0);
    With(effect, [&] { DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f); });
    Ref<devicekit::ISurface> back;
    ASSERT_EQ(device_->GetBackBuffer(back.Out()), kOk);
    const std::vector<uint8_t> bytes = ReadTargetBytes(back.Get(), 4);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0) << "blue first";
    EXPECT_LE(std::abs(int(bytes[1]) - c.green), 1) << "green second: " << int(bytes[1]);
    EXPECT_EQ(bytes[2], 255) << "red third";
    EXPECT_EQ(bytes[3], 255) << "alpha last";
  }
}

// One pass writing four outputs into four targets, its second target's writes masked off by the
// pass.
TEST_F(EffectDeviceRules, FourOutputsReachTheirTargetsUnderThePassMasks) {
  IEffect* effect = Build(R"(
glsl vertex VS {
  layout(location = QV_ATTR_POSITION0) in vec4 position;
  void main() { gl_Position = position; }
}
glsl fragment PS {
  layout(location = 0) out vec4 first;
  layout(location = 1) out vec4 second;
  layout(location = 2) out vec4 third;
  layout(location = 3) out vec4 fourth;
  void main() {
    first = vec4(1.0, 0.0, 0.0, 1.0);
    second = vec4(0.0, 1.0, 0.0, 1.0);
    third = vec4(0.0, 0.0, 1.0, 1.0);
    fourth = vec4(1.0, 1.0, 0.0, 1.0);
  }
}
technique T { pass P0 { VertexShader = VS; PixelShader = PS; ZEnable = false; CullMode = None;
  ColorWriteEnable1 = None; ColorWriteEnable3 = Red | Alpha; } }
)");
  ASSERT_NE(effect, nullptr);
  Ref<devicekit::ITexture> targets[4];
  Ref<devicekit::ISurface> levels[4];
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, devicekit::usage::kRenderTarget,
                                     devicekit::Format::A8R8G8B8, devicekit::Pool::Default, targets[i].Out()),
              kOk);
    ASSERT_EQ(targets[i]->GetSurfaceLevel(0, levels[i].Out()), kOk);
    ASSERT_EQ(device_->SetRenderTarget(i, levels[i].Get()), kOk);
  }
  device_->Clear(0, nullptr, devicekit::clear::kTarget, 0xFF808080u, 1.0f, 0);
  With(effect, [&] { DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f); });
  const uint32_t expected[4] = {0xFFFF0000u, 0xFF808080u, 0xFF0000FFu, 0xFFFF8080u};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "target " << i);
    const std::vector<uint32_t> image = ReadTarget(levels[i].Get());
    EXPECT_EQ(devicekit::gl::test::CountDifferent(image, kSize, 0, 0, kSize, kSize, expected[i]), 0u);
  }
  Ref<devicekit::ISurface> back;
  ASSERT_EQ(device_->GetBackBuffer(back.Out()), kOk);
  ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), kOk);
  for (uint32_t i = 1; i < 4; ++i) ASSERT_EQ(device_->SetRenderTarget(i, nullptr), kOk);
}

// A light volume's stencil marking as the passes of an effect: its front faces (clockwise, at
// depth 0.3) and back faces (counter-clockwise, at 0.7) over three walls: in front of the volume
// (0.2), inside it (0.5) and behind it (0.9). Counting where the faces fail the depth test (back
// faces up, front faces down through the CCW states of two-sided stencil) leaves 1 only where the
// wall lies inside: before the volume both faces fail, and Decr and Incr wrap (as Direct3D's do,
// unlike the Sat forms) so that the count goes 0, 255, 0. The lighting pass draws where it is not 0.
TEST_F(EffectDeviceRules, TwoSidedStencilMarksWhereTheWallLiesInsideTheVolume) {
  IEffect* wall =
      Build(OnePassSource("ZEnable = true; ZFunc = Always; ZWriteEnable = true; CullMode = None;"
                          "ColorWriteEnable = None;"));
  IEffect* mark = Build(OnePassSource(
      "ZEnable = true; ZFunc = Less; ZWriteEnable = false; CullMode = None; ColorWriteEnable = None;"
      "StencilEnable = true; TwoSidedStencilMode = true;"
      "StencilFunc = Always; StencilPass = Keep; StencilFail = Keep; StencilZFail = Decr;"
      "CcwStencilFunc = Always; CcwStencilPass = Keep; CcwStencilFail = Keep; CcwStencilZFail = Incr;"));
  IEffect* light =
      Build(OnePassSource("ZEnable = false; CullMode = None; StencilEnable = true;"
                          "StencilFunc = NotEqual; StencilRef = 0; StencilPass = Keep;"));
  ASSERT_TRUE(wall != nullptr && mark != nullptr && light != nullptr);
  SetColour(light, 1.0f, 1.0f, 0.0f);
  device_->Clear(0, nullptr,
                 devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil,
                 0xFF000000u, 1.0f, 0);
  // Walls in three columns.
  const float depths[3] = {0.2f, 0.5f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    const float x0 = ClipX(float(i) * 64.0f / 3.0f);
    const float x1 = ClipX(float(i + 1) * 64.0f / 3.0f);
    With(wall, [&] { DrawWound(x0, 1.0f, x1, -1.0f, depths[i], true); });
  }
  // The volume over the middle rows, across all three walls.
  With(mark, [&] {
    DrawWound(-1.0f, ClipY(16), 1.0f, ClipY(48), 0.3f, true);
    DrawWound(-1.0f, ClipY(16), 1.0f, ClipY(48), 0.7f, false);
  });
  With(light, [&] { DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f); });
  const std::vector<uint32_t> image = ReadBackBuffer();
  const auto at = [&](int x, int y) { return image[size_t(y) * kSize + size_t(x)]; };
  EXPECT_EQ(at(10, 32), 0xFF000000u) << "wall in front of the volume";
  EXPECT_EQ(at(32, 32), 0xFFFFFF00u) << "wall inside the volume";
  EXPECT_EQ(at(54, 32), 0xFF000000u) << "wall behind the volume";
  EXPECT_EQ(at(32, 5), 0xFF000000u) << "outside the volume's rows";
  EXPECT_EQ(devicekit::gl::test::CountDifferent(image, kSize, 22, 16, 42, 48, 0xFFFFFF00u), 0u);
}

}  // namespace
}  // namespace effectkit::test
