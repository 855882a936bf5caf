/*
 * Builds the sample effect that the tests read or damage, and turns descriptions into payload
 * bytes. TestEffect puts together parameters, two shader programs and two techniques, whose passes
 * name programs and parameters by index. The order of the push_back calls therefore has to agree
 * with constants such as kWorld and kTint. Each call returns a new description, so a test can edit
 * its own before passing it to Payload. Names, counts and default values are repeated in the
 * tests' tables and have to change together with them.
 */
#include "tests/kits/effect/TestEffect.h"

#include "kits/device/DeviceTypes.h"

namespace effectkit::test {

using qv::tools::FloatValueBytes;
using qv::tools::IntValueBytes;
using qv::tools::PayloadAnnotation;
using qv::tools::PayloadParameter;

namespace {

// Sets only name and shape; default, semantic, flags and annotations are left for the caller to
// add. Zero elements means no array. It serves the texture parameter too, with 0 rows and 0
// columns.
PayloadParameter Numeric(const char* name, ParameterClass parameterClass, ParameterType type, uint8_t rows,
                         uint8_t columns, uint16_t elements = 0) {
  PayloadParameter parameter;
  parameter.name = name;
  parameter.parameterClass = parameterClass;
  parameter.type = type;
  parameter.rows = rows;
  parameter.columns = columns;
  parameter.elements = elements;
  return parameter;
}

// In GLSL mat4x3 has four columns of three rows, which fits the 3 x 4 row matrix k_mAffine. Both
// matrices feed gl_Position, so both stay active uniforms.
const char* const kColourVertex = R"(
uniform mat4 k_mWorld;
uniform mat4x3 k_mAffine;
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() { gl_Position = k_mWorld * vec4((k_mAffine * position).xy, 0.0, 1.0); }
)";

// Every uniform here affects the output, since a GLSL compiler may drop one that does not. The
// refusal of a used list without vTint depends on vTint being active.
const char* const kColourFragment = R"(
uniform vec4 vTint;
uniform float fScale;
uniform int iMode;
uniform bool bFlag;
uniform vec4 aBones[3];
uniform sampler2D sDiffuseSampler;
out vec4 colour;
void main() {
  vec4 sum = aBones[0] + aBones[1] + aBones[2];
  colour = texture(sDiffuseSampler, vec2(0.5)) * vTint * fScale + sum * float(iMode) * (bFlag ? 1.0 : 0.0);
}
)";

// A refusal test declares k_mWorld as a vec4 in this program's fragment source, to clash with the
// mat4 here.
const char* const kDepthVertex = R"(
uniform mat4 k_mWorld;
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() { gl_Position = k_mWorld * position; }
)";

const char* const kDepthFragment = R"(
out vec4 colour;
void main() { colour = vec4(1.0); }
)";

}  // namespace

