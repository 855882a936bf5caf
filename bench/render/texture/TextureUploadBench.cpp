// A 2048 x 2048 DXT5 texture with its full chain (10 levels, down to 4 x 4) made on the renderer's
// GL device through CreateTextureFromImage, drawn once so the device sends the levels to GL, and
// waited for; against glCompressedTexImage2D of the same levels alone into a new GL texture,
// waited for. Both count the image's bytes as processed. Needs headless GL (skipped otherwise).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/Texture.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/gl/GlApi.h"

namespace qv {
namespace {

constexpr uint32_t kSide = 2048;

// Positions pass straight through, so the quad's vertices are given in clip space.
const char* const kVertex = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() { gl_Position = position; }
)";
// Reads one fixed texel position at an explicit level 0, so the shading stays trivial while the
// draw still depends on the texture.
const char* const kFragment = R"(
uniform sampler2D image;
out vec4 result;
void main() { result = textureLod(image, vec2(0.5), 0.0); }
)";

// The renderer's device on GL with a program that samples one texture and a one-pixel quad.
struct GlRenderer {
  // These stay null until Start makes them; the destructor relies on that when Start gives up
  // early.
  devicekit::IDevice* device = nullptr;
  devicekit::IShaderProgram* program = nullptr;
  devicekit::IVertexDeclaration* declaration = nullptr;
  devicekit::IVertexBuffer* quad = nullptr;

  // Returns false if the back-end, the device or the program cannot be made. On success the
  // program, declaration, stream and render states stay set, so the benchmarks can draw without
  // further setup.
  bool Start() {
    // Limits Mesa's software rasteriser to two threads. It is set before the device is created,
    // and the final 0 keeps a value already in the environment.
    setenv("LP_NUM_THREADS", "2", 0);
    if (!UseDeviceBackend(DeviceBackendKind::kGl)) return false;
    RendererRequest request;
    request.settings.width = 16;
    request.settings.height = 16;
    DeviceSettings result;
    if (!GetRenderDevice().Create(request, true, result)) return false;
    device = GetRenderDevice().GetDevice();
    // Ties the shader's "image" to slot 0, the slot the benchmark passes to SetTexture.
    const devicekit::ShaderSamplerBinding sampler{"image", 0};
    devicekit::ShaderProgramDesc desc;
    desc.vertexSource = kVertex;
    desc.fragmentSource = kFragment;
    desc.samplers = &sampler;
    desc.samplerCount = 1;
    if (device->CreateShaderProgram(desc, &program, nullptr, 0) != devicekit::kOk) return false;
    const devicekit::VertexElement elements[] = {
        {0, 0, devicekit::decltype_::kFloat4, devicekit::kDeclMethodDefault, devicekit::declusage::kPosition,
         0},
        devicekit::kDeclEnd,
    };
    device->CreateVertexDeclaration(elements, &declaration);
    // Four vertices of four floats, 16 bytes each, which must agree with the declaration's single
    // float4 and the stride given to SetStreamSource.
    device->CreateVertexBuffer(4 * 16, devicekit::usage::kWriteOnly, 0, devicekit::Pool::Managed, &quad);
    // A triangle strip in one corner, 0.2 of the 2 clip units each way, so a tenth of the target's
    // width and height. Filling it costs little beside the upload.
    const float vertices[16] = {-1, 1, 0.5f, 1, -0.8f, 1, 0.5f, 1, -1, 0.8f, 0.5f, 1, -0.8f, 0.8f, 0.5f, 1};
    void* data = nullptr;
    quad->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, sizeof vertices);
    quad->Unlock();
    // With culling and the depth test off, neither the strip's winding nor old depth values can
    // reject the quad.
    device->SetRenderState(devicekit::RenderState::CullMode, devicekit::cull::kNone);
    device->SetRenderState(devicekit::RenderState::ZEnable, 0);
    device->SetShaderProgram(program);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, quad, 0, 16);
    return true;
  }

  // Unbinds everything before releasing it, and releases the device only after the objects made on
  // it. It also runs after a failed Start, hence the null checks. The back-end choice is global,
  // so it is put back to automatic last.
  ~GlRenderer() {
    if (device != nullptr) {
      device->SetShaderProgram(nullptr);
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetTexture(0, nullptr);
    }
    if (quad != nullptr) quad->Release();
    if (declaration != nullptr) declaration->Release();
    if (program != nullptr) program->Release();
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }
};

// Any bytes: the upload does not look at them.
void MakeImage(CTextureImage& image) {
  image.Create2D(GetDxt5PixelFormat(), kSide, kSide, 0);
  void* data = nullptr;
  uint64_t size = 0;
  image.GetBuffer(&data, &size);
  auto* bytes = static_cast<uint8_t*>(data);
  // The product alone repeats every 256 bytes; the shifted term moves the pattern by one every
  // 512, so byte 0 is 0 and byte 512 is 1.
  for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
}

void BM_CreateTextureFromImage(benchmark::State& state) {
  GlRenderer renderer;
  if (!renderer.Start()) {
    state.SkipWithError("no headless GL");
    return;
  }
  CTextureImage image;
  MakeImage(image);
  for (auto _ : state) {
    // The texture is created and destroyed inside the timed loop, so each iteration pays for a new
    // one rather than refilling old storage.
    CTexture* texture = CreateTextureFromImage(image, 0);
    renderer.device->SetTexture(0, texture->GetDeviceTexture());
    renderer.device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2);
    // GL calls may return before their work is done; waiting here puts the upload inside this
    // iteration's time.
    glFinish();
    // Clears the slot first, so the device is not left with a destroyed texture bound.
    renderer.device->SetTexture(0, nullptr);
    DestroyTexture(texture);
  }
  // DXT5 takes one byte per pixel, so the ten levels come to 5,592,400 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.CountBytesFrom(0)));
}
BENCHMARK(BM_CreateTextureFromImage)->Unit(benchmark::kMillisecond);

void BM_GlCompressedTexImage2D(benchmark::State& state) {
  GlRenderer renderer;  // for the GL context alone
  if (!renderer.Start()) {
    state.SkipWithError("no headless GL");
    return;
  }
  CTextureImage image;
  MakeImage(image);
  // A draw makes the device's context current on this thread.
  renderer.device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2);
  const uint32_t levels = image.GetLevelCount();
  for (auto _ : state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    for (uint32_t level = 0; level < levels; ++level) {
      uint32_t width = 0, height = 0, rowBytes = 0;
      void* data = nullptr;
      image.GetLevelByIndex(level, &width, &height, &rowBytes, &data);
      // The size is bytes per row of blocks times the number of block rows, rounded up. Level 0
      // has (2048 + 3) / 4 = 512 rows of 8,192 bytes; the 4 x 4 level has one row of 16.
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                             static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                             static_cast<GLsizei>(rowBytes * ((height + 3) / 4)), data);
    }
    // Nothing is drawn from this texture, so the wait covers the uploads alone.
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Deleted each time, so every iteration allocates new storage and memory does not grow with
    // the iteration count.
    glDeleteTextures(1, &name);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.CountBytesFrom(0)));
}
BENCHMARK(BM_GlCompressedTexImage2D)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
