/*
 * Builds effect descriptions in memory and serialises them for tests to load. The small helpers
 * fill in parameters, which the two effect builders put in a list; programs, samplers and passes
 * then refer to those parameters by list position, and passes refer to programs the same way. A
 * finished description goes to the container builder, which writes it as a payload and wraps that
 * in a container. No state is kept between calls, so a test can alter a returned description
 * before packing it.
 */
#include "tests/render/effect/TestEffects.h"

#include <utility>

namespace qv::test {

namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;
using tools::PayloadAnnotation;
using tools::PayloadParameter;

// Name and annotations are taken by value and moved into the result, so temporaries built by the
// wrappers below are not copied again.
PayloadParameter Parameter(std::string name, ParameterClass parameterClass, ParameterType type, uint8_t rows,
                           uint8_t columns, std::vector<PayloadAnnotation> annotations = {}, uint16_t flags = 0) {
  PayloadParameter parameter;
  parameter.name = std::move(name);
  parameter.parameterClass = parameterClass;
  parameter.type = type;
  parameter.rows = rows;
  parameter.columns = columns;
  parameter.flags = flags;
  parameter.annotations = std::move(annotations);
  return parameter;
}

PayloadParameter Float(std::string name, std::vector<PayloadAnnotation> annotations = {}, uint16_t flags = 0) {
  return Parameter(std::move(name), ParameterClass::kScalar, ParameterType::kFloat, 1, 1, std::move(annotations),
                   flags);
}
PayloadParameter Float4(std::string name, std::vector<PayloadAnnotation> annotations = {}) {
  return Parameter(std::move(name), ParameterClass::kVector, ParameterType::kFloat, 1, 4, std::move(annotations));
}
// Objects have no real dimensions and are entered as 1 by 1. The type argument lets a cube texture
// share this path.
PayloadParameter Texture(std::string name, std::vector<PayloadAnnotation> annotations = {},
                         ParameterType type = ParameterType::kTexture) {
  return Parameter(std::move(name), ParameterClass::kObject, type, 1, 1, std::move(annotations));
}

PayloadAnnotation Instance() { return PayloadAnnotation::Bool("InstanceParam", true); }

// The attribute location is a macro, so QV_ATTR_POSITION0 must be defined by the time the source
// is compiled.
constexpr char kVertexHead[] = "layout(location = QV_ATTR_POSITION0) in vec4 position;\n";

}  // namespace

tools::EffectPayloadDescription UsageEffect() {
  tools::EffectPayloadDescription effect;
  // Position is identity here: the numbers in the programs and passes below index this list, so
  // inserting an entry in the middle shifts them. Append new parameters at the end, or renumber
  // every use.
  effect.parameters = {
      Parameter("k_mObjectToWorld", ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4),
      Float4(kTestTintConstant),
      Float4("vMaterialColour", {Instance()}),
      Texture("tDiffuse", {Instance()}),
      Float("fSpecular", {Instance(), PayloadAnnotation::Bool("UseAtRuntime", true)}),
      Float("fNotAtRuntime", {Instance(), PayloadAnnotation::Bool("UseAtRuntime", false)}),
      Float("fPlain"),
      Float("fLiteral", {Instance()}, effectkit::kParameterLiteral),
      Float("fInstanceFalse", {PayloadAnnotation::Bool("InstanceParam", false)}),
      Float("fRuntimeText", {Instance(), PayloadAnnotation::String("UseAtRuntime", "yes")}),
      Float4("vUnused", {Instance()}),
      Texture("tCube", {Instance()}, ParameterType::kTextureCube),
      Float4(kTestIdleConstant, {Instance()}),
  };
  // In GLSL mat4x3 means four columns of three rows, which matches the 3 by 4 parameter.
  // Multiplying by a vec4 gives a vec3, hence the added 1.0.
  const std::string vertex = std::string(kVertexHead) +
                             "uniform mat4x3 k_mObjectToWorld;\n"
                             "void main() { gl_Position = vec4(k_mObjectToWorld * position, 1.0); }\n";
  // The last list of a program pairs a uniform with its parameter index, for example fRuntimeText
  // with 9. The depth vertex source spells the tint name out, so it must stay equal to
  // kTestTintConstant.
  effect.programs = {
      {"translucent", vertex,
       "uniform vec4 vMaterialColour;\nuniform sampler2D sDiffuseSampler;\nout vec4 colour;\n"
       "void main() { colour = vMaterialColour * texture(sDiffuseSampler, vec2(0.5)); }\n",
       {{"k_mObjectToWorld", 0}, {"vMaterialColour", 2}}},
      {"deferred", std::string(kVertexHead) + "void main() { gl_Position = position; }\n",
       "uniform vec4 vMaterialColour;\nuniform float fRuntimeText;\nout vec4 colour;\n"
       "void main() { colour = vMaterialColour * fRuntimeText; }\n",
       {{"vMaterialColour", 2}, {"fRuntimeText", 9}}},
      {"depth", std::string(kVertexHead) + "uniform vec4 k_vEffectTestTint;\nvoid main() { gl_Position = position * k_vEffectTestTint; }\n",
       "uniform float fSpecular;\nout vec4 colour;\nvoid main() { colour = vec4(fSpecular); }\n",
       {{kTestTintConstant, 1}, {"fSpecular", 4}}},
  };
  tools::PayloadPass translucent;
  translucent.name = "P0";
  translucent.program = 0;
  // The sampler reads unit 2 and takes its texture from parameter 3, tDiffuse.
  translucent.samplers = {{"sDiffuseSampler", 2, 3, {}}};
  translucent.usedParameters = {0, 2, 3};
  tools::PayloadPass deferred;
  deferred.name = "P0";
  deferred.program = 1;
  deferred.usedParameters = {2, 9};
  tools::PayloadPass depth;
  depth.name = "P0";
  depth.program = 2;
  depth.usedParameters = {1, 4};
  // A copy of the depth pass, so the technique whose name holds no pass group or vertex kind still
  // has a complete pass using parameters 1 and 4.
  tools::PayloadPass other = depth;
  effect.techniques = {
      {"Translucent_Rigid", {}, {translucent}},
      {"FullDeferred_Rigid_MeshType3", {}, {deferred}},
      {"Depth_Skeletal", {}, {depth}},
      {"Not_A_Technique", {}, {other}},
  };
  return effect;
}

