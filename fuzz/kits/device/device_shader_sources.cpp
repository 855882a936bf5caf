// Shader source text as an effect file carries it, through what the devices read of it without a
// GPU: the null device's program (its uniform declarations, then every uniform found and set with
// its own size and one element more), and the GL device's search for the fragment outputs and
// the alpha-tested one. The input is the vertex source, a NUL, then the fragment source (no NUL:
// the same text for both); the fragment's samplers are bound to units in the order declared. An
// accepted program answers every declared uniform with a handle, takes exactly as many floats as
// the declaration holds when its size is known, and refuses more; stray handles and int values
// are refused or taken without harm; the alpha-tested output is one of the outputs found, and a
// vec4.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/common/FuzzNullDevice.h"
#include "kits/device/gl/GlShaderSource.h"
#include "kits/device/null/GlslDeclarations.h"
#include "kits/device/null/NullDevice.h"

namespace {

using namespace devicekit;

IDevice* NullDevice() { return qv::fuzz::KeptNullDevice(); }

void Check(bool condition) {
  if (!condition) std::abort();
}

void ThroughTheNullDevice(const std::string& vertex, const std::string& fragment) {
  IDevice* device = NullDevice();
  Check(device != nullptr);
  std::vector<null::UniformDeclaration> fragmentUniforms;
  null::ReadUniformDeclarations(fragment.c_str(), &fragmentUniforms);
  std::vector<ShaderSamplerBinding> samplers;
  for (const null::UniformDeclaration& uniform : fragmentUniforms) {
    if (uniform.kind != null::UniformKind::Sampler || samplers.size() >= kSamplerCount) continue;
    samplers.push_back({uniform.name.c_str(), static_cast<uint32_t>(samplers.size())});
  }
  ShaderProgramDesc desc;
  desc.vertexSource = vertex.c_str();
  desc.fragmentSource = fragment.c_str();
  desc.samplers = samplers.data();
  desc.samplerCount = static_cast<uint32_t>(samplers.size());
  IShaderProgram* program = nullptr;
  char log[128];
  if (device->CreateShaderProgram(desc, &program, log, sizeof log) != kOk) return;
  std::vector<null::UniformDeclaration> declared;
  null::ReadUniformDeclarations(desc.vertexSource, &declared);
  null::ReadUniformDeclarations(desc.fragmentSource, &declared);
  std::vector<float> values;
  const std::vector<int32_t> ints(64, 1);
  for (const null::UniformDeclaration& uniform : declared) {
    const int32_t handle = program->FindUniform(uniform.name.c_str());
    Check(handle >= 0);
    program->FindSampler(uniform.name.c_str());
    program->SetInts(handle, ints.data(), static_cast<uint32_t>(ints.size()));
    if (uniform.kind != null::UniformKind::Float || uniform.arraySize == 0) continue;
    const uint32_t holds = uniform.components * uniform.arraySize;
    values.assign(holds + uniform.components, 0.5f);
    Check(program->SetFloats(handle, values.data(), holds) == kOk);
    Check(program->SetFloats(handle, values.data(), holds + uniform.components) == kErrInvalidCall);
  }
  const float one = 1.0f;
  Check(program->SetFloats(-1, &one, 1) != kOk);
  Check(program->SetFloats(0x7FFFFFFF, &one, 1) != kOk);
  device->SetShaderProgram(program);
  device->SetShaderProgram(nullptr);
  program->Release();
}

void ThroughTheGlSourceReader(const std::string& fragment) {
  const std::vector<gl::FragmentOutput> outputs = gl::FindFragmentOutputs(fragment);
  const gl::FragmentOutput* alpha = gl::AlphaTestedOutput(outputs);
  if (alpha != nullptr) {
    Check(alpha >= outputs.data() && alpha < outputs.data() + outputs.size());
    Check(alpha->type == "vec4");
  }
  gl::BuildFragmentSource(fragment, alpha != nullptr ? alpha->name : "");
  gl::BuildVertexSource(fragment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string vertex = split == std::string::npos ? input : input.substr(0, split);
  std::string fragment = split == std::string::npos ? input : input.substr(split + 1);
  fragment = fragment.substr(0, fragment.find('\0'));
  ThroughTheNullDevice(vertex, fragment);
  ThroughTheGlSourceReader(fragment);
  return 0;
}
