// The effect source compiler without glslangValidator: parameter shapes and their declarations,
// the uniforms and samplers each stage gets, programs shared between passes, used lists, state
// names and values, the container block, and a table of faulty sources, each with its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectCompiler.h"

namespace qv {
namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;

// A technique whose blocks name nothing, for sources that only declare.
const char* const kPlainTechnique =
    "glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n"
    "glsl fragment PS { out vec4 c; void main() { c = vec4(1.0); } }\n"
    "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";

// Feeds short effect sources to the compiler in memory and checks the payload it builds, or the
// error it reports. Tests of valid sources go through CompileOk, then compare parameters,
// programs, techniques and passes with tables of expected values. CompileOk records a failure but
// still returns, so the tests check sizes with ASSERT or index with at() before they read
// elements. The last test calls the compiler directly, because there it must fail with a given
// source line and message.
tools::CompiledEffect CompileOk(const std::string& source) {
  tools::CompiledEffect effect;
  tools::EffectBuildError error;
  EXPECT_TRUE(tools::CompileEffectSource(source, "test.fx", effect, error)) << error.Format();
  return effect;
}

// Gives the raw bytes in which a default value is stored, four for each number: 0.5 becomes 00 00
// 00 3F.
std::vector<uint8_t> Floats(std::vector<float> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());  // the build machine is little-endian
  return bytes;
}

