/*
 * Builds a device with everything one small quad needs to be drawn, over either of two backends.
 * Each maker supplies only a factory and hands the bench to Finish, which creates the device,
 * program, declaration and vertex buffer and sets the render states. Finish leaves nothing bound,
 * so BindQuad has to run before the first draw.
 */
#include "BenchDevice.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kits/device/gl/GlDevice.h"
#include "kits/device/null/NullDevice.h"

namespace devicekit::bench {

namespace {

const char* const kVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() { gl_Position = position; }
)";

const char* const kFragmentShader = R"(
uniform vec4 colour;
out vec4 result;
void main() { result = colour; }
)";

// Takes ownership of the bench, so an early null return destroys it and the destructor releases
// whatever had been created by then.
std::unique_ptr<BenchDevice> Finish(std::unique_ptr<BenchDevice> bench, uint32_t size) {
  PresentParameters p;
  p.backBufferWidth = size;
  p.backBufferHeight = size;
  p.backBufferFormat = Format::A8R8G8B8;
  p.swapEffect = swapeffect::kDiscard;
  p.windowed = 1;
  p.presentationInterval = presentinterval::kImmediate;
  if (bench->factory->CreateDevice(0, DeviceType::Hal, nullptr,
                                   create::kMultithreaded | create::kHardwareVertexProcessing, &p,
                                   &bench->device) != kOk) {
    return nullptr;
  }
  IDevice* d = bench->device;
  ShaderProgramDesc desc;
  desc.vertexSource = kVertexShader;
  desc.fragmentSource = kFragmentShader;
  if (d->CreateShaderProgram(desc, &bench->program, nullptr, 0) != kOk) return nullptr;
  bench->colour = bench->program->FindUniform("colour");
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bench->program->SetFloats(bench->colour, white, 4);
  const VertexElement elements[] = {
      {0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
      kDeclEnd,
  };
  d->CreateVertexDeclaration(elements, &bench->declaration);
  d->CreateVertexBuffer(4 * 16, usage::kWriteOnly, 0, Pool::Managed, &bench->quad);
  // A 4 x 4 pixel quad: the draws cost their calls, not their pixels.
  const float e = 8.0f / static_cast<float>(size);
  // Clip space is 2 units wide, so a pixel is 2 / size and four pixels are 8 / size. At size 64, e
  // is 0.125 and the quad spans x from -1 to -0.875 in the top left corner. The order is top left,
  // top right, bottom left, bottom right, as a two-triangle strip needs.
  const float vertices[16] = {-1, 1, 0.5f, 1, -1 + e, 1, 0.5f, 1, -1, 1 - e, 0.5f, 1, -1 + e, 1 - e, 0.5f, 1};
  void* data = nullptr;
  bench->quad->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices, sizeof vertices);
  bench->quad->Unlock();
  d->SetRenderState(RenderState::CullMode, cull::kNone);
  d->SetRenderState(RenderState::ZEnable, 0);
  return bench;
}

}  // namespace

// Also runs on a half-built bench, hence the null tests. Bindings are cleared before the objects
// are released, and the device and factory go last because the rest came from them.
BenchDevice::~BenchDevice() {
  if (device != nullptr) {
    device->SetShaderProgram(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
  }
  if (quad != nullptr) quad->Release();
  if (declaration != nullptr) declaration->Release();
  if (program != nullptr) program->Release();
  if (device != nullptr) device->Release();
  if (factory != nullptr) factory->Release();
}

std::unique_ptr<BenchDevice> MakeGlBenchDevice(uint32_t size) {
  // The final 0 keeps a value already in the environment. It is set before the factory exists
  // because llvmpipe reads its thread count when it starts.
  setenv("LP_NUM_THREADS", "2", 0);
  auto bench = std::make_unique<BenchDevice>();
  std::string reason;
  bench->factory = gl::CreateFactory(gl::GlFactoryOptions{}, &reason);
  if (bench->factory == nullptr) return nullptr;
  return Finish(std::move(bench), size);
}

std::unique_ptr<BenchDevice> MakeNullBenchDevice(uint32_t size) {
  auto bench = std::make_unique<BenchDevice>();
  bench->factory = null::CreateFactory();
  // Done before Finish, so the set-up calls go unlogged too.
  null::GetControl(bench->factory)->SetLogging(false);
  return Finish(std::move(bench), size);
}

void BindQuad(BenchDevice& bench) {
  bench.device->SetShaderProgram(bench.program);
  bench.device->SetVertexDeclaration(bench.declaration);
  bench.device->SetStreamSource(0, bench.quad, 0, 16);
}

}  // namespace devicekit::bench
