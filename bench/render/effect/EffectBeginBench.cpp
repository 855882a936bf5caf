// One effect draw's bracket through the engine against the same GL work written by hand, on
// llvmpipe with a 64 x 64 target:
//   BM_ShaderEffectDraws: CShaderEffect Begin (pushing three bound global constants: a float4x3,
//     a float4x4 and a float4), BeginPass, three SetMaterialValue (two float4, a float),
//     CommitChanges, a 4 x 4 pixel quad, EndPass, End.
//   BM_RawGlDraws: glUseProgram of a program linked here from the same GLSL, the same six values
//     through glUniform*, the same quad (its own buffer and vertex array), glDrawArrays.
//   BM_ShaderEffectNullDevice: the engine's bracket on the null device (no GL: the layers' own
//     cost).
// Every value changes every draw, so both paths upload all six. Each iteration runs kDraws
// brackets and then waits for the GPU (glFinish). "items_per_second" is brackets per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/thread/RendererRequest.h"
#include "kits/device/gl/GlApi.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv {
namespace {

// Also the number of items each iteration reports, so the per-item figure is the cost of one
// bracket including its share of the single wait at the end.
constexpr int kDraws = 1000;

// The body leaves out its uniforms and the value of QV_ATTR_POSITION0, so the same text serves
// both the effect and the hand-written program. The world matrix yields three components, hence
// the 1.0 put back before the clip transform.
constexpr char kVertexBody[] = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
void main() {
  vec3 world = k_mObjectToWorld * vec4(position.xyz, 1.0);
  gl_Position = k_mObjectToClip * vec4(world, 1.0);
}
)";
constexpr char kFragmentBody[] = R"(
out vec4 result;
void main() { result = k_vObjectColor * vMaterialColour + vTint * fGloss; }
)";
// Kept apart from the bodies because the uniforms must come before the code that uses them, while
// the raw program has to put its version line ahead of both. GLSL names a matrix by columns then
// rows, so mat4x3 is the 3-row, 4-column parameter of BenchEffect.
constexpr char kVertexUniforms[] = "uniform mat4x3 k_mObjectToWorld;\nuniform mat4 k_mObjectToClip;\n";
constexpr char kFragmentUniforms[] =
    "uniform vec4 k_vObjectColor;\nuniform vec4 vMaterialColour;\nuniform vec4 vTint;\nuniform float fGloss;\n";

// Builds the effect in memory, so the benchmark needs no effect file on disk. The description is
// first written as a payload and the payload is then wrapped in a container, whose bytes go to
// CreateShaderEffect.
std::vector<uint8_t> BenchEffect() {
  using effectkit::ParameterClass;
  using effectkit::ParameterType;
  // The instance flag separates the two ways a value arrives: parameters without it are fed from
  // global constants, and those with the InstanceParam annotation are set through
  // SetMaterialValue.
  const auto parameter = [](const char* name, ParameterClass parameterClass, uint8_t rows, uint8_t columns,
                            bool instance) {
    tools::PayloadParameter p;
    p.name = name;
    p.parameterClass = parameterClass;
    p.type = ParameterType::kFloat;
    p.rows = rows;
    p.columns = columns;
    if (instance) p.annotations = {tools::PayloadAnnotation::Bool("InstanceParam", true)};
    return p;
  };
  tools::EffectPayloadDescription effect;
  // The order here matters twice. The program and the pass refer to parameters by their position
  // in this list, and the annotated ones, at 3, 4 and 5, are the material values 0, 1 and 2 that
  // Draw sets.
  effect.parameters = {parameter("k_mObjectToWorld", ParameterClass::kMatrixRows, 3, 4, false),
                       parameter("k_mObjectToClip", ParameterClass::kMatrixRows, 4, 4, false),
                       parameter("k_vObjectColor", ParameterClass::kVector, 1, 4, false),
                       parameter("vMaterialColour", ParameterClass::kVector, 1, 4, true),
                       parameter("vTint", ParameterClass::kVector, 1, 4, true),
                       parameter("fGloss", ParameterClass::kScalar, 1, 1, true)};
  // Each pair ties a uniform's name to its index in effect.parameters, so inserting or moving a
  // parameter means renumbering these pairs and usedParameters together.
  effect.programs = {{"bench", std::string(kVertexUniforms) + kVertexBody, std::string(kFragmentUniforms) + kFragmentBody,
                      {{"k_mObjectToWorld", 0},
                       {"k_mObjectToClip", 1},
                       {"k_vObjectColor", 2},
                       {"vMaterialColour", 3},
                       {"vTint", 4},
                       {"fGloss", 5}}}};
  tools::PayloadPass pass;
  pass.name = "P0";
  pass.usedParameters = {0, 1, 2, 3, 4, 5};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  tools::EffectContainerDescription container;
  container.payload = tools::WriteEffectPayload(effect);
  return tools::WriteEffectContainer(container);
}