// The same for int and bool parameters, which are both stored as 32-bit integers: -3 becomes FD FF
// FF FF and true becomes 01 00 00 00.
std::vector<uint8_t> Words(std::vector<int32_t> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// The uniform declarations of a stage source, without the #line directives and the body.
std::vector<std::string> Declarations(const std::string& stage) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < stage.size()) {
    size_t end = stage.find('\n', at);
    // A last line without a newline still counts: end moves to the end of the text, and at then
    // passes it and stops the loop.
    if (end == std::string::npos) end = stage.size();
    const std::string line = stage.substr(at, end - at);
    // Searching backwards from position 0 can match only at the start of the line, so an indented
    // uniform or one in mid-line is not picked up.
    if (line.rfind("uniform ", 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

TEST(EffectCompiler, ParameterShapesValuesAndDeclarations) {
  // The vertex block names each parameter that is not a texture, so each of them must get a
  // declaration. The matrices test the order of dimensions: float4x3 is filled with three groups
  // of four, is expected as 3 rows by 4 columns, and becomes mat4x3, where GLSL also puts the
  // column count first.
  const std::string source =
      "float a = 0.5;\n"
      "float2 b = {1, -2.5f};\n"
      "int c = -3;\n"
      "int3 d = {1, 2, 0x10};\n"
      "bool e = true;\n"
      "float4x3 m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};\n"
      "float3x4 n;\n"
      "float2x2 o;\n"
      "float4 arr[3] : ARRAYSEM;\n"
      "shared literal float4x4 w;\n"
      "texture t;\n"
      "textureCUBE tc;\n"
      "glsl vertex VS { void main() { gl_Position = vec4(a, b, c, d.x) + arr[0] + w[0] + vec4(m * vec4(1.0), n[0].x + "
      "o[0].x) + vec4(e); } }\n"
      "glsl fragment PS { out vec4 c0; void main() { c0 = vec4(1.0); } }\n"
      "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";
  const tools::CompiledEffect effect = CompileOk(source);

  // One expected parameter. Elements is 0 for a parameter that is not an array, and an empty value
  // means the source gave no initial value, not that it is zero.
  struct Shape {
    const char* name;
    ParameterClass parameterClass;
    ParameterType type;
    uint8_t rows, columns;
    uint16_t elements, flags;
    std::vector<uint8_t> value;
    const char* declaration;  // null: not declared (textures)
  };
  // Kept in source order, because the loop below compares by index and collects the expected
  // declarations in the same order.
  const Shape shapes[] = {
      {"a", ParameterClass::kScalar, ParameterType::kFloat, 1, 1, 0, 0, Floats({0.5f}), "uniform float a;"},
      {"b", ParameterClass::kVector, ParameterType::kFloat, 1, 2, 0, 0, Floats({1, -2.5f}), "uniform vec2 b;"},
      {"c", ParameterClass::kScalar, ParameterType::kInt, 1, 1, 0, 0, Words({-3}), "uniform int c;"},
      {"d", ParameterClass::kVector, ParameterType::kInt, 1, 3, 0, 0, Words({1, 2, 16}), "uniform ivec3 d;"},
      {"e", ParameterClass::kScalar, ParameterType::kBool, 1, 1, 0, 0, Words({1}), "uniform bool e;"},
      {"m", ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4, 0, 0,
       Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "uniform mat4x3 m;"},
      {"n", ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 3, 0, 0, {}, "uniform mat3x4 n;"},
      {"o", ParameterClass::kMatrixRows, ParameterType::kFloat, 2, 2, 0, 0, {}, "uniform mat2 o;"},
      {"arr", ParameterClass::kVector, ParameterType::kFloat, 1, 4, 3, 0, {}, "uniform vec4 arr[3];"},
      {"w", ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 4, 0,
       effectkit::kParameterShared | effectkit::kParameterLiteral, {}, "uniform mat4 w;"},
      {"t", ParameterClass::kObject, ParameterType::kTexture, 1, 1, 0, 0, {}, nullptr},
      {"tc", ParameterClass::kObject, ParameterType::kTextureCube, 1, 1, 0, 0, {}, nullptr},
  };
  ASSERT_EQ(effect.payload.parameters.size(), std::size(shapes));
  std::vector<std::string> declarations;
  for (size_t i = 0; i < std::size(shapes); ++i) {
    const tools::PayloadParameter& p = effect.payload.parameters[i];
    const Shape& want = shapes[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(p.name, want.name);
    EXPECT_EQ(p.parameterClass, want.parameterClass);
    EXPECT_EQ(p.type, want.type);
    EXPECT_EQ(p.rows, want.rows);
    EXPECT_EQ(p.columns, want.columns);
    EXPECT_EQ(p.elements, want.elements);
    EXPECT_EQ(p.flags, want.flags);
    EXPECT_EQ(p.defaultValue, want.value);
    if (want.declaration != nullptr) declarations.push_back(want.declaration);
  }
  // Index 8 is arr, the one parameter here with a semantic.
  EXPECT_EQ(effect.payload.parameters[8].semantic, "ARRAYSEM");
  ASSERT_EQ(effect.payload.programs.size(), 1u);
  EXPECT_EQ(Declarations(effect.payload.programs[0].vertexSource), declarations);
  // The fragment block names no parameter, so nothing may be declared in it although the vertex
  // stage of the same program has ten uniforms.
  EXPECT_TRUE(Declarations(effect.payload.programs[0].fragmentSource).empty());
}

// Checks annotations in the three places this source has them: on a parameter, a technique and a
// pass.
TEST(EffectCompiler, AnnotationsKeepTheirTypesAndValues) {
  const tools::CompiledEffect effect = CompileOk(
      "float4 v < bool InstanceParam = true; int k = -2; float f = 0.25; string s = \"a \\\"q\\\"\"; >;\n"
      "glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n"
      "glsl fragment PS { out vec4 c; void main() { c = vec4(1.0); } }\n"
      "technique Translucent_Rigid < string k = \"v\"; > { pass P0 < int n = 7; > { VertexShader = VS; PixelShader = PS; } }\n");
  const std::vector<tools::PayloadAnnotation>& a = effect.payload.parameters.at(0).annotations;
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].type, ParameterType::kBool);
  EXPECT_EQ(a[0].word, 1u);
  EXPECT_EQ(a[1].type, ParameterType::kInt);
  // Numbers share one 32-bit word that holds the bit pattern of the value: -2 in two's complement
  // is 0xFFFFFFFE, and the float 0.25 is 0x3E800000.
  EXPECT_EQ(a[1].word, 0xFFFFFFFEu);
  EXPECT_EQ(a[2].type, ParameterType::kFloat);
  EXPECT_EQ(a[2].word, 0x3E800000u);
  EXPECT_EQ(a[3].type, ParameterType::kString);
  // Strings are kept in text instead, with the outer quotes removed and the escaped inner quotes
  // resolved.
  EXPECT_EQ(a[3].text, "a \"q\"");
  const tools::PayloadTechnique& t = effect.payload.techniques.at(0);
  ASSERT_EQ(t.annotations.size(), 1u);
  EXPECT_EQ(t.annotations[0].name, "k");
  EXPECT_EQ(t.annotations[0].text, "v");
  ASSERT_EQ(t.passes.at(0).annotations.size(), 1u);
  EXPECT_EQ(t.passes[0].annotations[0].word, 7u);
}

TEST(EffectCompiler, StagesDeclareWhatTheyNameAndPassesListWhatTheyUse) {
  // VS names A (and AExtra, which is no parameter, and B only in a comment); PS1 names B, C and
  // samplers s2 and s0 (units follow declaration order: s0 then s2); s1 is never named. Two
  // passes share the VS/PS1 program; the third pass has its own.
  const tools::CompiledEffect effect = CompileOk(
      "float4 A;\n"               // 0
      "float4 B;\n"               // 1
      "float C;\n"                // 2
      "texture T0;\n"             // 3
      "texture2D T1;\n"           // 4
      "texture T2;\n"             // 5
      "sampler2D s0 = sampler_state { Texture = <T0>; MinFilter = Point; };\n"
      "sampler2D s1 = sampler_state { Texture = <T1>; };\n"
      "sampler2D s2 = sampler_state { Texture = (T2); AddressU = Wrap; };\n"
      "glsl vertex VS {\n"
      "  float AExtra = 1.0; // B\n"
      "  /* C */ void main() { gl_Position = A * AExtra; }\n"
      "}\n"
      "glsl fragment PS1 { out vec4 o; void main() { o = B * C * texture(s2, vec2(0.0)) + texture(s0, vec2(0.0)); } }\n"
      "glsl fragment PS2 { out vec4 o; void main() { o = vec4(1.0); } }\n"
      "technique One { pass P { VertexShader = VS; PixelShader = PS1; } pass Q { PixelShader = PS1; VertexShader = VS; } }\n"
      "technique Two { pass P { VertexShader = VS; PixelShader = PS2; } }\n");

  // Three passes but two programs: a program belongs to a pair of blocks. Pass Q assigns the same
  // pair as pass P in the opposite order and must still share its program.
  ASSERT_EQ(effect.payload.programs.size(), 2u);
  const tools::PayloadProgram& shared = effect.payload.programs[0];
  EXPECT_EQ(shared.name, "VS/PS1");
  // B appears only in a comment and AExtra merely begins with A, so neither may add a declaration
  // or a second match.
  EXPECT_EQ(Declarations(shared.vertexSource), (std::vector<std::string>{"uniform vec4 A;"}));
  // Declarations follow the order of the effect source, parameters before samplers, although the
  // body reads s2 before s0.
  EXPECT_EQ(Declarations(shared.fragmentSource),
            (std::vector<std::string>{"uniform vec4 B;", "uniform float C;", "uniform sampler2D s0;",
                                      "uniform sampler2D s2;"}));
  // The list covers both stages, with A from the vertex block and B and C from the fragment block.
  // The samplers are not in it; they are listed with the pass.
  ASSERT_EQ(shared.uniforms.size(), 3u);
  EXPECT_EQ(shared.uniforms[0].glslName, "A");
  EXPECT_EQ(shared.uniforms[0].parameter, 0);
  EXPECT_EQ(shared.uniforms[1].glslName, "B");
  EXPECT_EQ(shared.uniforms[2].parameter, 2);

  const tools::PayloadTechnique& one = effect.payload.techniques.at(0);
  ASSERT_EQ(one.passes.size(), 2u);
  for (const tools::PayloadPass& pass : one.passes) {
    SCOPED_TRACE(pass.name);
    EXPECT_EQ(pass.program, 0);
    // Textures count as used when a sampler the program names reads them: s0 brings in T0 (3) and
    // s2 brings in T2 (5). T1 (4) stays out because s1 is never named.
    EXPECT_EQ(pass.usedParameters, (std::vector<uint16_t>{0, 1, 2, 3, 5}));
    ASSERT_EQ(pass.samplers.size(), 2u);
    EXPECT_EQ(pass.samplers[0].glslName, "s0");
    EXPECT_EQ(pass.samplers[0].unit, 0u);
    EXPECT_EQ(pass.samplers[0].textureParameter, 3);
    // The Texture assignment is not a state. It becomes textureParameter, which leaves MinFilter
    // alone in the list.
    ASSERT_EQ(pass.samplers[0].states.size(), 1u);
    EXPECT_EQ(pass.samplers[0].states[0].state, 6u);  // MinFilter
    EXPECT_EQ(pass.samplers[0].states[0].value, 1u);  // Point
    EXPECT_EQ(pass.samplers[1].glslName, "s2");
    // Units are counted over the named samplers, so s2 gets unit 1 although it is the third one
    // declared.
    EXPECT_EQ(pass.samplers[1].unit, 1u);
    EXPECT_EQ(pass.samplers[1].textureParameter, 5);
  }
  const tools::PayloadPass& other = effect.payload.techniques.at(1).passes.at(0);
  EXPECT_EQ(other.program, 1);
  // This pass shares the vertex block but has its own fragment block, so B, C and the textures of
  // the other program must not leak into its list.
  EXPECT_EQ(other.usedParameters, (std::vector<uint16_t>{0}));
  EXPECT_TRUE(other.samplers.empty());
}

TEST(EffectCompiler, BodiesKeepTheSourceLinesAfterTheDeclarations) {
  const tools::CompiledEffect effect = CompileOk(
      "float4 A;\n"
      "\n"
      "glsl vertex VS {\n"
      "  void main() { gl_Position = A; }\n"
      "}\n"
      "glsl fragment PS { out vec4 c; void main() { c = vec4(1.0); } }\n"
      "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n");
  EXPECT_EQ(effect.payload.programs.at(0).vertexSource,
            "#line 1\nuniform vec4 A;\n#line 3\n\n  void main() { gl_Position = A; }\n");
}

// One row for the two state tests: the assignment as written, without its semicolon, and the state
// number and 32-bit value it must give.
struct StateCase {
  const char* assignment;
  uint32_t state;
  uint32_t value;
};

TEST(EffectCompiler, RenderStateNamesAndValues) {
  // The rows mix the accepted ways to write a value: names in any letter case, true, false or 0,
  // decimal and hex integers, and masks joined by |, where Red | Alpha gives 1 + 8 = 9. The two
  // bias states store float bits, so -0.5 is 0xBF000000, and 2 written without a decimal point is
  // still 0x40000000. Integers here are unsigned, so 4294967295 fits.
  const StateCase cases[] = {
      {"AlphaBlendEnable = true", 27, 1},
      {"alphablendenable = FALSE", 27, 0},
      {"ZEnable = 0", 7, 0},
      {"SrcBlend = SrcAlpha", 19, 5},
      {"DestBlend = invsrcalpha", 20, 6},
      {"DestBlendAlpha = InvBlendFactor", 208, 15},
      {"BlendOp = RevSubtract", 171, 3},
      {"CullMode = CCW", 22, 3},
      {"FillMode = Wireframe", 8, 2},
      {"ZFunc = LessEqual", 23, 4},
      {"AlphaRef = 0x80", 24, 128},
      {"StencilPass = IncrSat", 55, 4},
      {"CcwStencilFunc = Always", 189, 8},
      {"StencilWriteMask = 4294967295", 59, 0xFFFFFFFFu},
      {"ColorWriteEnable = Red | Alpha", 168, 9},
      {"ColorWriteEnable1 = 6", 190, 6},
      {"ColorWriteEnable2 = None", 191, 0},
      {"DepthBias = -0.5", 195, 0xBF000000u},
      {"SlopeScaleDepthBias = 2", 175, 0x40000000u},
      {"BlendFactor = 0xFF00FF00", 193, 0xFF00FF00u},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.assignment);
    const tools::CompiledEffect effect = CompileOk(
        std::string("glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n"
                    "glsl fragment PS { out vec4 o; void main() { o = vec4(1.0); } }\n"
                    "technique T { pass P { ") +
        c.assignment + "; VertexShader = VS; PixelShader = PS; } }\n");
    const std::vector<tools::PayloadStateAssignment>& states = effect.payload.techniques.at(0).passes.at(0).renderStates;
    // The two shader assignments in the same pass are not render states, so exactly one entry
    // remains.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].state, c.state);
    EXPECT_EQ(states[0].value, c.value);
  }
}

TEST(EffectCompiler, SamplerStateNamesAndValues) {
  // As with render states, names and values ignore letter case. MipMapLodBias stores float bits,
  // so -1 becomes 0xBF800000.
  const StateCase cases[] = {
      {"AddressU = Clamp", 1, 3},     {"addressv = MIRRORONCE", 2, 5}, {"AddressW = Border", 3, 4},
      {"BorderColor = 0x80FF0000", 4, 0x80FF0000u},                    {"MagFilter = Anisotropic", 5, 3},
      {"MinFilter = Linear", 6, 2},   {"MipFilter = None", 7, 0},      {"MipMapLodBias = -1", 8, 0xBF800000u},
      {"MaxMipLevel = 3", 9, 3},      {"MaxAnisotropy = 16", 10, 16},  {"SRGBTexture = true", 11, 1},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.assignment);
    // The fragment block has to read s, because a pass lists only the samplers its program names
    // and the list would otherwise be empty.
    const tools::CompiledEffect effect = CompileOk(
        std::string("texture t;\nsampler2D s = sampler_state { Texture = <t>; ") + c.assignment +
        "; };\n"
        "glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n"
        "glsl fragment PS { out vec4 o; void main() { o = texture(s, vec2(0.0)); } }\n"
        "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n");
    const std::vector<tools::PayloadSampler>& samplers = effect.payload.techniques.at(0).passes.at(0).samplers;
    ASSERT_EQ(samplers.size(), 1u);
    ASSERT_EQ(samplers[0].states.size(), 1u);
    EXPECT_EQ(samplers[0].states[0].state, c.state);
    EXPECT_EQ(samplers[0].states[0].value, c.value);
  }
}

