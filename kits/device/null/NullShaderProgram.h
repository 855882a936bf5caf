// A shader program of the null device: nothing is compiled; the uniforms and samplers declared
// in both sources answer FindUniform and FindSampler, and SetFloats/SetInts are checked against
// their declared sizes as GL checks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/null/GlslDeclarations.h"
#include "kits/device/null/NullObject.h"

namespace devicekit::null {

class NullShaderProgram final : public NullObject<CountedObject<IShaderProgram>> {
 public:
  // Reads the declarations; false with a message when a uniform is declared differently in the
  // two sources (GL would refuse to link).
  static bool ReadDeclarations(const ShaderProgramDesc& desc, std::vector<UniformDeclaration>* uniforms,
                               std::string* message);

  NullShaderProgram(NullObjectSetup setup, const ShaderProgramDesc& desc,
                    std::vector<UniformDeclaration> uniforms);

  int32_t FindUniform(const char* name) const override;
  int32_t FindSampler(const char* name) const override;
  HResult SetFloats(int32_t uniform, const float* values, uint32_t count) override;
  HResult SetInts(int32_t uniform, const int32_t* values, uint32_t count) override;

  const std::string& Name() const { return name_; }

 private:
  // kOk when `count` values of the kind fit the uniform (whole elements, no more than it holds).
  HResult CheckValues(int32_t uniform, const void* values, uint32_t count, bool floats) const;

  const std::string name_;
  const std::vector<UniformDeclaration> uniforms_;
  std::vector<std::pair<std::string, uint32_t>> samplerUnits_;
};

}  // namespace devicekit::null
