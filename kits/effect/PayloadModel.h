// What the payload reader makes of a payload (EffectPayload.h): plain tables, every index
// already checked against its table, every value size known. The effect object (EffectObject.h)
// is built on it and never re-checks what the reader checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/effect/EffectPayload.h"

namespace effectkit {

struct PayloadAnnotation {
  std::string name;
  ParameterType type = ParameterType::kBool;
  uint32_t word = 0;  // kBool (0/1), kInt (the value's bits), kFloat (the f32's bits)
  std::string text;   // kString
};

struct PayloadParameter {
  std::string name;
  std::string semantic;
  ParameterClass parameterClass = ParameterClass::kScalar;
  ParameterType type = ParameterType::kVoid;
  uint8_t rows = 0;
  uint8_t columns = 0;
  uint16_t elements = 0;
  uint16_t flags = 0;
  uint32_t valueBytes = 0;            // the value size (a pointer for textures)
  std::vector<uint8_t> defaultValue;  // empty, or valueBytes bytes
  std::vector<PayloadAnnotation> annotations;

  bool IsTexture() const { return parameterClass == ParameterClass::kObject; }
};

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

struct PayloadState {
  uint32_t state = 0;
  uint32_t value = 0;
};

struct PayloadSampler {
  std::string glslName;
  uint8_t unit = 0;
  uint16_t textureParameter = kNoParameter;
  std::vector<PayloadState> states;
};

struct PayloadPass {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  uint16_t program = 0;
  std::vector<PayloadState> renderStates;
  std::vector<PayloadSampler> samplers;
  std::vector<uint16_t> usedParameters;  // ascending
};

struct PayloadTechnique {
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  std::vector<PayloadPass> passes;
};

struct PayloadModel {
  std::vector<PayloadParameter> parameters;
  std::vector<PayloadProgram> programs;
  std::vector<PayloadTechnique> techniques;
};

}  // namespace effectkit