// Instance textures come first, then the global ones, numbered on without a gap. With count 2,
// firstUnit 3 and one global tNoise, parameters 0, 1, 2 are t0, t1, tNoise on units 3, 4, 5.
tools::EffectPayloadDescription TextureEffect(uint32_t count, uint32_t firstUnit,
                                              const std::vector<std::string>& globalTextures) {
  tools::EffectPayloadDescription effect;
  tools::PayloadProgram program;
  program.name = "textures";
  program.vertexSource = std::string(kVertexHead) + "void main() { gl_Position = position; }\n";
  program.fragmentSource = "out vec4 colour;\n";
  // Statements gather here while uniforms go straight into the fragment source, because the
  // declarations must precede main.
  std::string body = "void main() {\n  colour = vec4(0.0);\n";
  tools::PayloadPass pass;
  pass.name = "P0";
  for (uint32_t i = 0; i < count + globalTextures.size(); ++i) {
    const bool global = i >= count;
    const std::string name = global ? globalTextures[i - count] : "t" + std::to_string(i);
    // Drops the leading letter, so t0 gives s0Sampler. A global name must not be empty, or substr
    // throws.
    const std::string sampler = "s" + name.substr(1) + "Sampler";
    effect.parameters.push_back(global ? Texture(name) : Texture(name, {Instance()}));
    program.fragmentSource += "uniform sampler2D " + sampler + ";\n";
    body += "  colour += texture(" + sampler + ", vec2(0.5));\n";
    pass.samplers.push_back({sampler, firstUnit + i, static_cast<uint16_t>(i), {}});
    pass.usedParameters.push_back(static_cast<uint16_t>(i));
  }
  program.fragmentSource += body + "}\n";
  // The program is copied, so its source has to be complete by now.
  effect.programs = {program};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  return effect;
}

std::vector<uint8_t> Container(const tools::EffectPayloadDescription& effect, uint32_t version,
                               const std::vector<tools::ContainerAnnotation>& annotations) {
  tools::EffectContainerDescription container;
  container.version = version;
  // Fills the block with A0 to AF, distinct bytes that reveal a shifted or reordered copy.
  for (uint8_t i = 0; i < 16; ++i) container.headerBlock[i] = static_cast<uint8_t>(0xA0 + i);
  container.annotations = annotations;
  container.payload = tools::WriteEffectPayload(effect);
  return tools::WriteEffectContainer(container);
}

}  // namespace qv::test
