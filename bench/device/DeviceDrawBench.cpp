// Draw calls per second through the device layer against the same draws issued as raw GL calls
// (the layer's program and state, a VAO of the same vertices), on llvmpipe with a 64 x 64 target
// and 4 x 4 pixel quads so the calls dominate; and through the null device, which does no GL.
// Each iteration issues kDraws draws and then waits for the GPU (glFinish), so queued work is
// paid for where it was issued. "items_per_second" is draws per second.
//   BM_LayerDraws / BM_RawGlDraws:                 the same draw repeated, no state change.
//   BM_LayerDrawsUniformEach / BM_RawGlUniformEach: a colour uniform changed before every draw.
//   BM_NullDeviceDraws:                            the layer's calls on the null device.
#include <benchmark/benchmark.h>

#include "BenchDevice.h"
#include "kits/device/gl/GlApi.h"
#include "kits/device/gl/GlShaderProgram.h"

namespace devicekit::bench {
namespace {

constexpr int kDraws = 1000;

// The raw path's own buffer and VAO holding the quad, drawn with the layer's linked program.
struct RawQuad {
  GLuint buffer = 0;
  GLuint vertexArray = 0;
  GLuint program = 0;
  GLint colour = -1;

  explicit RawQuad(BenchDevice& bench) {
    // One layer draw first: the layer's target, viewport and states are then GL's.
    BindQuad(bench);
    bench.device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    program = static_cast<gl::CGlShaderProgram*>(bench.program)->Name();
    colour = glGetUniformLocation(program, "colour");
    void* data = nullptr;
    bench.quad->Lock(0, 0, &data, lock::kReadOnly);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 64, data, GL_STATIC_DRAW);
    bench.quad->Unlock();
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glUseProgram(program);
  }
  ~RawQuad() {
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
  }
};

void BM_LayerDraws(benchmark::State& state) {
  auto bench = MakeGlBenchDevice();
  if (!bench) {
    state.SkipWithError("no headless GL");
    return;
  }
  BindQuad(*bench);
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) bench->device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_LayerDraws)->Unit(benchmark::kMillisecond);

void BM_RawGlDraws(benchmark::State& state) {
  auto bench = MakeGlBenchDevice();
  if (!bench) {
    state.SkipWithError("no headless GL");
    return;
  }
  RawQuad raw(*bench);
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RawGlDraws)->Unit(benchmark::kMillisecond);

void BM_LayerDrawsUniformEach(benchmark::State& state) {
  auto bench = MakeGlBenchDevice();
  if (!bench) {
    state.SkipWithError("no headless GL");
    return;
  }
  BindQuad(*bench);
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      colour[0] = static_cast<float>(i & 255) / 255.0f;
      bench->program->SetFloats(bench->colour, colour, 4);
      bench->device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_LayerDrawsUniformEach)->Unit(benchmark::kMillisecond);

void BM_RawGlUniformEach(benchmark::State& state) {
  auto bench = MakeGlBenchDevice();
  if (!bench) {
    state.SkipWithError("no headless GL");
    return;
  }
  RawQuad raw(*bench);
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      colour[0] = static_cast<float>(i & 255) / 255.0f;
      glUniform4fv(raw.colour, 1, colour);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RawGlUniformEach)->Unit(benchmark::kMillisecond);

void BM_NullDeviceDraws(benchmark::State& state) {
  auto bench = MakeNullBenchDevice();
  if (!bench) {
    state.SkipWithError("no null device");
    return;
  }
  BindQuad(*bench);
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) bench->device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_NullDeviceDraws)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace devicekit::bench

BENCHMARK_MAIN();