// Three rows of four, so the translation sits in elements 3, 7 and 11. Draw moves the quad along x
// by writing element 3.
constexpr float kIdentity4x3[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};

// A 4 x 4 pixel quad in clip space of a 64 x 64 target.
constexpr float kQuad[16] = {-1, 1, 0.5f, 1, -0.875f, 1, 0.5f, 1, -1, 0.875f, 0.5f, 1, -0.875f, 0.875f, 0.5f, 1};

// The render device on the chosen back-end with the bench effect and the quad bound.
class EffectBench {
 public:
  explicit EffectBench(DeviceBackendKind backend) {
    // The final 0 leaves a value already set in the environment alone. llvmpipe takes its thread
    // count from this variable, so it has to be set before the device is created.
    setenv("LP_NUM_THREADS", "2", 0);
    if (backend == DeviceBackendKind::kNull) {
      UseNullDeviceBackend(devicekit::null::NullScript());
    } else {
      UseDeviceBackend(backend);
    }
    RendererRequest request;
    request.settings.width = 64;
    request.settings.height = 64;
    DeviceSettings result;
    // Leaving here keeps every pointer null, which makes Ready return false and lets the
    // destructor skip what was never made.
    if (!GetRenderDevice().Create(request, true, result)) return;
    device = GetRenderDevice().GetDevice();
    // The control is checked for null because this constructor also serves the GL back-end.
    // Logging would otherwise add its own cost to the null device's figure.
    if (devicekit::null::INullControl* control = GetNullDeviceControl()) control->SetLogging(false);
    const std::vector<uint8_t> bytes = BenchEffect();
    effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\bench.fxo");
    objectToWorld = FindGlobalShaderConstant(10, "k_mObjectToWorld");
    objectToClip = FindGlobalShaderConstant(9, "k_mObjectToClip");
    objectColor = FindGlobalShaderConstant(3, "k_vObjectColor");
    // Both paths start from the same values: identity matrices and a white object colour.
    if (objectToWorld != nullptr && objectToClip != nullptr && objectColor != nullptr) {
      // Draw rewrites just one float of each constant, so the other elements keep what is copied
      // here. The raw path depends on the same starting values, for instance the 1.0 in the last
      // three components of its object colour.
      std::memcpy(objectToWorld->GetValue(), kIdentity4x3, sizeof kIdentity4x3);
      std::memcpy(objectToClip->GetValue(), kIdentity4x4, sizeof kIdentity4x4);
      std::memcpy(objectColor->GetValue(), kWhite, sizeof kWhite);
    }
    const devicekit::VertexElement elements[] = {
        {0, 0, devicekit::decltype_::kFloat4, devicekit::kDeclMethodDefault, devicekit::declusage::kPosition, 0},
        devicekit::kDeclEnd,
    };
    device->CreateVertexDeclaration(elements, &declaration);
    device->CreateVertexBuffer(sizeof kQuad, devicekit::usage::kWriteOnly, 0, devicekit::Pool::Managed, &quad);
    void* data = nullptr;
    quad->Lock(0, 0, &data, 0);
    std::memcpy(data, kQuad, sizeof kQuad);
    quad->Unlock();
    // Without culling, the winding of the strip does not matter, and with depth off the draws
    // cannot reject one another although they overlap.
    device->SetRenderState(devicekit::RenderState::CullMode, devicekit::cull::kNone);
    device->SetRenderState(devicekit::RenderState::ZEnable, 0);
    device->SetVertexDeclaration(declaration);
    // The stride of 16 bytes is one vertex of four floats, so kQuad's 64 bytes hold four vertices.
    device->SetStreamSource(0, quad, 0, 16);
  }
  // Copes with a half-built object. The declaration and the buffer are unbound before they are
  // released, and the device goes last because the other objects were made on it. The back-end
  // choice is then reset for the next benchmark.
  ~EffectBench() {
    if (effect != nullptr) DestroyShaderEffect(effect);
    if (device != nullptr) {
      device->SetVertexDeclaration(nullptr);
      device->SetStreamSource(0, nullptr, 0, 0);
    }
    if (quad != nullptr) quad->Release();
    if (declaration != nullptr) declaration->Release();
    GetRenderDevice().Release();
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
  }
  // The destructor releases raw pointers, so a copy would release them a second time.
  EffectBench(const EffectBench&) = delete;
  EffectBench& operator=(const EffectBench&) = delete;

