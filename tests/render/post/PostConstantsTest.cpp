// The constants the post effects hand their shaders: fog, bloom, depth of field with box blur and
// vignette, and the radial-blur light's place on screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/render/post/PostConstants.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "tests/render/post/PostFixture.h"

namespace qv {
namespace {

using test::PostTest;

// Copies the constant's whole value out, so one EXPECT_EQ compares its length and every component
// exactly. The length comes from the constant itself, so the fog colours, which hold three floats,
// must be compared with lists of three.
std::vector<float> Floats(const CGlobalShaderConstant& constant) {
  std::vector<float> out(constant.GetValueSize() / sizeof(float));
  std::memcpy(out.data(), constant.GetValue(), constant.GetValueSize());
  return out;
}

// Gives a computed Vec4 the same form, with four elements, so it compares with the same kind of
// list.
std::vector<float> Floats(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }

TEST(PostSettings, AFreshRecordReadsAsTheDefaultsAndWrittenValuesReadBack) {
  const RenderSceneParams fresh;
  EXPECT_EQ(ReadBloomSettings(fresh), BloomSettings{});
  EXPECT_EQ(ReadFogSettings(fresh), FogSettings{});
  EXPECT_EQ(ReadDepthOfFieldSettings(fresh), DepthOfFieldSettings{});
  EXPECT_EQ(ReadBoxBlurSettings(fresh), BoxBlurSettings{});
  EXPECT_EQ(ReadVignetteSettings(fresh), VignetteSettings{});
  // Every field distinct, so a field read from another's place shows.
  BloomSettings bloom{true, 2, 3, 4, 5, 6, 7, 8, true, Vec3{9, 10, 11}, 12, {13, 14, 15, 16}};
  FogSettings fog{1, FogCurve{1, 2, 3, 4, 5, 6, 7}, FogCurve{8, 9, 10, 11, 12, 13, 14}, Vec3{15, 16, 17}};
  DepthOfFieldSettings dof{true, 1, 2, 3, 4, 5, 6};
  BoxBlurSettings box{true, 1, 2, 3, 4};
  // The four bytes of the colour differ, so a swapped byte order would show in the value read
  // back.
  VignetteSettings vignette{true, 1, 2, 3, 0x11223344u};
  RenderSceneParams params;
  // One record takes the five writes before the first read, so a writer that spilled into another
  // effect's block would spoil that effect's values below.
  WriteBloomSettings(params, bloom);
  WriteFogSettings(params, fog);
  WriteDepthOfFieldSettings(params, dof);
  WriteBoxBlurSettings(params, box);
  WriteVignetteSettings(params, vignette);
  EXPECT_EQ(ReadBloomSettings(params), bloom);
  EXPECT_EQ(ReadFogSettings(params), fog);
  EXPECT_EQ(ReadDepthOfFieldSettings(params), dof);
  EXPECT_EQ(ReadBoxBlurSettings(params), box);
  EXPECT_EQ(ReadVignetteSettings(params), vignette);
  // The bloom values sit in the record as z, y, x.
  EXPECT_EQ(params.bloom.values[0], 6.0f);
  // The round trip passes with any order that reader and writer share, so only the raw slots can
  // pin the layout down.
  EXPECT_EQ(params.bloom.values[2], 8.0f);
}

TEST(PostFogConstants, ModesAndDistances) {
  struct Case {
    const char* name;
    uint8_t mode;
    float b;
    // The expected result of SetFogConstants, which tells the caller whether to draw the fog at
    // all.
    bool on;
    std::vector<float> parameters;
  };
  // In the off rows the expected 5000 is the view's far plane set in the loop, and none of the
  // block's own 100, 3 or 4 may show through. In the on rows the second parameter is a reciprocal:
  // 500 gives 1/500, while 0 and -2 both give 1e9 instead of an infinite or negative scale.
  const Case cases[] = {
      {"mode 0: the view's far plane", 0, 1000.0f, false, {5000.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 2 is off too", 2, 1000.0f, false, {5000.0f, 0.0f, 0.0f, 1.0f}},
      {"on", 1, 500.0f, true, {100.0f, 1.0f / 500.0f, 3.0f, 4.0f}},
      {"distance 0 guarded", 1, 0.0f, true, {100.0f, 1e9f, 3.0f, 4.0f}},
      {"negative distance guarded", 1, -2.0f, true, {100.0f, 1e9f, 3.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FogSettings fog;
    fog.mode = c.mode;
    // The first three values are colour bytes, so 51 must reach the shader as 51/255, which is
    // 0.2. The other four become the parameters, with the second of them inverted.
    fog.fog = FogCurve{255, 0, 51, 100.0f, c.b, 3.0f, 4.0f};
    // The light's distance is 0 in each row, so its guard is tested too: the second light
    // parameter must be 1e9 whenever the fog is on.
    fog.light = FogCurve{0, 255, 0, 7.0f, 0.0f, 8.0f, 9.0f};
    RenderSceneParams params;
    WriteFogSettings(params, fog);
    CViewState view;
    view.farZ = 5000.0f;
    // The shader constants are shared by the whole process and keep their last values, so this
    // call has to come before the reads below. It works from the record and the view alone, which
    // is why the target set can be null.
    EXPECT_EQ(SetFogConstants(PostView{nullptr, &params, &view}), c.on);
    EXPECT_EQ(Floats(shader_constants::k_vFogParameters), c.parameters);
    // Fog that is off must also set its colour to black, or the colour of an earlier call would
    // stay behind.
    const std::vector<float> colour =
        c.on ? std::vector<float>{1.0f, 0.0f, 51.0f / 255.0f} : std::vector<float>{0, 0, 0};
    EXPECT_EQ(Floats(shader_constants::k_vFogColor), colour);
    if (c.on) {
      EXPECT_EQ(Floats(shader_constants::k_vFogLightParameters),
                (std::vector<float>{7.0f, 1e9f, 8.0f, 9.0f}));
      EXPECT_EQ(Floats(shader_constants::k_vFogLightColor), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    }
  }
}

TEST(PostFogConstants, OffSetsTheFarPlaneWhateverTheBlockSays) {
  FogSettings fog;
  // Mode 1 would turn the fog on through SetFogConstants, so the far plane can only appear below
  // if the call ignores the block.
  fog.mode = 1;
  RenderSceneParams params;
  WriteFogSettings(params, fog);
  CViewState view;
  view.farZ = 800.0f;
  SetFogConstantsOff(PostView{nullptr, &params, &view});
  EXPECT_EQ(Floats(shader_constants::k_vFogParameters), (std::vector<float>{800.0f, 0.0f, 0.0f, 1.0f}));
}

// Needs the fixture because the filter scale goes into the bloom block, which InitBloom makes. The
// other values are global shader constants.
TEST_F(PostTest, BloomConstantsForExposureFour) {
  BloomSettings bloom;
  // Dividing by 4 is exact in binary floating point, so the expected values can be compared with
  // plain equality. The weights become 0.075, 0.1475 and 0.0275.
  bloom.exposure = 4.0f;
  bloom.luminanceWeight = 0.5f;
  bloom.imageBlend = 1.5f;  // clamped to 1
  bloom.imageWeight = 0.75f;
  // These reach the shader in x, y, z order as 1, 2, 3, although the record stores them the other
  // way round.
  bloom.z = 3.0f;
  bloom.y = 2.0f;
  bloom.x = 1.0f;
  bloom.filterScale = 0.4f;
  SetBloomConstants(bloom);
  using namespace shader_constants;
  EXPECT_EQ(Floats(k_vHDRLuminanceWeights),
            (std::vector<float>{0.3f / 4.0f, 0.59f / 4.0f, 0.11f / 4.0f, 0.5f}));
  EXPECT_EQ(Floats(k_vHDRBloomParams), (std::vector<float>{4.0f, 0.25f, 0.25f, 16.0f}));
  EXPECT_EQ(Floats(k_vHDRBloomParams2), (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}));
  EXPECT_EQ(Floats(k_vHDRImageWeight), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.75f}));
  // The block is searched by a key made of type and name and returns an untyped pointer, so the
  // cast has to agree with the float type in the key.
  const auto* scale = static_cast<const float*>(
      GetBloomBlock()->Find(MakeParameterKey(kParameterTypeFloat, PostParam("k_fFilterScale"))));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(*scale, 0.4f);
}

TEST(PostBloomConstants, ZeroExposureStaysFinite) {
  BloomSettings bloom;
  // A plain division by this exposure would make the luminance weights infinite.
  bloom.exposure = 0.0f;
  // NaN compares false with everything, so a clamp built from ordinary comparisons can let it
  // through.
  bloom.imageBlend = std::nanf("");
  const BloomConstants c = ComputeBloomConstants(bloom);
  for (const Vec4& v : {c.luminanceWeights, c.bloomParams, c.imageWeight}) {
    for (float f : Floats(v)) EXPECT_TRUE(std::isfinite(f));
  }
}

TEST(PostDepthOfFieldConstants, Table) {
  struct Case {
    const char* name;
    bool dof;
    bool box;
    bool vignette;
    float nearEnd;  // near start is 160
    std::vector<float> nearParams;
    std::vector<float> boxParams;
    std::vector<float> vignetteParams;
    uint32_t technique;
  };
  // Each scale is one over the distance between start and end: for near, 1/(200 - 160) = 1/40. The
  // box and vignette scales are written as 1/(1 - 0.8) because the float result lies just above 5
  // and the comparison is exact. Effects that are off still get fixed neutral values. The
  // technique is 1 in the rows with box blur or vignette on, and 0 for depth of field alone.
  const Case cases[] = {
      {"all off", false, false, false, 200.0f, {0, 1, 0, 0}, {2, 1, 0, 1}, {2, 1, 1, 0}, 0},
      {"vignette alone",
       false,
       false,
       true,
       200.0f,
       {0, 1, 0, 0},
       {2, 1, 0, 1},
       {0.8f, 1.0f / (1.0f - 0.8f), 1, 0},
       1},
      {"defaults on",
       true,
       true,
       false,
       200.0f,
       {160, 1.0f / 40.0f, 14, 0},
       {0.8f, 1.0f / (1.0f - 0.8f), 1.5f, 1},
       {2, 1, 1, 0},
       1},
      {"equal ends guarded", true, false, false, 160.0f, {160, 1e9f, 14, 0}, {2, 1, 0, 1}, {2, 1, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the switches, the near end and the vignette colour are set. The 160, 14, 0.8 and 1.5 in
    // the table are the settings' own defaults, so changing a default means changing the table.
    DepthOfFieldSettings dof;
    dof.enable = c.dof;
    dof.nearEnd = c.nearEnd;
    BoxBlurSettings box;
    box.enable = c.box;
    VignetteSettings vignette;
    vignette.enable = c.vignette;
    vignette.colour = 0x80FF8000u;  // red 255, green 128, blue 0
    const DepthOfFieldConstants k = ComputeDepthOfFieldConstants(dof, box, vignette);
    EXPECT_EQ(Floats(k.nearParams), c.nearParams);
    EXPECT_EQ(Floats(k.boxBlurParams), c.boxParams);
    EXPECT_EQ(Floats(k.vignetteParams), c.vignetteParams);
    EXPECT_EQ(k.technique, c.technique);
    // The flag tells the caller whether the colour holds a value, so the colour is read only when
    // it is set.
    EXPECT_EQ(k.vignetteColourSet, c.vignette);
    if (c.vignette) {
      EXPECT_EQ(k.vignetteColour.x, 1.0f);
      EXPECT_EQ(k.vignetteColour.y, 128.0f / 255.0f);
      EXPECT_EQ(k.vignetteColour.z, 0.0f);
    }
  }
  // The far pair's ends guarded the same way.
  DepthOfFieldSettings dof;
  dof.enable = true;
  // Equal ends make the distance 0, whose reciprocal must come out as 1e9.
  dof.farEnd = dof.farStart;
  EXPECT_EQ(ComputeDepthOfFieldConstants(dof, {}, {}).farParams.y, 1e9f);
  BoxBlurSettings box;
  box.enable = true;
  box.end = box.start;
  EXPECT_EQ(ComputeDepthOfFieldConstants({}, box, {}).boxBlurParams.y, 1e9f);
}

TEST(PostRadialBlur, TheLightLandsInTextureSpace) {
  // x' = 2x, y' = 3y + 1, w = z: the light (1, 1, 4) goes to (2, 4, ., 4), so (0.5, 1) after the
  // division.
  Matrix4 matrix;
  matrix.m[0][0] = 2.0f;
  matrix.m[1][1] = 3.0f;
  // The offset is in the fourth column, so the matrix multiplies a column vector: row 1 gives 3 *
  // 1 + 1 = 4.
  matrix.m[1][3] = 1.0f;
  matrix.m[3][2] = 1.0f;
  // A new matrix is the identity, so this 1 has to be cleared, or w would be 4 + 1 = 5.
  matrix.m[3][3] = 0.0f;
  const Vec4 light = RadialBlurLightOnScreen(matrix, Vec3{1.0f, 1.0f, 4.0f});
  EXPECT_FLOAT_EQ(light.x, (0.5f + 1.0f) / 2.0f);
  // Clip space points up and texture space down, so y is subtracted from 1 where x is added: a
  // clip y of 1 is texture row 0.
  EXPECT_FLOAT_EQ(light.y, (1.0f - 1.0f) / 2.0f);
  EXPECT_EQ(light.z, 0.0f);
  EXPECT_EQ(light.w, 0.0f);
  // On the eye's plane (w = 0) the light sits at the centre instead of at infinity.
  const Vec4 centre = RadialBlurLightOnScreen(matrix, Vec3{1.0f, 1.0f, 0.0f});
  EXPECT_EQ(Floats(centre), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
}

TEST_F(PostTest, TheRadialBlurPassesReadTheTransformedLight) {
  // The radial blur draws into targets that belong to the bloom group, so the set needs that flag.
  MakeView(target_flags::kBloom);
  Matrix4 matrix;  // identity: clip = (x, y, z, 1)
  // The chain transforms the light with the matrix stored here, so it must be set before
  // RenderPostChain.
  SetRadialBlurMatrix(matrix);
  BloomSettings bloom;
  bloom.enable = true;
  bloom.radialBlur = true;
  // With w = 1 the division changes nothing: x gives (0.5 + 1) / 2 = 0.75 and y gives (1 + 0.5) /
  // 2 = 0.75.
  bloom.radialLight = Vec3{0.5f, -0.5f, 0.0f};
  WriteBloomSettings(params, bloom);
  SetBloomConstants(params);
  RenderPostChain(View());
  const test::RecordedDraw* blur = backend.FindDraw(PostMaterial::kRadialBlurBlur);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->Value("k_vRadialBlurLight"), (std::vector<float>{0.75f, 0.75f, 0.0f, 0.0f}));
}

TEST_F(PostTest, ARecordOfNonFiniteValuesGivesOnlyFiniteConstants) {
  MakeView(target_flags::kBloom | target_flags::kVelocity | target_flags::kAmbientOcclusion);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float value : bad) {
    SCOPED_TRACE(value);
    // The back end keeps its draws between rounds, so without this the count below could be met by
    // an earlier value's draws.
    backend.draws.clear();
    RenderSceneParams p;
    // Every float of the blocks the post effects read: all past their first word (the enable
    // bytes), and past the fog's eight bytes of mode and colours.
    const auto fill = [value](void* block, size_t size, size_t first) {
      for (size_t at = first; at + sizeof value <= size; at += sizeof value) {
        std::memcpy(static_cast<uint8_t*>(block) + at, &value, sizeof value);
      }
    };
    fill(&p.bloom, sizeof p.bloom, 4);
    fill(&p.fog, sizeof p.fog, 8);
    fill(&p.depthOfField, sizeof p.depthOfField, 4);
    fill(&p.boxBlur, sizeof p.boxBlur, 4);
    fill(&p.vignette, sizeof p.vignette - 4, 4);  // the colour word stays
    // The switches are set after the fill, which may have overwritten them. With an effect off,
    // its bad values might not be read and the test would prove little.
    p.bloom.enable = 1;
    p.bloom.radialBlurEnable = 1;
    p.fog.mode = 1;
    p.depthOfField.enable = 1;
    p.boxBlur.enable = 1;
    p.vignette.enable = 1;
    p.vignette.colour = 0xFFFFFFFFu;
    // This value lies outside the blocks filled above, so it needs its own bad value.
    p.velocitySampleScale = value;
    // This replaces the fixture's whole record, including the switches its SetUp turned off.
    params = p;
    SetBloomConstants(params);
    SetVelocityConstants(params.velocitySampleScale);
    SetFogConstants(View());
    ComputeAmbientOcclusion(View());
    ApplyAmbientOcclusion(View());
    RenderPostChain(View());
    // Without enough draws the loop below would have nothing to check and would pass for the wrong
    // reason.
    EXPECT_GT(backend.draws.size(), 20u);
    for (const test::RecordedDraw& draw : backend.draws) {
      for (const auto& [id, values] : draw.values) {
        for (float f : values) EXPECT_TRUE(std::isfinite(f)) << draw.line << " parameter " << id;
      }
    }
    using namespace shader_constants;
    // The globals are checked directly as well, whether or not a recorded draw read them.
    for (const CGlobalShaderConstant* constant : std::initializer_list<const CGlobalShaderConstant*>{
             &k_vFogColor, &k_vFogParameters, &k_vFogLightColor, &k_vFogLightParameters, &k_vFogLightDir,
             &k_vHDRLuminanceWeights, &k_vHDRBloomParams, &k_vHDRBloomParams2, &k_vHDRImageWeight}) {
      for (float f : Floats(*constant)) EXPECT_TRUE(std::isfinite(f)) << constant->GetName();
    }
  }
}

}  // namespace
}  // namespace qv
