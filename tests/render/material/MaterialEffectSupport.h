// Real effects for the material tests: payloads built with the effect payload writer (material
// parameters annotated "InstanceParam", one technique per pass group a test needs, each using the
// parameters it names), wrapped in an ".fxo" container and created on the null device through
// CreateShaderEffect. Every parameter starts at a sentinel default, so a test reads back through
// the effect kit (IEffect::GetValue) whether a material pushed a value or left it alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/params/ParameterKey.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv::test {

// What every numeric parameter of a test effect holds until a material sets it.
inline constexpr float kSentinel = -1.0f;

struct EffectParameterDecl {
  std::string name;
  uint32_t type = kParameterTypeFloat;  // engine parameter type
  bool instance = true;                 // annotated "InstanceParam" true
};

struct EffectTechniqueDecl {
  std::string name;                // e.g. "Translucent_Rigid"
  std::vector<std::string> uses;   // parameter names its one pass uses
};

inline void ShapeOf(uint32_t type, tools::PayloadParameter& p) {
  using effectkit::ParameterClass;
  using effectkit::ParameterType;
  p.rows = 1;
  p.columns = 1;
  switch (type) {
    case kParameterTypeTexture: p.parameterClass = ParameterClass::kObject; p.type = ParameterType::kTexture; break;
    case kParameterTypeFloat3: p.parameterClass = ParameterClass::kVector; p.columns = 3; break;
    case kParameterTypeFloat4: p.parameterClass = ParameterClass::kVector; p.columns = 4; break;
    case kParameterTypeInt: p.parameterClass = ParameterClass::kScalar; p.type = ParameterType::kInt; break;
    case kParameterTypeFloat: p.parameterClass = ParameterClass::kScalar; break;
    case kParameterTypeBool: p.parameterClass = ParameterClass::kScalar; p.type = ParameterType::kBool; break;
    case kParameterTypeFloat4x4: p.parameterClass = ParameterClass::kMatrixRows; p.rows = 4; p.columns = 4; break;
    case kParameterTypeFloat4x3: p.parameterClass = ParameterClass::kMatrixRows; p.rows = 3; p.columns = 4; break;
    case kParameterTypeFloat2: p.parameterClass = ParameterClass::kVector; p.columns = 2; break;
    default: ADD_FAILURE() << "no effect shape for type " << type;
  }
}

// The ".fxo" container of an effect with these parameters and techniques.
inline std::vector<uint8_t> BuildMaterialEffect(const std::vector<EffectParameterDecl>& parameters,
                                                const std::vector<EffectTechniqueDecl>& techniques) {
  tools::EffectPayloadDescription effect;
  for (const EffectParameterDecl& decl : parameters) {
    tools::PayloadParameter p;
    p.name = decl.name;
    ShapeOf(decl.type, p);
    if (decl.type != kParameterTypeTexture) {
      const size_t words = size_t{p.rows} * p.columns;
      if (decl.type == kParameterTypeInt || decl.type == kParameterTypeBool) {
        p.defaultValue = tools::IntValueBytes({-1});
      } else {
        for (size_t i = 0; i < words; ++i) {
          const std::vector<uint8_t> word = tools::FloatValueBytes({kSentinel});
          p.defaultValue.insert(p.defaultValue.end(), word.begin(), word.end());
        }
      }
    }
    if (decl.instance) p.annotations = {tools::PayloadAnnotation::Bool("InstanceParam", true)};
    effect.parameters.push_back(p);
  }
  auto indexOf = [&](const std::string& name) -> uint16_t {
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].name == name) return static_cast<uint16_t>(i);
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  };
  for (const EffectTechniqueDecl& decl : techniques) {
    tools::PayloadProgram program;
    program.name = decl.name;
    program.vertexSource = "void main() { gl_Position = vec4(0.0); }\n";
    program.fragmentSource = "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    tools::PayloadPass pass;
    pass.name = "P0";
    pass.program = static_cast<uint16_t>(effect.programs.size());
    uint32_t unit = 0;
    for (const std::string& name : decl.uses) {
      const uint16_t index = indexOf(name);
      pass.usedParameters.push_back(index);
      if (parameters[index].type == kParameterTypeTexture) {
        pass.samplers.push_back({"s" + name.substr(1) + "Sampler", unit++, index, {}});
      } else {
        program.uniforms.push_back({name, index});
      }
    }
    std::sort(pass.usedParameters.begin(), pass.usedParameters.end());
    effect.programs.push_back(program);
    effect.techniques.push_back({decl.name, {}, {pass}});
  }
  tools::EffectContainerDescription container;
  container.payload = tools::WriteEffectPayload(effect);
  return tools::WriteEffectContainer(container);
}

inline CShaderEffect* CreateMaterialEffect(const char* resourceName, const std::vector<EffectParameterDecl>& parameters,
                                           const std::vector<EffectTechniqueDecl>& techniques) {
  const std::vector<uint8_t> bytes = BuildMaterialEffect(parameters, techniques);
  return CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), resourceName);
}

// The value the effect kit holds for the parameter, as `count` floats (ints and bools as their
// 32-bit words read as floats are not wanted: use IntValue).
inline std::vector<float> FloatValue(CShaderEffect* effect, const char* name, size_t count) {
  std::vector<float> values(count, 0.0f);
  effectkit::IEffect* kit = effect->GetEffect();
  const effectkit::Handle handle = kit->GetParameterByName(0, name);
  EXPECT_NE(handle, 0u) << name;
  EXPECT_EQ(kit->GetValue(handle, values.data(), static_cast<uint32_t>(count * sizeof(float))), devicekit::kOk) << name;
  return values;
}

inline int32_t IntValue(CShaderEffect* effect, const char* name) {
  int32_t value = 0;
  effectkit::IEffect* kit = effect->GetEffect();
  EXPECT_EQ(kit->GetValue(kit->GetParameterByName(0, name), &value, sizeof(value)), devicekit::kOk) << name;
  return value;
}

// The texture the effect holds for the parameter (compared only: the reference GetValue hands
// out is given back at once).
inline devicekit::IBaseTexture* TextureValue(CShaderEffect* effect, const char* name) {
  devicekit::IBaseTexture* value = nullptr;
  effectkit::IEffect* kit = effect->GetEffect();
  EXPECT_EQ(kit->GetValue(kit->GetParameterByName(0, name), &value, sizeof(value)), devicekit::kOk) << name;
  if (value != nullptr) value->Release();
  return value;
}

// Puts every float parameter of the list back to the sentinel.
inline void ResetFloats(CShaderEffect* effect, const std::vector<std::pair<const char*, size_t>>& parameters) {
  effectkit::IEffect* kit = effect->GetEffect();
  for (const auto& [name, count] : parameters) {
    const std::vector<float> values(count, kSentinel);
    kit->SetValue(kit->GetParameterByName(0, name), values.data(), static_cast<uint32_t>(count * sizeof(float)));
  }
}

}  // namespace qv::test