TEST(EffectCompiler, ContainerBlockGivesTheContainerAnnotationsInOrder) {
  // A valid technique is appended because a source without one is refused, even if the container
  // block is sound.
  const tools::CompiledEffect effect = CompileOk(
      std::string("container {\n  k_nSolidSortIndex = 12;\n  k_bUnsupportedShader = true;\n"
                  "  k_sEventTracker = \"Tracker 1\";\n  Offset = -0x10;\n  Scale = 2.5;\n};\n") +
      kPlainTechnique);
  struct Want {
    const char* name;
    ParameterType type;
    const char* value;
  };
  // The type follows from how the value is written, while the value stays text: -0x10 is an int
  // but is kept as "-0x10", not as -16. A string loses its quotes.
  const Want wants[] = {
      {"k_nSolidSortIndex", ParameterType::kInt, "12"},
      {"k_bUnsupportedShader", ParameterType::kBool, "true"},
      {"k_sEventTracker", ParameterType::kString, "Tracker 1"},
      {"Offset", ParameterType::kInt, "-0x10"},
      {"Scale", ParameterType::kFloat, "2.5"},
  };
  ASSERT_EQ(effect.containerAnnotations.size(), std::size(wants));
  for (size_t i = 0; i < std::size(wants); ++i) {
    EXPECT_EQ(effect.containerAnnotations[i].name, wants[i].name);
    // The annotation stores its type as a plain byte, hence the cast before comparing.
    EXPECT_EQ(effect.containerAnnotations[i].type, static_cast<uint8_t>(wants[i].type));
    EXPECT_EQ(effect.containerAnnotations[i].value, wants[i].value);
  }
}