  // Everything made, and one bracket draws.
  bool Ready() {
    // The null checks come before Draw, which uses these pointers unchecked. The trial draw runs
    // before any timing and shows that the whole bracket works.
    return effect != nullptr && objectToWorld != nullptr && objectToClip != nullptr && objectColor != nullptr &&
           quad != nullptr && Draw(0.0f);
  }

  // One bracket; `step` changes every value. False when a step of it failed.
  bool Draw(float step) {
    // The constants are edited in place and then committed with their size in bytes: 12 floats are
    // 48, 16 are 64 and 4 are 16. This has to precede Begin, which pushes them.
    float* world = static_cast<float*>(objectToWorld->GetValue());
    world[3] = step;
    objectToWorld->Commit(48);
    // Together with the translation this moves and widens the quad. At step 0.5 its left edge goes
    // from -1 to -0.5 and then to -0.75, its right edge from -0.875 to -0.375 and then to -0.5625,
    // which is 6 pixels instead of 4. The raw path's quad changes in the same way.
    static_cast<float*>(objectToClip->GetValue())[0] = 1.0f + step;
    objectToClip->Commit(64);
    static_cast<float*>(objectColor->GetValue())[0] = step;
    objectColor->Commit(16);
    uint32_t passes = 0;
    // Failures are gathered in ok instead of returning early, so EndPass and End are reached in
    // every case.
    bool ok = effect->Begin(0, 0, &passes, 0);
    ok &= effect->BeginPass(0);
    const float colour[4] = {step, 0.5f, 0.25f, 1.0f};
    const float tint[4] = {0.25f, step, 0.5f, 1.0f};
    SetMaterialValue(0, colour, sizeof colour);
    SetMaterialValue(1, tint, sizeof tint);
    SetMaterialValue(2, &step, sizeof step);
    // The material values were set after BeginPass, so they must be committed before the draw to
    // take effect in it.
    effect->CommitChanges();
    ok &= device->DrawPrimitive(devicekit::PrimitiveType::TriangleStrip, 0, 2) == devicekit::kOk;
    effect->EndPass();
    effect->End();
    return ok;
  }

  devicekit::IDevice* device = nullptr;
  CShaderEffect* effect = nullptr;
  CGlobalShaderConstant* objectToWorld = nullptr;
  CGlobalShaderConstant* objectToClip = nullptr;
  CGlobalShaderConstant* objectColor = nullptr;
  devicekit::IVertexDeclaration* declaration = nullptr;
  devicekit::IVertexBuffer* quad = nullptr;
};

// Cycles through 256 values from 0 up to 255/256, all exact in a float. Neighbouring draws always
// differ: 255 gives 0.99609375 and 256 gives 0 again. The last draw of an iteration, 999, gives
// 231/256, so the next iteration's first 0 is a change too.
float Step(int i) { return static_cast<float>(i & 255) / 256.0f; }

void BM_ShaderEffectDraws(benchmark::State& state) {
  EffectBench bench(DeviceBackendKind::kGl);
  if (!bench.Ready()) {
    state.SkipWithError("no headless GL");
    return;
  }
  for (auto _ : state) {
    // The result of Draw is not looked at here; Ready has already tried one bracket.
    for (int i = 0; i < kDraws; ++i) bench.Draw(Step(i));
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ShaderEffectDraws)->Unit(benchmark::kMillisecond);

// Returns 0 when compilation fails, which is never the name of a valid shader. GL copies the text
// during glShaderSource, so the pointer into source is not needed afterwards.
GLuint CompileShader(GLenum kind, const std::string& source) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok != 0 ? shader : 0;
}

