// qv-fxbuild run as a user runs it, its files read back through the independent ".fxo" reader in
// both container versions; glslangValidator's faults named by source line; the game's effect
// sources and what the draw primitives rely on in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kits/device/DeviceTypes.h"
#include "tests/tools/ToolProcess.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/fxbuild/check/EffectFileBuild.h"
#include "tools/fxbuild/check/GlslValidator.h"
#include "tools/fxoread/FxoContainerReader.h"

namespace qv {
namespace {

using devicekit::RenderState;

const char* const kTool = QV_FXBUILD_TOOL;

// The tests below depend on this text's exact shape. Declaration order gives k_mWorld, vTint and
// tBase the parameter indices 0, 1 and 2. Both techniques share VS but pair it with different
// fragment blocks, so two programs come out. Adding, removing or reordering a declaration here
// means updating the expected indices and counts.
const char* const kSource =
    "container {\n"
    "  k_nSolidSortIndex = 2;\n"
    "  k_bUnsupportedShader = false;\n"
    "}\n"
    "float4x3 k_mWorld;\n"
    "float4 vTint < bool InstanceParam = true; > = {1, 0.5, 0.25, 1};\n"
    "texture tBase;\n"
    "sampler2D sBaseSampler = sampler_state { Texture = <tBase>; MinFilter = Linear; };\n"
    "glsl vertex VS {\n"
    "  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;\n"
    "  out vec2 uv;\n"
    "  void main() { gl_Position = vec4(k_mWorld * vec4(inPosition, 1.0), 1.0); uv = inPosition.xy; }\n"
    "}\n"
    "glsl fragment PS {\n"
    "  in vec2 uv;\n"
    "  out vec4 color;\n"
    "  void main() { color = texture(sBaseSampler, uv) * vTint; }\n"
    "}\n"
    "glsl fragment PSFlat { out vec4 color; void main() { color = vec4(1.0); } }\n"
    "technique Translucent_Rigid { pass P0 { AlphaBlendEnable = true; VertexShader = VS; PixelShader = PS; } }\n"
    "technique Depth_Rigid { pass P0 { ColorWriteEnable = 0; VertexShader = VS; PixelShader = PSFlat; } }\n";

// ReadFile hands back a string while the container reader is given bytes. The range constructor
// converts one character at a time, so zero bytes inside the file survive.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(FxBuildTool, ContainersOfBothVersionsReadBackTheSameEffect) {
  test::TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  folder.WriteFile("effect.fx", kSource);
  // Kept outside the loop so the payloads of both runs can be compared once the second one is
  // done.
  std::vector<uint8_t> payloads[2];
  for (int v = 0; v < 2; ++v) {
    const std::string version = v == 0 ? "3" : "4";
    SCOPED_TRACE("version " + version);
    const std::string out = "effect" + version + ".fxo";
    const test::ToolRun run =
        test::RunTool(kTool, {"--container-version", version, folder.Native("effect.fx"), folder.Native(out)}, folder);
    // An assertion rather than an expectation, because after a failed run there is no output worth
    // reading back.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    tools::fxo::Container container;
    std::string error;
    ASSERT_TRUE(tools::fxo::ReadContainer(Bytes(folder.ReadFile(out)), container, error)) << error;
    EXPECT_EQ(container.version, v == 0 ? 3u : 4u);
    // The source sets nothing for the header block, and it reads back as sixteen zeros.
    EXPECT_EQ(container.headerBlock, (std::array<uint8_t, 16>{}));
    // Annotations come back in source order with their values as text, so 2 is compared as "2" and
    // false as "false". The type number tells them apart: 2 for the integer, 1 for the boolean.
    ASSERT_EQ(container.annotations.size(), 2u);
    EXPECT_EQ(container.annotations[0].name, "k_nSolidSortIndex");
    EXPECT_EQ(container.annotations[0].value, "2");
    EXPECT_EQ(container.annotations[0].type, 2);
    EXPECT_EQ(container.annotations[1].name, "k_bUnsupportedShader");
    EXPECT_EQ(container.annotations[1].value, "false");
    EXPECT_EQ(container.annotations[1].type, 1);
    payloads[v] = container.payload;

    tools::fxo::Payload payload;
    ASSERT_TRUE(tools::fxo::ReadPayload(container.payload, payload, error)) << error;
    EXPECT_EQ(payload.version, 1u);
    ASSERT_EQ(payload.parameters.size(), 3u);
    EXPECT_EQ(payload.parameters[0].name, "k_mWorld");
    // The source's float4x3 reads back as class 2 with 3 rows and 4 columns. That agrees with
    // GLSL, where mat4x3 means four columns of three rows, and with the shader, where k_mWorld
    // times a vec4 gives a vec3.
    EXPECT_EQ(payload.parameters[0].parameterClass, 2);
    EXPECT_EQ(payload.parameters[0].rows, 3);
    EXPECT_EQ(payload.parameters[0].columns, 4);
    EXPECT_EQ(payload.parameters[1].name, "vTint");
    // Four floats of 4 bytes each, from {1, 0.5, 0.25, 1}.
    EXPECT_EQ(payload.parameters[1].defaultValue.size(), 16u);
    ASSERT_EQ(payload.parameters[1].annotations.size(), 1u);
    EXPECT_EQ(payload.parameters[1].annotations[0].name, "InstanceParam");
    EXPECT_EQ(payload.parameters[2].name, "tBase");
    ASSERT_EQ(payload.techniques.size(), 2u);
    EXPECT_EQ(payload.techniques[0].name, "Translucent_Rigid");
    EXPECT_EQ(payload.techniques[1].name, "Depth_Rigid");
    // One program per pairing of blocks: VS with PS, and VS with PSFlat.
    ASSERT_EQ(payload.programs.size(), 2u);
    const tools::fxo::Pass& lit = payload.techniques[0].passes.at(0);
    // VS reads k_mWorld (0) and PS reads vTint (1). tBase (2) counts as used although the GLSL
    // names just its sampler, sBaseSampler.
    EXPECT_EQ(lit.used, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(lit.samplers.size(), 1u);
    EXPECT_EQ(lit.samplers[0].glslName, "sBaseSampler");
    // The sampler refers to its texture by position in the parameter list, where tBase is 2.
    EXPECT_EQ(lit.samplers[0].textureParameter, 2);
    const tools::fxo::Pass& depth = payload.techniques[1].passes.at(0);
    // PSFlat reads no parameter and samples nothing, so what remains is the matrix that VS needs.
    EXPECT_EQ(depth.used, (std::vector<uint16_t>{0}));
    EXPECT_TRUE(depth.samplers.empty());
    // The VS block never declares k_mWorld itself. The compiler has to put the uniform declaration
    // into the stored source, with the type translated to its GLSL name.
    EXPECT_NE(payload.programs[depth.program].vertexSource.find("uniform mat4x3 k_mWorld;"), std::string::npos);
  }
  // The container version may change what surrounds the payload but not a byte of the payload
  // itself.
  EXPECT_EQ(payloads[0], payloads[1]);
  // And the payload is the compiler's, written by the payload writer.
  tools::CompiledEffect effect;
  tools::EffectBuildError error;
  ASSERT_TRUE(tools::CompileEffectSource(kSource, "effect.fx", effect, error));
  EXPECT_EQ(payloads[1], tools::WriteEffectPayload(effect.payload));
}

TEST(FxBuildTool, DefaultsToVersion4) {
  test::TempTestFolder folder;
  folder.WriteFile("effect.fx", kSource);
  const test::ToolRun run = test::RunTool(kTool, {folder.Native("effect.fx"), folder.Native("out.fxo")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string file = folder.ReadFile("out.fxo");
  ASSERT_GE(file.size(), 8u);
  // The explicit length 8 is needed because the literal contains zero bytes. Built from the bare
  // literal, the string would end after the version byte and the comparison would cover 5
  // characters.
  EXPECT_EQ(file.substr(0, 8), std::string("SRHR\x04\0\0\0", 8));
}

TEST(FxBuildTool, RefusesBadCommandLinesAndSourcesWithoutWriting) {
  test::TempTestFolder folder;
  folder.WriteFile("effect.fx", kSource);
  folder.WriteFile("bad.fx", "float4 a;\nfloat4 a;\n");
  const std::string fx = folder.Native("effect.fx");
  const std::string out = folder.Native("out.fxo");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 2 stands for a faulty command line and 1 for a source that cannot be read or
  // compiled. In the fourth case the option swallows the effect's path as its version, so the
  // expected message stops before the quoted value, which differs from run to run.
  const Case cases[] = {
      {{}, 2, "usage: qv-fxbuild"},
      {{fx}, 2, "usage: qv-fxbuild"},
      {{"--container-version", "5", fx, out}, 2, "the container version is 3 or 4, not \"5\""},
      {{"--container-version", fx, out}, 2, "the container version is 3 or 4"},
      {{fx, out, "extra"}, 2, "usage: qv-fxbuild"},
      {{folder.Native("missing.fx"), out}, 1, "missing.fx: cannot read the effect source"},
      {{folder.Native("bad.fx"), out}, 1, "bad.fx:2: a is declared twice (first on line 1)"},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = test::RunTool(kTool, c.args, folder);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The cases share one folder, so a file left behind by one case would also fail those after
    // it. The .tmp name is checked too, so that a refused run leaves no partial output.
    EXPECT_FALSE(folder.Exists("out.fxo"));
    EXPECT_FALSE(folder.Exists("out.fxo.tmp"));
  }
}

// Uses EXPECT_TRUE because gtest's fatal assertions can't be used in a function that returns a
// value. A source that fails to compile is therefore reported, and the effect is still returned to
// the caller.
tools::CompiledEffect Compiled(const std::string& source) {
  tools::CompiledEffect effect;
  tools::EffectBuildError error;
  EXPECT_TRUE(tools::CompileEffectSource(source, "glsl.fx", effect, error)) << error.Format();
  return effect;
}

// Every source here must get through CompileEffectSource, since Compiled expects success. The
// faults lie in the GLSL, and it is ValidateEffectPrograms that has to find them and map them back
// to lines of the effect file.
TEST(GlslValidator, NamesTheSourceLineOfEachGlslFault) {
  struct Case {
    const char* what;
    std::string source;
    uint32_t line;
    const char* message;
  };
  const std::string ps = "glsl fragment PS { out vec4 c; void main() { c = vec4(1.0); } }\n";
  const std::string vs = "glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n";
  const std::string pass = "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";
  const Case cases[] = {
      {"undeclared name in the vertex block",
       "glsl vertex VS {\n  void main() {\n    gl_Position = vec4(missing);\n  }\n}\n" + ps + pass, 3,
       "'missing' : undeclared identifier (vertex block VS)"},
      {"type fault in the fragment block after declarations",
       "float4 vTint;\n" + vs + "\nglsl fragment PS {\n out vec4 c;\n void main() { c = vTint.xyz; }\n}\n" + pass, 6,
       "(fragment block PS)"},
      {"fault in a generated declaration names the parameter's line",
       "\nfloat4 filter;\n" + vs + "glsl fragment PS { out vec4 c; void main() { c = filter; } }\n" + pass, 2,
       "'filter' : Reserved word. (fragment block PS)"},
      {"no main", vs + "glsl fragment PS {\n out vec4 c;\n}\n" + pass, 2,
       "the block has no `void main()` (fragment block PS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::EffectBuildError error;
    EXPECT_FALSE(tools::ValidateEffectPrograms(Compiled(c.source), "glsl.fx", error));
    EXPECT_EQ(error.file, "glsl.fx");
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
  tools::EffectBuildError error;
  // The counterpart to the cases above: a correct effect with two programs must pass, so a
  // validator that rejects everything can't satisfy this test.
  EXPECT_TRUE(tools::ValidateEffectPrograms(Compiled(kSource), "glsl.fx", error)) << error.Format();
}

TEST(GlslValidator, AMissingValidatorIsAClearFault) {
  tools::EffectBuildError error;
  // The last argument replaces the validator's program name. The source is the one accepted in the
  // test above, so the failure has to come from the missing program.
  EXPECT_FALSE(tools::ValidateEffectPrograms(Compiled(kSource), "glsl.fx", error, "qv-no-such-glslang-validator"));
  EXPECT_NE(error.message.find("qv-no-such-glslang-validator was not found on PATH"), std::string::npos)
      << error.message;
  EXPECT_NE(error.message.find("glslang-tools"), std::string::npos) << error.message;
}

// What the draw primitives rely on in each of their effects: one technique "Translucent_Rigid" of
// one pass, the blend states, no depth states, and the parameters they set.
struct DrawPrimEffect {
  const char* file;
  // Expected value of AlphaBlendEnable. When false, the two blend factors below are not compared.
  bool blend;
  uint32_t srcBlend;  // 0: not assigned
  uint32_t destBlend;
  // Each one must be a parameter the pass uses and must have a sampler of the matching name bound
  // to it.
  std::vector<std::string> textures;
};

// Returns the first parameter of that name, or null. The pointer refers into payload, so it lasts
// as long as that parameter list is left alone. index is written on a match and otherwise keeps
// its old value, so callers must check the result before using it.
const tools::fxo::Parameter* FindParameter(const tools::fxo::Payload& payload, const std::string& name,
                                           uint16_t* index) {
  for (size_t i = 0; i < payload.parameters.size(); ++i) {
    if (payload.parameters[i].name == name) {
      *index = static_cast<uint16_t>(i);
      return &payload.parameters[i];
    }
  }
  return nullptr;
}

TEST(GameEffects, EverySourceBuildsAndTheDrawPrimitiveEffectsHoldWhatTheDrawsSet) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(QV_GAME_EFFECT_SOURCES)) {
    if (entry.path().extension() == ".fx") sources.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting makes runs visit the sources in the same
  // sequence.
  std::sort(sources.begin(), sources.end());
  // With an empty list the build loop below would pass without building anything.
  ASSERT_FALSE(sources.empty());
  std::map<std::string, tools::fxo::Payload> built;
  for (const std::string& path : sources) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> file;
    tools::EffectBuildError error;
    ASSERT_TRUE(tools::BuildEffectFile(path, {}, file, error)) << error.Format();
    tools::fxo::Container container;
    std::string readError;
    ASSERT_TRUE(tools::fxo::ReadContainer(file, container, readError)) << readError;
    // Stored under the bare file name, which is how the table of draw primitive effects looks it
    // up. The entry is created before the read, but a failed read ends the test, so a half-filled
    // payload is never examined.
    ASSERT_TRUE(tools::fxo::ReadPayload(container.payload, built[std::filesystem::path(path).filename().string()],
                                        readError))
        << readError;
  }

  const DrawPrimEffect effects[] = {
      {"DrawPrimModulateNoBlend.fx", false, 0, 0, {"tDrawPrimTexture"}},
      {"DrawPrimModulateAdditive.fx", true, devicekit::blend::kSrcAlpha, devicekit::blend::kOne, {"tDrawPrimTexture"}},
      {"DrawPrimModulateTranslucent.fx", true, devicekit::blend::kSrcAlpha, devicekit::blend::kInvSrcAlpha,
       {"tDrawPrimTexture"}},
      {"DrawPrimVideo.fx", true, devicekit::blend::kSrcAlpha, devicekit::blend::kInvSrcAlpha,
       {"tDrawPrimVideoYPlane", "tDrawPrimVideoRPlane", "tDrawPrimVideoBPlane"}},
  };
  for (const DrawPrimEffect& want : effects) {
    SCOPED_TRACE(want.file);
    // Has to come before the lookup below, because indexing a map with a missing key would insert
    // an empty payload and hide that the file is absent.
    ASSERT_EQ(built.count(want.file), 1u);
    const tools::fxo::Payload& payload = built[want.file];
    ASSERT_EQ(payload.techniques.size(), 1u);
    EXPECT_EQ(payload.techniques[0].name, "Translucent_Rigid");
    ASSERT_EQ(payload.techniques[0].passes.size(), 1u);
    const tools::fxo::Pass& pass = payload.techniques[0].passes[0];

    std::map<uint32_t, uint32_t> states;
    // If a pass assigns a state twice, the later value replaces the earlier one.
    for (const tools::fxo::StateValue& s : pass.renderStates) states[s.state] = s.value;
    // Any assignment of a depth state fails here, even one that sets it to 0. count is used
    // because indexing the map would add the very entry being ruled out.
    for (RenderState depth : {RenderState::ZEnable, RenderState::ZWriteEnable, RenderState::ZFunc}) {
      EXPECT_EQ(states.count(static_cast<uint32_t>(depth)), 0u) << static_cast<uint32_t>(depth);
    }
    // Indexing yields 0 for a state that was never assigned, so an effect without blending may
    // either switch it off or leave it out.
    EXPECT_EQ(states[static_cast<uint32_t>(RenderState::AlphaBlendEnable)], want.blend ? 1u : 0u);
    if (want.blend) {
      EXPECT_EQ(states[static_cast<uint32_t>(RenderState::SrcBlend)], want.srcBlend);
      EXPECT_EQ(states[static_cast<uint32_t>(RenderState::DestBlend)], want.destBlend);
    }

    uint16_t index = 0;
    const tools::fxo::Parameter* toClip = FindParameter(payload, "k_mDrawPrimToClip", &index);
    ASSERT_NE(toClip, nullptr);
    EXPECT_EQ(toClip->parameterClass, 2);
    EXPECT_EQ(toClip->rows, 4);
    EXPECT_EQ(toClip->columns, 4);
    // index still belongs to k_mDrawPrimToClip here; the texture loop below overwrites it.
    EXPECT_NE(std::find(pass.used.begin(), pass.used.end(), index), pass.used.end());
    for (const std::string& texture : want.textures) {
      SCOPED_TRACE(texture);
      ASSERT_NE(FindParameter(payload, texture, &index), nullptr);
      EXPECT_NE(std::find(pass.used.begin(), pass.used.end(), index), pass.used.end());
      // The engine finds a texture's sampler by its name: t<Name> is read by s<Name>Sampler.
      const std::string sampler = "s" + texture.substr(1) + "Sampler";
      // For tDrawPrimTexture the name sought is sDrawPrimTextureSampler.
      const auto found = std::find_if(pass.samplers.begin(), pass.samplers.end(),
                                      [&](const tools::fxo::Sampler& s) { return s.glslName == sampler; });
      ASSERT_NE(found, pass.samplers.end());
      // A sampler with the right name could still be bound to another texture. In
      // DrawPrimVideo.fx, with its three planes, this catches two samplers that have been swapped.
      EXPECT_EQ(found->textureParameter, index);
    }
  }
}

}  // namespace
}  // namespace qv