// A source that must be refused, with the line the error has to name. Lines count from 1; 0 is for
// a fault of the whole source, such as a missing technique.
struct BadSource {
  std::string source;
  uint32_t line;
  const char* message;  // a part of the message
};

TEST(EffectCompiler, FaultySourcesNameTheirLine) {
  const std::string vs = "glsl vertex VS { void main() { gl_Position = vec4(0.0); } }\n";
  const std::string ps = "glsl fragment PS { out vec4 c; void main() { c = vec4(1.0); } }\n";
  const std::string pass = "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n";
  const std::string plain = kPlainTechnique;
  auto withPass = [&](const std::string& states) {
    return vs + ps + "technique T { pass P {\n" + states + "\nVertexShader = VS; PixelShader = PS; } }\n";
  };
  auto samplerUse = [&](const std::string& declarations, const std::string& fragmentBody) {
    return declarations + vs + "glsl fragment PS { out vec4 c; void main() { " + fragmentBody + " } }\n" + pass;
  };
  std::string manySamplers;
  std::string manyReads;
  for (int i = 0; i < 17; ++i) {
    manySamplers += "sampler2D s" + std::to_string(i) + " = sampler_state { };\n";
    manyReads += "c += texture(s" + std::to_string(i) + ", vec2(0.0));";
  }
  const BadSource cases[] = {
      // Syntax and types.
      {"float5 x;\n" + plain, 1, "unknown type float5"},
      {"\nfloat4 x\n" + plain, 3, "expected \";\" after the parameter declaration"},
      {"float4 v = {1, 2, 3};\n" + plain, 1, "v takes 4 values, the initial value has 3"},
      {"float2 v = {1, 2, 3};\n" + plain, 1, "v takes 2 values, the initial value has more"},
      {"float2 v = {1 2};\n" + plain, 1, "expected \",\" between values"},
      {"int i = 1.5;\n" + plain, 1, "\"1.5\" is not an integer"},
      {"int i = 0x100000000;\n" + plain, 1, "too large"},
      {"int i = 3000000000;\n" + plain, 1, "does not fit 32 bits"},
      {"float f = 1e39;\n" + plain, 1, "does not fit a float"},
      {"float f = 1.2.3;\n" + plain, 1, "\"1.2.3\" is not a number"},
      {"bool b = 1;\n" + plain, 1, "expected true or false"},
      {"float4 a[0];\n" + plain, 1, "an array has 1 to 1024 elements"},
      {"float4 a[1025];\n" + plain, 1, "an array has 1 to 1024 elements"},
      {"texture t = 1;\n" + plain, 1, "a texture parameter has no initial value"},
      {"texture t[2];\n" + plain, 1, "texture arrays are not supported"},
      {"float " + std::string(256, 'n') + ";\n" + plain, 1, "longer than 255 characters"},
      {"float f < double d = 1; >;\n" + plain, 1, "annotation type double"},
      {"float f < int k = 1; int k = 2; >;\n" + plain, 1, "the annotation k is given twice"},
      {"float f < string s = \"open\n\"; >;\n" + plain, 1, "does not end on its line"},
      {"/* open\n\n" + plain, 1, "never ends"},
      {"float f; @\n" + plain, 1, "unexpected '@'"},
      // Names.
      {"float4 x;\nfloat x;\n" + plain, 2, "x is declared twice (first on line 1)"},
      {"float4 x;\nsampler2D x = sampler_state { };\n" + plain, 2, "x is declared twice"},
      {"float qv_Secret;\n" + plain, 1, "starts with qv_"},
      {plain + "technique T { pass P { VertexShader = VS; PixelShader = PS; } }\n", 4, "technique T is declared twice"},
      {vs + ps + "technique T {\npass P { VertexShader = VS; PixelShader = PS; }\npass P { VertexShader = VS; PixelShader = PS; } }\n",
       5, "the pass P is declared twice in T (first on line 4)"},
      // States.
      {withPass("Lighting = true;"), 4, "Lighting is not a render state"},
      {withPass("CullMode = Back;"), 4, "CullMode takes None, CW or CCW"},
      {withPass("AlphaRef = 256;"), 4, "AlphaRef takes an integer from 0 to 255"},
      {withPass("ColorWriteEnable = Red |;"), 4, "joined by |"},
      {withPass("ZEnable = true;\nzenable = false;"), 5, "ZEnable is assigned twice (first on line 4)"},
      {withPass("ZEnable = true"), 5, "expected \";\" after the state value"},
      {"sampler2D s = sampler_state { MinFilter = Bilinear; };\n" + plain, 1, "MinFilter takes None, Point, Linear or Anisotropic"},
      {"sampler2D s = sampler_state { Filter = Linear; };\n" + plain, 1, "Filter is not a sampler state"},
      // Shaders and passes.
      {vs + ps + "technique T { pass P {\nVertexShader = VS; } }\n", 3, "the pass assigns no PixelShader"},
      {vs + ps + "technique T { pass P {\nVertexShader = VS;\nPixelShader = VS; } }\n", 5, "VS is a vertex block, PixelShader takes a fragment block"},
      {vs + ps + "technique T { pass P {\nVertexShader = VSX; PixelShader = PS; } }\n", 4, "no GLSL block is named VSX"},
      {vs + ps + "technique T { pass P { VertexShader = VS;\nVertexShader = VS; PixelShader = PS; } }\n", 4, "VertexShader is assigned twice"},
      {vs + ps + "\ntechnique T { }\n", 4, "the technique T has no pass"},
      {vs + ps, 0, "the effect declares no technique"},
      {"glsl vertex VS {\n void main() { }\n" + ps + pass, 1, "has no closing brace"},
      {"glsl geometry G { }\n" + plain, 1, "expected vertex or fragment"},
      // What bodies may name.
      {"texture t;\nsampler2D s = sampler_state { Texture = <t>; };\n"
       "glsl vertex VS {\nvoid main() { gl_Position = texture(s, vec2(0.0)); } }\n" + ps + pass,
       4, "the vertex block VS names the sampler s"},
      {samplerUse("texture t;\n", "c = texture(t, vec2(0.0));"), 3, "PS names the texture t: read it through a sampler"},
      {"glsl vertex VS {\nuniform vec4 x; void main() { gl_Position = x; } }\n" + ps + pass, 2, "VS declares a uniform"},
      {"glsl vertex VS {\n#version 330 core\nvoid main() { } }\n" + ps + pass, 2, "leave #version out of VS"},
      {"glsl vertex VS {\nvoid main() { float qv_x = 1.0; } }\n" + ps + pass, 2, "names starting with qv_ are the device's"},
      {samplerUse("sampler2D s = sampler_state {\nTexture = <nothing>; };\n", "c = texture(s, vec2(0.0));"), 2,
       "the texture nothing of s is not declared"},
      {samplerUse("float4 f;\nsampler2D s = sampler_state { Texture = <f>; };\n", "c = texture(s, vec2(0.0));"), 2,
       "f is not a texture parameter"},
      {samplerUse("texture2D t;\nsamplerCUBE s = sampler_state { Texture = <t>; };\n", "c = texture(s, vec3(0.0));"), 2,
       "a samplerCUBE cannot read t (declared on line 1)"},
      {samplerUse(manySamplers, manyReads), 19, "names 17 samplers, at most 16"},
      {"sampler2D s = sampler_state { Texture = <t>; Texture = <t>; };\n" + plain, 1, "Texture is assigned twice"},
      // The container block.
      {"container { a = 1; }\ncontainer { }\n" + plain, 2, "a second container block (the first is on line 1)"},
      {"container {\na = 1;\na = 2; }\n" + plain, 3, "the container annotation a is set twice (first on line 2)"},
      {"container { " + std::string(64, 'k') + " = 1; }\n" + plain, 1, "longer than the 63 characters"},
      {"container { k = \"" + std::string(128, 'v') + "\"; }\n" + plain, 1, "longer than the 127 characters"},
      {"container { k = 12abc; }\n" + plain, 1, "\"12abc\" is not an integer"},
      {"container { k = name; }\n" + plain, 1, "expected a string, true, false or a number"},
  };
  for (const BadSource& c : cases) {
    // The source text identifies the failing case, as the rows have no names.
    SCOPED_TRACE(c.source);
    tools::CompiledEffect effect;
    tools::EffectBuildError error;
    // Stops the whole test at the first source that is wrongly accepted, since the error checks
    // below would mean nothing for it.
    ASSERT_FALSE(tools::CompileEffectSource(c.source, "bad.fx", effect, error));
    EXPECT_EQ(error.file, "bad.fx");
    EXPECT_EQ(error.line, c.line) << error.message;
    // Matches a part of the message, so rewording the rest of it does not break the case.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // A failed compile must leave no techniques behind, even where a complete one comes before the
    // fault, as in the case that declares T a second time.
    EXPECT_TRUE(effect.payload.techniques.empty());
  }
}

}  // namespace
}  // namespace qv
