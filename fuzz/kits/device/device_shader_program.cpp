// Shader sources through the null device's shader programs: the input is a vertex source and a
// fragment source separated by the first NUL byte (no NUL: the same text for both), with sampler
// bindings named by the first identifiers after "sampler" words. The program is made through the
// real device; every uniform it reports is looked up and set with too few, exactly enough and too
// many values. Nothing may crash, hang or allocate without bound, and a value count the uniform
// cannot hold must be refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kits/device/Device.h"
#include "kits/device/null/GlslDeclarations.h"
#include "kits/device/null/NullDevice.h"

namespace {

using namespace devicekit;

IDevice* MakeDevice() {
  IFactory* factory = null::CreateFactory();
  PresentParameters present;
  present.backBufferWidth = 64;
  present.backBufferHeight = 64;
  present.backBufferFormat = Format::A8R8G8B8;
  present.backBufferCount = 1;
  present.swapEffect = swapeffect::kCopy;
  present.windowed = 1;
  present.enableAutoDepthStencil = 1;
  present.autoDepthStencilFormat = Format::D24S8;
  IDevice* device = nullptr;
  factory->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing | create::kMultithreaded,
                        &present, &device);
  factory->Release();
  if (device == nullptr) std::abort();
  null::GetControl(device)->SetLogging(false);
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IDevice* device = MakeDevice();
  if (size > 64 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string vertex = input.substr(0, split);
  const std::string fragment = split == std::string::npos ? vertex : input.substr(split + 1);

  std::vector<null::UniformDeclaration> declared;
  null::ReadUniformDeclarations(fragment.c_str(), &declared);
  std::vector<ShaderSamplerBinding> samplers;
  uint32_t unit = 0;
  for (const null::UniformDeclaration& uniform : declared) {
    if (uniform.kind == null::UniformKind::Sampler && unit < kSamplerCount) samplers.push_back({uniform.name.c_str(), unit++});
  }

  ShaderProgramDesc desc;
  desc.name = "fuzz";
  desc.vertexSource = vertex.c_str();
  desc.fragmentSource = fragment.c_str();
  desc.samplers = samplers.data();
  desc.samplerCount = static_cast<uint32_t>(samplers.size());
  char log[256];
  IShaderProgram* program = nullptr;
  if (Failed(device->CreateShaderProgram(desc, &program, log, sizeof log)) || program == nullptr) return 0;

  std::vector<null::UniformDeclaration> all;
  null::ReadUniformDeclarations(vertex.c_str(), &all);
  all.insert(all.end(), declared.begin(), declared.end());
  std::vector<float> floats(4096, 1.0f);
  std::vector<int32_t> ints(4096, 1);
  for (const null::UniformDeclaration& uniform : all) {
    size_t sameName = 0;
    for (const null::UniformDeclaration& other : all) sameName += other.name == uniform.name ? 1 : 0;
    const int32_t handle = program->FindUniform(uniform.name.c_str());
    program->FindSampler(uniform.name.c_str());
    if (handle < 0) continue;
    const uint64_t wanted = static_cast<uint64_t>(uniform.components) * uniform.arraySize;
    for (uint64_t count : {uint64_t{1}, wanted, wanted + 1, uint64_t{4096}}) {
      if (count == 0 || count > floats.size()) continue;
      const HResult asFloats = program->SetFloats(handle, floats.data(), static_cast<uint32_t>(count));
      program->SetInts(handle, ints.data(), static_cast<uint32_t>(count));
      // A known size never takes more values than it holds.
      if (sameName == 1 && uniform.arraySize != 0 && count > wanted && Succeeded(asFloats)) std::abort();
    }
  }
  program->SetFloats(-1, floats.data(), 1);
  program->SetFloats(0x7FFFFFFF, floats.data(), 1);
  device->SetShaderProgram(program);
  device->SetShaderProgram(nullptr);
  program->Release();
  return 0;
}
