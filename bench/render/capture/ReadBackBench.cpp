// The screenshot's read-back on the renderer's GL device (llvmpipe here): UseFrontBufferPixels, the
// read part of SaveFrontBufferToFile (a system-memory surface, GetFrontBufferData and the lock the
// writer reads from), against glReadPixels alone of a framebuffer of the same size into memory in
// the same B, G, R, A order. Both count the image's bytes as processed. Needs headless GL
// (skipped otherwise).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/render/capture/CaptureTools.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/gl/GlApi.h"

namespace qv {
namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// The renderer's device on GL at the screenshot's size, with one frame cleared and presented.
struct GlRenderer {
  bool Start() {
    setenv("LP_NUM_THREADS", "2", 0);
    if (!UseDeviceBackend(DeviceBackendKind::kGl)) return false;
    RendererRequest request;
    request.settings.width = kWidth;
    request.settings.height = kHeight;
    DeviceSettings result;
    if (!GetRenderDevice().Create(request, true, result)) return false;
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    device->Clear(0, nullptr, devicekit::clear::kTarget, 0xff336699u, 1.0f, 0);
    return device->Present() == devicekit::kOk;
  }
  ~GlRenderer() {
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }
};

void BM_UseFrontBufferPixels(benchmark::State& state) {
  GlRenderer renderer;
  if (!renderer.Start()) {
    state.SkipWithError("no headless GL");
    return;
  }
  for (auto _ : state) {
    const bool read = UseFrontBufferPixels([](const uint8_t* pixels, uint32_t, uint32_t, uint32_t) {
      benchmark::DoNotOptimize(pixels);
      return true;
    });
    if (!read) {
      state.SkipWithError("the read-back failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_UseFrontBufferPixels)->Unit(benchmark::kMillisecond);

void BM_GlReadPixels(benchmark::State& state) {
  GlRenderer renderer;  // for the GL context alone
  if (!renderer.Start()) {
    state.SkipWithError("no headless GL");
    return;
  }
  GLuint texture = 0;
  GLuint framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_GlReadPixels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
