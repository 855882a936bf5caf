/*
 * Gives pixel tests a windowless GL device, two ready programs, drawing helpers and readback.
 * SetUp builds the factory, the device and then the shared objects; TearDown unbinds and releases
 * them before the device, and the factory last. A test binds a program with UseSolid or
 * UseTextured before drawing, because the draw helpers set only the vertex stream. DrawQuad and
 * DrawTriangle both pass through DrawVertices and its one shared buffer. Readback copies a target
 * into system memory and unpacks it into plain pixel values.
 */
#include "GlTestSupport.h"

#include <cstdlib>
#include <cstring>

#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {

// Positions are already in clip space, so no matrix is applied. The name `vUv` must match the
// input of the textured fragment shader.
const char* const kPassThroughVertexShader = R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
layout(location = QV_ATTR_TEXCOORD0) in vec2 uv;
out vec2 vUv;
void main() {
  gl_Position = position;
  vUv = uv;
}
)";

// UseSolidFloats looks this uniform up by the name `colour`; rename both together.
const char* const kSolidFragmentShader = R"(
uniform vec4 colour;
out vec4 result;
void main() { result = colour; }
)";

// The sampler name must match the binding that SetUp passes for `textured_`.
const char* const kTexturedFragmentShader = R"(
uniform sampler2D image;
in vec2 vUv;
out vec4 result;
void main() { result = texture(image, vUv); }
)";

IFactory* MakeHeadlessFactory(std::string* reason) {
  // llvmpipe's rasteriser threads: few and fixed, so runs stay alike on a shared machine.
  setenv("LP_NUM_THREADS", "2", 0);
  // The final 0 above keeps a value already set in the environment. The variable has to be in
  // place before CreateFactory, since llvmpipe reads it when it starts up.
  GlFactoryOptions options;
  options.headless = true;
  return CreateFactory(options, reason);
}

PresentParameters GlDeviceTest::DefaultParameters() {
  PresentParameters p;
  p.backBufferWidth = kSize;
  p.backBufferHeight = kSize;
  p.backBufferFormat = Format::A8R8G8B8;
  p.backBufferCount = 1;
  p.swapEffect = swapeffect::kDiscard;
  p.windowed = 1;
  // A depth buffer is present even though SetUp turns depth testing off, so a depth test only has
  // to switch the state on.
  p.enableAutoDepthStencil = 1;
  p.autoDepthStencilFormat = Format::D24S8;
  p.presentationInterval = presentinterval::kImmediate;
  return p;
}

void GlDeviceTest::SetUp() {
  std::string reason;
  factory_ = MakeHeadlessFactory(&reason);
  // Skipping returns from SetUp and leaves out the test body, but GoogleTest still runs TearDown,
  // which therefore has to cope with null members.
  if (factory_ == nullptr) GTEST_SKIP() << "no headless GL: " << reason;
  PresentParameters p = DefaultParameters();
  ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing | create::kMultithreaded,
                                   &p, &device_),
            kOk);
  solid_ = MakeProgram(kPassThroughVertexShader, kSolidFragmentShader);
  textured_ = MakeProgram(kPassThroughVertexShader, kTexturedFragmentShader, {{"image", 0}});
  // Mirrors QuadVertex: four position floats fill bytes 0 to 15, so the texture coordinate starts
  // at 16 and the stride is 24. Change both together.
  const VertexElement elements[] = {
      {0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
      {0, 16, decltype_::kFloat2, kDeclMethodDefault, declusage::kTexCoord, 0},
      kDeclEnd,
  };
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &quadDeclaration_), kOk);
  // Room for 64 vertices, which is the most DrawVertices can take in one call. Dynamic usage goes
  // with its discarding locks.
  ASSERT_EQ(device_->CreateVertexBuffer(64 * sizeof(QuadVertex), usage::kDynamic | usage::kWriteOnly, 0,
                                        Pool::Default, &quadBuffer_),
            kOk);
  // Most tests look at rasterisation, not culling.
  device_->SetRenderState(RenderState::CullMode, cull::kNone);
  // With depth testing off, tests that clear only the colour target do not depend on what the
  // depth buffer holds.
  device_->SetRenderState(RenderState::ZEnable, 0);
}

