// An effect source as the parser reads it: declarations in source order with their lines, names
// not yet resolved. EffectCompiler turns it into a payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv::tools {

struct SourceParameter {
  uint32_t line = 0;
  PayloadParameter parameter;  // complete: shape, flags, default bytes, annotations
};

enum class SourceSamplerKind { k2D, kCube, k3D };

struct SourceSampler {
  uint32_t line = 0;
  std::string name;
  SourceSamplerKind kind = SourceSamplerKind::k2D;
  std::string texture;  // empty: no Texture assignment
  uint32_t textureLine = 0;
  std::vector<PayloadStateAssignment> states;
};

struct SourceShader {
  uint32_t line = 0;
  bool fragment = false;
  std::string name;
  std::string body;
  uint32_t bodyLine = 0;  // the source line the body's first line is on
};

struct SourcePass {
  uint32_t line = 0;
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  std::vector<PayloadStateAssignment> renderStates;
  std::string vertexShader;
  uint32_t vertexShaderLine = 0;
  std::string pixelShader;
  uint32_t pixelShaderLine = 0;
};

struct SourceTechnique {
  uint32_t line = 0;
  std::string name;
  std::vector<PayloadAnnotation> annotations;
  std::vector<SourcePass> passes;
};

struct SourceContainerAnnotation {
  uint32_t line = 0;
  ContainerAnnotation annotation;
};

struct EffectSource {
  std::vector<SourceParameter> parameters;
  std::vector<SourceSampler> samplers;
  std::vector<SourceShader> shaders;
  std::vector<SourceTechnique> techniques;
  std::vector<SourceContainerAnnotation> container;
  uint32_t containerLine = 0;  // 0: no container block
};

// Reads the whole source; throws EffectSourceFault at the first fault.
EffectSource ParseEffectSource(const std::string& text);

}  // namespace qv::tools
