/*
 * ReadDeclarations merges the uniforms of both sources into one list, which the constructor keeps
 * and derives the sampler units from. A uniform's index in that list is the handle FindUniform
 * returns and SetFloats and SetInts accept, so its order must stay fixed. Values are checked and
 * logged but not stored.
 */
#include "kits/device/null/NullShaderProgram.h"

#include <cstring>

namespace devicekit::null {

// The first declaration of a name is kept and an identical repeat is dropped. On a conflict the
// output holds only what was merged so far.
bool NullShaderProgram::ReadDeclarations(const ShaderProgramDesc& desc,
                                         std::vector<UniformDeclaration>* uniforms, std::string* message) {
  std::vector<UniformDeclaration> all;
  ReadUniformDeclarations(desc.vertexSource, &all);
  ReadUniformDeclarations(desc.fragmentSource, &all);
  uniforms->clear();
  for (const UniformDeclaration& declaration : all) {
    bool seen = false;
    for (const UniformDeclaration& kept : *uniforms) {
      if (kept.name != declaration.name) continue;
      seen = true;
      if (kept.type != declaration.type || kept.arraySize != declaration.arraySize) {
        *message = "uniform '" + declaration.name + "' is declared differently in the two shaders";
        return false;
      }
    }
    if (!seen) uniforms->push_back(declaration);
  }
  return true;
}

NullShaderProgram::NullShaderProgram(NullObjectSetup setup, const ShaderProgramDesc& desc,
                                     std::vector<UniformDeclaration> uniforms)
    : NullObject(std::move(setup)),
      name_(desc.name != nullptr ? desc.name : ""),
      uniforms_(std::move(uniforms)) {
  // This reads the member, because the parameter has been moved from.
  for (const UniformDeclaration& uniform : uniforms_) {
    if (uniform.kind != UniformKind::Sampler) continue;
    uint32_t unit = 0;  // GL's default for a sampler the program does not bind
    // The search does not stop at a match, so the last entry naming the sampler wins.
    for (uint32_t i = 0; i < desc.samplerCount; ++i) {
      if (desc.samplers[i].name != nullptr && uniform.name == desc.samplers[i].name)
        unit = desc.samplers[i].unit;
    }
    samplerUnits_.emplace_back(uniform.name, unit);
  }
}

int32_t NullShaderProgram::FindUniform(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < uniforms_.size(); ++i) {
    if (uniforms_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// The answer is a texture unit, not an index for SetInts; -1 means no such sampler.
int32_t NullShaderProgram::FindSampler(const char* name) const {
  if (name == nullptr) return -1;
  for (const auto& [sampler, unit] : samplerUnits_) {
    if (sampler == name) return static_cast<int32_t>(unit);
  }
  return -1;
}

HResult NullShaderProgram::CheckValues(int32_t uniform, const void* values, uint32_t count,
                                       bool floats) const {
  if (uniform < 0 || static_cast<size_t>(uniform) >= uniforms_.size() || (values == nullptr && count != 0)) {
    return kErrInvalidCall;
  }
  const UniformDeclaration& declaration = uniforms_[static_cast<size_t>(uniform)];
  // Every kind other than Float goes through SetInts, samplers included.
  if ((declaration.kind == UniformKind::Float) != floats) return kErrInvalidCall;
  if (count % declaration.components != 0) return kErrInvalidCall;
  // With 4 components and an array of 3, 8 values pass as two elements, 6 fail the whole-element
  // test above and 16 exceed the 12 allowed. An arraySize of 0 skips this limit, and the 64-bit
  // product cannot wrap.
  if (declaration.arraySize != 0 && count > uint64_t{declaration.components} * declaration.arraySize) {
    return kErrInvalidCall;
  }
  return kOk;
}

HResult NullShaderProgram::SetFloats(int32_t uniform, const float* values, uint32_t count) {
  const HResult result = CheckValues(uniform, values, count, true);
  if (Succeeded(result))
    Control().Log(CallKind::SetUniform, LogName(), {static_cast<uint32_t>(uniform), count});
  return result;
}

HResult NullShaderProgram::SetInts(int32_t uniform, const int32_t* values, uint32_t count) {
  const HResult result = CheckValues(uniform, values, count, false);
  if (Succeeded(result))
    Control().Log(CallKind::SetUniform, LogName(), {static_cast<uint32_t>(uniform), count});
  return result;
}

}  // namespace devicekit::null
