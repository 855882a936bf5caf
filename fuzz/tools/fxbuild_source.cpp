// The effect source compiler over hostile sources (glslangValidator is not run). Beyond never
// crashing, leaking or reading out of bounds: a refusal names a line inside the source and says
// why; an accepted source makes a payload that the writer writes without a length fault and the
// independent reader decodes, whose indices are in range, whose used lists ascend without repeats
// and cover every uniform of the pass's program and every sampler's texture, and whose sampler
// units are distinct and below 16.
#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "fuzz/common/FuzzCheck.h"
#include "tools/fxbuild/EffectCompiler.h"
#include "tools/fxbuild/EffectPayloadWriter.h"
#include "tools/fxoread/FxoContainerReader.h"

using qv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::tools::CompiledEffect effect;
  qv::tools::EffectBuildError error;
  if (!qv::tools::CompileEffectSource(text, "fuzz.fx", effect, error)) {
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    Check(!error.message.empty() && error.file == "fuzz.fx" && error.line <= lines);
    Check(effect.payload.techniques.empty() && effect.payload.parameters.empty());
    return 0;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = qv::tools::WriteEffectPayload(effect.payload);
  } catch (const std::length_error&) {
    Check(false);  // the compiler let through a value its field cannot hold
  }
  qv::tools::fxo::Payload payload;
  std::string readError;
  Check(qv::tools::fxo::ReadPayload(bytes, payload, readError));
  Check(!payload.techniques.empty() && payload.programs.size() == effect.origins.size());
  const size_t parameters = payload.parameters.size();
  for (const qv::tools::fxo::Program& program : payload.programs) {
    for (const qv::tools::fxo::Uniform& uniform : program.uniforms) {
      Check(uniform.parameter < parameters && payload.parameters[uniform.parameter].name == uniform.glslName);
      Check(payload.parameters[uniform.parameter].parameterClass != 4);  // no texture uniforms
    }
  }
  for (const qv::tools::fxo::Technique& technique : payload.techniques) {
    Check(!technique.passes.empty());
    for (const qv::tools::fxo::Pass& pass : technique.passes) {
      Check(pass.program < payload.programs.size());
      Check(std::adjacent_find(pass.used.begin(), pass.used.end(),
                               [](uint16_t a, uint16_t b) { return a >= b; }) == pass.used.end());
      const std::set<uint16_t> used(pass.used.begin(), pass.used.end());
      for (uint16_t index : pass.used) Check(index < parameters);
      for (const qv::tools::fxo::Uniform& uniform : payload.programs[pass.program].uniforms) {
        Check(used.count(uniform.parameter) == 1);
      }
      std::set<uint8_t> units;
      for (const qv::tools::fxo::Sampler& sampler : pass.samplers) {
        Check(sampler.unit < 16 && units.insert(sampler.unit).second);
        if (sampler.textureParameter != 0xFFFF) {
          Check(sampler.textureParameter < parameters && used.count(sampler.textureParameter) == 1);
          Check(payload.parameters[sampler.textureParameter].parameterClass == 4);
        }
      }
    }
  }
  return 0;
}
