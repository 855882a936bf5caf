// The device programs: one per payload program, linked at creation with the sampler units its
// passes give, checked against the passes' used lists, and sent every default value.
#include <algorithm>
#include <map>

#include "kits/effect/EffectObject.h"
#include "kits/effect/ShownName.h"

namespace effectkit {

namespace {

std::string ProgramName(const PayloadProgram& program, size_t index) {
  return program.name.empty() ? "program " + std::to_string(index) : "program " + ShownName(program.name);
}

}  // namespace

bool CEffect::LinkPrograms(std::string* error) {
  // The sampler units of each program, from the passes that run it (the reader made sure they
  // agree).
  std::vector<std::map<std::string, uint32_t>> units(model_.programs.size());
  for (const PayloadTechnique& technique : model_.techniques) {
    for (const PayloadPass& pass : technique.passes) {
      for (const PayloadSampler& sampler : pass.samplers) units[pass.program].emplace(sampler.glslName, sampler.unit);
    }
  }
  programs_.resize(model_.programs.size());
  for (size_t i = 0; i < model_.programs.size(); ++i) {
    const PayloadProgram& payload = model_.programs[i];
    std::vector<devicekit::ShaderSamplerBinding> bindings;
    for (const auto& [name, unit] : units[i]) bindings.push_back({name.c_str(), unit});
    devicekit::ShaderProgramDesc desc;
    desc.name = payload.name.c_str();
    desc.vertexSource = payload.vertexSource.c_str();
    desc.fragmentSource = payload.fragmentSource.c_str();
    desc.samplers = bindings.data();
    desc.samplerCount = static_cast<uint32_t>(bindings.size());
    char log[4096] = {};
    const HResult created = device_->CreateShaderProgram(desc, &programs_[i].device, log, sizeof log);
    if (devicekit::Failed(created) || programs_[i].device == nullptr) {
      programs_[i].device = nullptr;
      *error = ProgramName(payload, i) + " does not build: " + (log[0] != '\0' ? log : "the device refused it");
      return false;
    }
    for (const PayloadUniform& uniform : payload.uniforms) {
      const int32_t handle = programs_[i].device->FindUniform(uniform.glslName.c_str());
      if (handle >= 0) programs_[i].uniforms.push_back({&uniform, uniform.parameter, handle, 0});
    }
  }
  return true;
}

// Every uniform the device keeps active must be in the used list of every pass that runs its
// program: IsParameterUsed answers from those lists, and a parameter the program reads but a
// list leaves out would never be set by the engine. Asked through FindUniform, so both back-ends
// run the same check (the null device reports every declared uniform active).
bool CEffect::CheckActiveUniforms(std::string* error) {
  for (const PayloadTechnique& technique : model_.techniques) {
    for (const PayloadPass& pass : technique.passes) {
      for (const ProgramUniform& uniform : programs_[pass.program].uniforms) {
        if (std::binary_search(pass.usedParameters.begin(), pass.usedParameters.end(), uniform.parameter)) continue;
        *error = "pass " + ShownName(pass.name) + " of technique " + ShownName(technique.name) + " runs " +
                 ProgramName(model_.programs[pass.program], pass.program) + ", whose active uniform " +
                 ShownName(uniform.payload->glslName) + " (parameter " +
                 ShownName(model_.parameters[uniform.parameter].name) + ") is not in the pass's used parameters";
        return false;
      }
    }
  }
  return true;
}

// Sends every value once, so each program holds its defaults before the first pass, and a
// uniform whose GLSL type does not take its parameter's value is found at load.
bool CEffect::SendDefaults(std::string* error) {
  for (size_t i = 0; i < programs_.size(); ++i) {
    for (ProgramUniform& uniform : programs_[i].uniforms) {
      const Parameter& parameter = parameters_[uniform.parameter];
      if (devicekit::Failed(
              UploadParameterValue(programs_[i].device, uniform.handle, ValueOf(parameter), &scratch_))) {
        const PayloadParameter& payload = *parameter.payload;
        *error = ProgramName(model_.programs[i], i) + " refuses the value of parameter " + ShownName(payload.name) +
                 " (" + std::to_string(payload.rows) + " x " + std::to_string(payload.columns) +
                 (payload.elements != 0 ? ", " + std::to_string(payload.elements) + " elements" : std::string()) +
                 ") for its uniform " + ShownName(uniform.payload->glslName);
        return false;
      }
      uniform.uploaded = parameter.version;
    }
  }
  return true;
}

}  // namespace effectkit