// The same GLSL as the effect's program, with the attribute location the device would define.
struct RawProgram {
  GLuint program = 0;
  GLuint buffer = 0;
  GLuint vertexArray = 0;
  GLint objectToWorld = -1, objectToClip = -1, objectColor = -1, colour = -1, tint = -1, gloss = -1;

  RawProgram() {
    // GLSL wants the version line first. The define places the position at location 0, the index
    // that the vertex array enables below.
    const std::string head = "#version 330 core\n#define QV_ATTR_POSITION0 0\n";
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, head + kVertexUniforms + kVertexBody);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, head + kFragmentUniforms + kFragmentBody);
    // Leaves program at 0, which the benchmark tests before drawing.
    if (vertex == 0 || fragment == 0) return;
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // An attached shader is merely marked for deletion and goes away with the program, so nothing
    // else has to keep track of the two names.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
      glDeleteProgram(program);
      program = 0;
      return;
    }
    // A name that GL cannot find gives -1, and glUniform calls ignore that location silently. A
    // renamed uniform would therefore drop out of the comparison without an error.
    objectToWorld = glGetUniformLocation(program, "k_mObjectToWorld");
    objectToClip = glGetUniformLocation(program, "k_mObjectToClip");
    objectColor = glGetUniformLocation(program, "k_vObjectColor");
    colour = glGetUniformLocation(program, "vMaterialColour");
    tint = glGetUniformLocation(program, "vTint");
    gloss = glGetUniformLocation(program, "fGloss");
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this moment, so the buffer has to be bound
    // first. Both stay set for the timed loop, which does not bind them again.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
  }
  ~RawProgram() {
    glBindVertexArray(0);
    glUseProgram(0);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (buffer != 0) glDeleteBuffers(1, &buffer);
    if (program != 0) glDeleteProgram(program);
  }
  RawProgram(const RawProgram&) = delete;
  RawProgram& operator=(const RawProgram&) = delete;
};

void BM_RawGlDraws(benchmark::State& state) {
  // The engine's device gives the context, the target and the viewport; one of its draws first
  // makes them GL's.
  EffectBench bench(DeviceBackendKind::kGl);
  if (!bench.Ready()) {
    state.SkipWithError("no headless GL");
    return;
  }
  // Declared after bench so that it is destroyed first, while the GL context its objects belong to
  // still exists.
  RawProgram raw;
  if (raw.program == 0) {
    state.SkipWithError("the raw program did not link");
    return;
  }
  float world[12];
  float clip[16];
  std::memcpy(world, kIdentity4x3, sizeof world);
  std::memcpy(clip, kIdentity4x4, sizeof clip);
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      const float step = Step(i);
      // These writes and the arrays below mirror EffectBench::Draw value for value; a change to
      // either must be made in both or the two figures stop being comparable.
      world[3] = step;
      clip[0] = 1.0f + step;
      const float objectColor[4] = {step, 1.0f, 1.0f, 1.0f};
      const float colour[4] = {step, 0.5f, 0.25f, 1.0f};
      const float tint[4] = {0.25f, step, 0.5f, 1.0f};
      glUseProgram(raw.program);
      // Row after row, as the engine keeps its matrices.
      glUniformMatrix4x3fv(raw.objectToWorld, 1, GL_TRUE, world);
      glUniformMatrix4fv(raw.objectToClip, 1, GL_TRUE, clip);
      glUniform4fv(raw.objectColor, 1, objectColor);
      glUniform4fv(raw.colour, 1, colour);
      glUniform4fv(raw.tint, 1, tint);
      glUniform1f(raw.gloss, step);
      // Four strip vertices make the two triangles that the engine's DrawPrimitive asks for.
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RawGlDraws)->Unit(benchmark::kMillisecond);

void BM_ShaderEffectNullDevice(benchmark::State& state) {
  EffectBench bench(DeviceBackendKind::kNull);
  if (!bench.Ready()) {
    state.SkipWithError("no null device");
    return;
  }
  // No glFinish here, since this back-end has no GL context to wait for.
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) bench.Draw(Step(i));
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ShaderEffectNullDevice)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
