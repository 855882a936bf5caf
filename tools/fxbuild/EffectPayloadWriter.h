// The effect payload writer: plain structs that describe a compiled effect, and one function
// that writes them in the byte layout of kits/effect/EffectPayload.h. `qv-fxbuild` fills these
// structs from an effect source; tests and fuzz seeds fill them in code.
//
// The writer checks only that every value fits its field (a string longer than its length field,
// a count above its field, a sampler unit above 255): those throw std::length_error. It does not
// enforce the reader's rules (unique names, indices below counts, ascending used lists, value
// sizes), so tests can build payloads the reader must refuse.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kits/effect/EffectPayload.h"

namespace qv::tools {

// A typed annotation of a parameter, technique or pass.
struct PayloadAnnotation {
  std::string name;
  effectkit::ParameterType type = effectkit::ParameterType::kBool;
  uint32_t word = 0;  // kBool: 0/1; kInt: the value's bits; kFloat: the f32's bits
  std::string text;   // kString

  static PayloadAnnotation Bool(std::string name, bool value);
  static PayloadAnnotation Int(std::string name, int32_t value);
  static PayloadAnnotation Float(std::string name, float value);
  static PayloadAnnotation String(std::string name, std::string value);
};

struct PayloadParameter {
  std::string name;
  std::string semantic;
  effectkit::ParameterClass parameterClass = effectkit::ParameterClass::kScalar;
  effectkit::ParameterType type = effectkit::ParameterType::kFloat;
  uint8_t rows = 1;
  uint8_t columns = 1;
  uint16_t elements = 0;  // 0: not an array
  uint16_t flags = 0;     // effectkit::kParameterShared, kParameterLiteral
  std::vector<uint8_t> defaultValue;  // empty, or exactly the parameter's value size
  std::vector<PayloadAnnotation> annotations;
};

// A uniform a program's sources declare, and the effect parameter it carries.
struct PayloadUniform {
  std::string glslName;
  uint16_t parameter = 0;
};

struct PayloadProgram {
  std::string name;
  std::string vertexSource;
  std::string fragmentSource;
  std::vector<PayloadUniform> uniforms;
};

// A (state, value) pair: devicekit::RenderState or devicekit::SamplerState and its value.
struct PayloadStateAssignment {
  uint32_t state = 0;
  uint32_t value = 0;
};

struct PayloadSampler {
  std::string glslName;
  uint32_t unit = 0;  // written as a u8
  uint16_t textureParameter = effectkit::kNoParameter;
  std::vector<PayloadStateAssignment> states;
};

struct PayloadPass {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  uint16_t program = 0;
  std::vector<PayloadStateAssignment> renderStates;
  std::vector<PayloadSampler> samplers;
  std::vector<uint16_t> usedParameters;  // ascending, no repeats (the reader refuses others)
};

struct PayloadTechnique {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  std::vector<PayloadPass> passes;
};

struct EffectPayloadDescription {
  std::vector<PayloadParameter> parameters;
  std::vector<PayloadProgram> programs;
  std::vector<PayloadTechnique> techniques;
};

// The payload bytes: magic, effectkit::kPayloadVersion, then the three tables.
std::vector<uint8_t> WriteEffectPayload(const EffectPayloadDescription& effect);

// Default-value bytes for tests and the compiler: each value as 4 little-endian bytes.
std::vector<uint8_t> FloatValueBytes(std::initializer_list<float> values);
std::vector<uint8_t> IntValueBytes(std::initializer_list<int32_t> values);

}  // namespace qv::tools