void GlDeviceTest::TearDown() {
  if (device_ != nullptr) {
    // Read while the device still exists; any GL error during the test fails it even if the pixels
    // were right.
    EXPECT_EQ(GetGlErrorCount(device_), 0u) << "GL reported errors (see the log)";
    // The bindings are cleared first so that the device no longer uses the objects released below.
    device_->SetShaderProgram(nullptr);
    device_->SetVertexDeclaration(nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    for (IObject* object : std::initializer_list<IObject*>{solid_, textured_, quadDeclaration_, quadBuffer_}) {
      // Members stay null when SetUp stopped partway.
      if (object != nullptr) object->Release();
    }
    // A count above 0 means that something still holds a reference to the device, such as one a
    // test forgot to release.
    EXPECT_EQ(device_->Release(), 0u);
  }
  if (factory_ != nullptr) {
    EXPECT_EQ(factory_->Release(), 0u);
  }
}

// The caller owns the returned reference. A failed build is a non-fatal failure, so tests check
// the pointer themselves before using it.
IShaderProgram* GlDeviceTest::MakeProgram(const char* vertexSource, const char* fragmentSource,
                                          const std::vector<ShaderSamplerBinding>& samplers) {
  ShaderProgramDesc desc;
  desc.name = "test";
  desc.vertexSource = vertexSource;
  desc.fragmentSource = fragmentSource;
  desc.samplers = samplers.data();
  desc.samplerCount = static_cast<uint32_t>(samplers.size());
  char log[2048] = {};
  IShaderProgram* program = nullptr;
  EXPECT_EQ(device_->CreateShaderProgram(desc, &program, log, sizeof log), kOk) << log;
  return program;
}

void GlDeviceTest::UseSolidFloats(float r, float g, float b, float a) {
  const float colour[4] = {r, g, b, a};
  solid_->SetFloats(solid_->FindUniform("colour"), colour, 4);
  device_->SetShaderProgram(solid_);
  device_->SetVertexDeclaration(quadDeclaration_);
}

// Dividing each byte by 255 lets an 8-bit target round back to the same value: 0x80 becomes
// 128/255, about 0.502, and is stored as 128 again.
void GlDeviceTest::UseSolid(uint32_t argb) {
  UseSolidFloats(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

// The texture and its filters are left to the caller, who sets them on stage 0.
void GlDeviceTest::UseTextured() {
  device_->SetShaderProgram(textured_);
  device_->SetVertexDeclaration(quadDeclaration_);
}

// `primitives` must agree with `type` and `count`: four strip vertices make two triangles, three
// list vertices make one.
void GlDeviceTest::DrawVertices(PrimitiveType type, const QuadVertex* vertices, uint32_t count, uint32_t primitives) {
  void* data = nullptr;
  // Discarding hands out fresh contents, so an earlier draw that the GPU has not finished keeps
  // its own vertices.
  ASSERT_EQ(quadBuffer_->Lock(0, count * sizeof(QuadVertex), &data, lock::kDiscard), kOk);
  std::memcpy(data, vertices, count * sizeof(QuadVertex));
  ASSERT_EQ(quadBuffer_->Unlock(), kOk);
  ASSERT_EQ(device_->SetStreamSource(0, quadBuffer_, 0, sizeof(QuadVertex)), kOk);
  ASSERT_EQ(device_->DrawPrimitive(type, 0, primitives), kOk);
}

void GlDeviceTest::DrawQuad(float x0, float y0, float x1, float y1, float z, float u0, float v0, float u1, float v1) {
  // The corners run in a Z, so the strip's triangles 0-1-2 and 1-2-3 share a diagonal and fill the
  // rectangle. Passing the larger y as y0 puts v0 at the top.
  const QuadVertex vertices[4] = {
      {x0, y0, z, 1.0f, u0, v0},
      {x1, y0, z, 1.0f, u1, v0},
      {x0, y1, z, 1.0f, u0, v1},
      {x1, y1, z, 1.0f, u1, v1},
  };
  DrawVertices(PrimitiveType::TriangleStrip, vertices, 4, 2);
}

void GlDeviceTest::DrawTriangle(const float points[6]) {
  const QuadVertex vertices[3] = {
      {points[0], points[1], 0.5f, 1.0f, 0.0f, 0.0f},
      {points[2], points[3], 0.5f, 1.0f, 0.0f, 0.0f},
      {points[4], points[5], 0.5f, 1.0f, 0.0f, 0.0f},
  };
  DrawVertices(PrimitiveType::TriangleList, vertices, 3, 1);
}

// `bytesPerPixel` must fit the target's format, as it sizes both the result and each row copied.
std::vector<uint8_t> GlDeviceTest::ReadTargetBytes(ISurface* target, uint32_t bytesPerPixel) {
  SurfaceDesc desc;
  EXPECT_EQ(target->GetDesc(&desc), kOk);
  Ref<ISurface> copy;
  // The copy takes the target's own size and format because GetRenderTargetData refuses a surface
  // that differs in either.
  EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, Pool::SystemMem, copy.Out()),
            kOk);
  EXPECT_EQ(device_->GetRenderTargetData(target, copy.Get()), kOk);
  LockedRect locked;
  EXPECT_EQ(copy->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
  std::vector<uint8_t> bytes(static_cast<size_t>(desc.width) * desc.height * bytesPerPixel);
  for (uint32_t y = 0; y < desc.height; ++y) {
    // Drops any padding at the end of a row, so row y starts at y * width * bytesPerPixel in the
    // result.
    std::memcpy(bytes.data() + static_cast<size_t>(y) * desc.width * bytesPerPixel,
                static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                static_cast<size_t>(desc.width) * bytesPerPixel);
  }
  EXPECT_EQ(copy->UnlockRect(), kOk);
  return bytes;
}

// Only for formats of four bytes per pixel.
std::vector<uint32_t> GlDeviceTest::ReadTarget(ISurface* target) {
  const std::vector<uint8_t> bytes = ReadTargetBytes(target, 4);
  std::vector<uint32_t> pixels(bytes.size() / 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Bytes lie in memory as blue, green, red, alpha: DD EE FF 80 becomes 0x80FFEEDD. Alpha is
    // widened to unsigned first, because shifting a byte of 0x80 or more by 24 as an int would
    // reach the sign bit.
    pixels[i] = bytes[i * 4] | (bytes[i * 4 + 1] << 8) | (bytes[i * 4 + 2] << 16) |
                (static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
  }
  return pixels;
}

std::vector<uint32_t> GlDeviceTest::ReadBackBuffer() {
  Ref<ISurface> back;
  EXPECT_EQ(device_->GetBackBuffer(back.Out()), kOk);
  return ReadTarget(back.Get());
}

// `pixels` must hold at least width * height values. The caller owns the returned reference.
ITexture* GlDeviceTest::MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  ITexture* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  LockedRect locked;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), kOk);
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                pixels.data() + static_cast<size_t>(y) * width, width * 4);
  }
  EXPECT_EQ(texture->UnlockRect(0), kOk);
  return texture;
}

// The right and bottom edges are exclusive and an empty rectangle counts 0. Nothing is clipped, so
// the rectangle must lie inside the image.
uint32_t CountDifferent(const std::vector<uint32_t>& image, uint32_t width, int x0, int y0, int x1, int y1,
                        uint32_t value) {
  uint32_t count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image[static_cast<size_t>(y) * width + static_cast<size_t>(x)] != value) ++count;
    }
  }
  return count;
}

}  // namespace devicekit::gl::test
