// The hardware report on the renderer running on GL with the sample archive's fill material:
// - BM_ReportFillRate: the report's measurement (posted to the render thread; Mpixel/s counter);
// - BM_RawGlFillRate: the same 256 full-target quads a list drawn with plain GL calls on the
//   render thread's context into a 256 x 256 RGBA8 framebuffer, timed by fences in the same attempt
//   and pass scheme (Mpixel/s counter), with a flat-colour shader (argument 0) and with the same
//   shader behind the alpha test the device adds to every pixel shader (argument 1); it runs last,
//   since it leaves the device's state caches behind (it restores the bindings it changes);
// - BM_ReportWithoutMeasuring: the report with skip set (its own fields only).
// The ratio of the two rates is the measurement's overhead (near 1 is the goal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "kits/device/gl/GlApi.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv {
namespace {

struct Running {
  bool ok = false;
  test::FakeClientValues values;
  test::TestRenderer* renderer = nullptr;
  FileMount* mount = nullptr;
};

Running& Renderer() {
  static Running running;
  return running;
}

bool Start() {
  Running& r = Renderer();
  if (r.renderer != nullptr) return r.ok;
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  r.values.values["Fullscreen"] = "False";
  r.values.values["ShadowMapSize"] = "256";
  SetRendererClientValues(&r.values);
  r.renderer = new test::TestRenderer();
  std::string path = QV_SAMPLE_ARCHIVE;
  for (char& c : path) c = c == '/' ? '\\' : c;
  r.mount = GetFileMgr().Mount(path.c_str());
  if (r.mount == nullptr || !GetResourceMgr().StartLoader()) return false;
  GetResourceMgr().SetAcceptRequests(true);
  UseDeviceBackend(DeviceBackendKind::kGl);
  DeviceSettings settings;
  settings.width = 160;
  settings.height = 120;
  settings.vsync = 0;
  r.ok = r.renderer->SetVideoMode(settings) == 0 && r.renderer->DrawClearedFrame(0xFF000000u);
  r.renderer->Sync();
  return r.ok;
}

void Stop() {
  Running& r = Renderer();
  if (r.renderer == nullptr) return;
  r.renderer->ShutdownVideo();
  delete r.renderer;
  r.renderer = nullptr;
  GetResourceMgr().SetAcceptRequests(false);
  GetResourceMgr().Shutdown();
  if (r.mount != nullptr) GetFileMgr().Unmount(r.mount);
  SetRendererClientValues(nullptr);
}

void BM_ReportFillRate(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL renderer");
    return;
  }
  FillRateRun run;
  for (auto _ : state) {
    // The result leaves through the counters (no DoNotOptimize: GCC may hand a double through a
    // general register there and write garbage back).
    run = MeasureFillRateFromCaller();
  }
  if (run.refusal != nullptr) state.SkipWithError(run.refusal);
  state.counters["Mpixel/s"] = run.pixelsPerSecond / 1e6;
  state.counters["passes"] = run.passes;
}
BENCHMARK(BM_ReportFillRate)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReportWithoutMeasuring(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL renderer");
    return;
  }
  HardwareReport report;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FillHardwareReport(&report, true));
  }
}
BENCHMARK(BM_ReportWithoutMeasuring)->Unit(benchmark::kMicrosecond);

// ---- The raw loop, on the render thread.

constexpr char kVertex[] = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position.x / 128.0 - 1.0, 1.0 - position.y / 128.0, 0.0, 1.0); }
)";
constexpr char kFragment[] = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(0.5, 0.5, 0.5, 1.0); }
)";
// The same colour behind the alpha test that the device adds to every pixel shader (its function
// uniform at "always"): a shader that may discard keeps llvmpipe off its path for opaque tiles.
constexpr char kFragmentAlphaTest[] = R"(#version 330 core
uniform int alphaFunc;
uniform float alphaRef;
out vec4 colour;
void main() {
  colour = vec4(0.5, 0.5, 0.5, 1.0);
  float a = floor(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5);
  bool pass;
  switch (alphaFunc) {
    case 1: pass = false; break;
    case 2: pass = a < alphaRef; break;
    case 7: pass = a >= alphaRef; break;
    default: pass = true; break;
  }
  if (!pass) discard;
}
)";

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WaitFence(GLsync fence) {
  return glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull) != GL_WAIT_FAILED;
}

struct RawRun {
  bool alphaTest = false;
  double rate = 0.0;
};

void RawFillRate(RawRun* rawRun) {
  GLint framebuffer = 0, program = 0, vertexArray = 0, arrayBuffer = 0, boundTexture = 0, viewport[4] = {};
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                  cull = glIsEnabled(GL_CULL_FACE), scissor = glIsEnabled(GL_SCISSOR_TEST);

  GLuint texture = 0, fbo = 0, vao = 0, buffers[2] = {};
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFillTargetSize, kFillTargetSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const GLuint shaders[2] = {Compile(GL_VERTEX_SHADER, kVertex),
                             Compile(GL_FRAGMENT_SHADER, rawRun->alphaTest ? kFragmentAlphaTest : kFragment)};
  const GLuint raw = glCreateProgram();
  glAttachShader(raw, shaders[0]);
  glAttachShader(raw, shaders[1]);
  glLinkProgram(raw);
  // The same vertices, with the same 60-byte stride, and indices of two triangles a quad.
  const std::vector<DrawPrimMaterialVertex> quads = MakeFillRateQuads();
  std::vector<uint16_t> indices;
  for (uint16_t q = 0; q < kFillQuadsPerList; ++q) {
    for (uint16_t corner : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(q * 4 + corner));
  }
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(DrawPrimMaterialVertex)),
               quads.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
               GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawPrimMaterialVertex), nullptr);
  glEnableVertexAttribArray(0);
  glUseProgram(raw);
  if (rawRun->alphaTest) glUniform1i(glGetUniformLocation(raw, "alphaFunc"), 8);
  glViewport(0, 0, kFillTargetSize, kFillTargetSize);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  const auto draw = [&](uint32_t lists) {
    for (uint32_t i = 0; i < lists; ++i) {
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    }
  };
  rawRun->rate = RunFillRatePasses([&](uint32_t lists) {
    GLsync before = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    WaitFence(before);
    glDeleteSync(before);
    draw(lists / 2);
    GLsync a = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    draw(lists);
    GLsync b = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const bool ok = WaitFence(a);
    const double t0 = Seconds();
    const bool okB = WaitFence(b);
    const double t1 = Seconds();
    glDeleteSync(a);
    glDeleteSync(b);
    return ok && okB ? t1 - t0 : -1.0;
  });

  glDeleteBuffers(2, buffers);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(raw);
  glDeleteShader(shaders[0]);
  glDeleteShader(shaders[1]);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glUseProgram(static_cast<GLuint>(program));
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (blend) glEnable(GL_BLEND);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

void BM_RawGlFillRate(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no GL renderer");
    return;
  }
  RawRun run;
  run.alphaTest = state.range(0) != 0;
  for (auto _ : state) {
    GetRenderCommandQueue().PostCall(&RawFillRate, &run);
    GetRenderCommandQueue().Kick();
    Renderer().renderer->Sync();
  }
  state.counters["Mpixel/s"] = run.rate / 1e6;
}
// Argument 1: with the device's alpha-test epilogue.
BENCHMARK(BM_RawGlFillRate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  qv::Stop();
  benchmark::Shutdown();
  return 0;
}
