// What the GL back-end's pixel tests share: a headless device on a 64 x 64 back buffer (the test
// is skipped when no EGL display can be made), small counted-reference holders, programs, quads
// and readbacks. Colours are 0xAARRGGBB values as the device takes and stores them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kits/device/Device.h"

namespace devicekit::gl::test {

inline constexpr uint32_t kSize = 64;

// Holds one reference and releases it at the end.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  T** Out() {
    Reset();
    return &object_;
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

// A vertex of the tests' quads: clip-space position and one texture coordinate.
struct QuadVertex {
  float x, y, z, w;
  float u, v;
};

// The tests' vertex shader: position and TEXCOORD0 passed through.
extern const char* const kPassThroughVertexShader;
// Fragment shaders: `colour` uniform; texture 0 at vUv.
extern const char* const kSolidFragmentShader;
extern const char* const kTexturedFragmentShader;

// Sets LP_NUM_THREADS for llvmpipe and makes a headless factory; null (with the reason) when
// this machine has no EGL surfaceless display.
IFactory* MakeHeadlessFactory(std::string* reason);

class GlDeviceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Parameters of the device every test starts with: 64 x 64 A8R8G8B8, D24S8 depth.
  static PresentParameters DefaultParameters();

  // A compiled program (fails the test with the log when it does not build).
  IShaderProgram* MakeProgram(const char* vertexSource, const char* fragmentSource,
                              const std::vector<ShaderSamplerBinding>& samplers = {});
  // The solid-colour and textured programs bound, with the quad declaration.
  void UseSolid(uint32_t argb);
  void UseSolidFloats(float r, float g, float b, float a);
  void UseTextured();
  // Draws the rectangle [x0, x1] x [y0, y1] in clip space at depth z as a two-triangle strip,
  // with texture coordinates u0..u1, v0..v1.
  void DrawQuad(float x0, float y0, float x1, float y1, float z = 0.5f, float u0 = 0.0f, float v0 = 0.0f,
                float u1 = 1.0f, float v1 = 1.0f);
  // Draws the triangle (three clip-space points, z 0.5).
  void DrawTriangle(const float points[6]);
  void DrawVertices(PrimitiveType type, const QuadVertex* vertices, uint32_t count, uint32_t primitives);

  // The pixels of a render target (GetRenderTargetData into a SystemMem surface), rows top first.
  std::vector<uint32_t> ReadTarget(ISurface* target);
  std::vector<uint32_t> ReadBackBuffer();
  // Bytes of a render target of any format, rows top first, no padding.
  std::vector<uint8_t> ReadTargetBytes(ISurface* target, uint32_t bytesPerPixel);
  // A Managed A8R8G8B8 texture with the given pixels (rows top first).
  ITexture* MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

  IFactory* factory_ = nullptr;
  IDevice* device_ = nullptr;
  IShaderProgram* solid_ = nullptr;
  IShaderProgram* textured_ = nullptr;
  IVertexDeclaration* quadDeclaration_ = nullptr;
  IVertexBuffer* quadBuffer_ = nullptr;
};

// Counts pixels of `image` (width kSize) inside [x0, x1) x [y0, y1) that differ from `value`.
uint32_t CountDifferent(const std::vector<uint32_t>& image, uint32_t width, int x0, int y0, int x1, int y1,
                        uint32_t value);

}  // namespace devicekit::gl::test