qv::tools::EffectPayloadDescription TestEffect() {
  qv::tools::EffectPayloadDescription effect;
  PayloadParameter world = Numeric("k_mWorld", ParameterClass::kMatrixRows, ParameterType::kFloat, 4, 4);
  world.semantic = "WORLD";
  world.flags = kParameterShared;
  world.defaultValue = FloatValueBytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  effect.parameters.push_back(world);
  PayloadParameter tint = Numeric("vTint", ParameterClass::kVector, ParameterType::kFloat, 1, 4);
  tint.defaultValue = FloatValueBytes({1.0f, 0.5f, 0.25f, 1.0f});
  // One annotation of each type, in an order that tests rely on: index 0 is the bool and index 3
  // is Order.
  tint.annotations = {PayloadAnnotation::Bool("InstanceParam", true), PayloadAnnotation::String("UIName", "Tint"),
                      PayloadAnnotation::Float("Weight", 0.75f), PayloadAnnotation::Int("Order", -3)};
  effect.parameters.push_back(tint);
  PayloadParameter scale = Numeric("fScale", ParameterClass::kScalar, ParameterType::kFloat, 1, 1);
  scale.defaultValue = FloatValueBytes({2.5f});
  effect.parameters.push_back(scale);
  PayloadParameter mode = Numeric("iMode", ParameterClass::kScalar, ParameterType::kInt, 1, 1);
  mode.defaultValue = IntValueBytes({7});
  effect.parameters.push_back(mode);
  PayloadParameter flag = Numeric("bFlag", ParameterClass::kScalar, ParameterType::kBool, 1, 1);
  // A bool default is written as an integer of four bytes, like that of iMode.
  flag.defaultValue = IntValueBytes({1});
  effect.parameters.push_back(flag);
  effect.parameters.push_back(Numeric("tDiffuse", ParameterClass::kObject, ParameterType::kTexture2D, 0, 0));
  // No program declares it and no pass lists it, so it must be reported as unused.
  effect.parameters.push_back(Numeric("vUnused", ParameterClass::kVector, ParameterType::kFloat, 1, 4));
  effect.parameters.push_back(Numeric("aBones", ParameterClass::kVector, ParameterType::kFloat, 1, 4, 3));
  effect.parameters.push_back(Numeric("k_mAffine", ParameterClass::kMatrixRows, ParameterType::kFloat, 3, 4));

  qv::tools::PayloadProgram colour;
  colour.name = "Colour";
  colour.vertexSource = kColourVertex;
  colour.fragmentSource = kColourFragment;
  // Pairs each GLSL name with a parameter index. The texture is missing on purpose of the format:
  // it reaches the shader through the pass's sampler, and a uniform that carries a texture
  // parameter is refused.
  colour.uniforms = {{"k_mWorld", kWorld}, {"vTint", kTint},   {"fScale", kScale},   {"iMode", kMode},
                     {"bFlag", kFlag},     {"aBones", kBones}, {"k_mAffine", kAffine}};
  effect.programs.push_back(colour);
  qv::tools::PayloadProgram depth;
  depth.name = "Depth";
  depth.vertexSource = kDepthVertex;
  depth.fragmentSource = kDepthFragment;
  depth.uniforms = {{"k_mWorld", kWorld}};
  effect.programs.push_back(depth);

  using devicekit::RenderState;
  using devicekit::SamplerState;
  qv::tools::PayloadTechnique translucent;
  translucent.name = "Translucent_Rigid";
  translucent.annotations = {PayloadAnnotation::String("Group", "translucent")};
  qv::tools::PayloadPass colourPass;
  colourPass.name = "Colour";
  colourPass.annotations = {PayloadAnnotation::Int("SortKey", 5)};
  colourPass.program = 0;
  colourPass.renderStates = {{static_cast<uint32_t>(RenderState::AlphaBlendEnable), 1},
                             {static_cast<uint32_t>(RenderState::CullMode), devicekit::cull::kNone}};
  qv::tools::PayloadSampler diffuse;
  diffuse.glslName = "sDiffuseSampler";
  diffuse.unit = 3;
  diffuse.textureParameter = kDiffuse;
  diffuse.states = {{static_cast<uint32_t>(SamplerState::MinFilter), static_cast<uint32_t>(devicekit::TextureFilter::Linear)},
                    {static_cast<uint32_t>(SamplerState::AddressU), devicekit::address::kClamp}};
  colourPass.samplers = {diffuse};
  // Has to ascend without repeats and hold the parameter of each active uniform; only kUnused is
  // left out.
  colourPass.usedParameters = {kWorld, kTint, kScale, kMode, kFlag, kDiffuse, kBones, kAffine};
  // The pass is copied into the technique, so changes to colourPass after this line would have no
  // effect.
  translucent.passes = {colourPass};
  effect.techniques.push_back(translucent);

  qv::tools::PayloadTechnique depthTechnique;
  depthTechnique.name = "Depth_Rigid";
  qv::tools::PayloadPass depthPass;
  depthPass.name = "Depth";
  depthPass.program = 1;
  depthPass.renderStates = {{static_cast<uint32_t>(RenderState::ZWriteEnable), 0}};
  depthPass.usedParameters = {kWorld};
  // Takes over the program and the used list; the name must change, because pass names may not
  // repeat within a technique.
  qv::tools::PayloadPass second = depthPass;
  second.name = "Second";
  second.renderStates = {{static_cast<uint32_t>(RenderState::ZFunc), devicekit::cmp::kAlways}};
  depthTechnique.passes = {depthPass, second};
  effect.techniques.push_back(depthTechnique);
  return effect;
}

// Damaged descriptions pass through here as well, and their refusal is expected from CreateEffect,
// not from the writer.
std::vector<uint8_t> Payload(const qv::tools::EffectPayloadDescription& description) {
  return qv::tools::WriteEffectPayload(description);
}

}  // namespace effectkit::test
