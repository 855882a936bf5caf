// The device's rules apart from pixels: the factory's adapter, modes, capabilities and format
// answers; creation refusals; the reset rule; buffer locks reaching the GPU (size 0 locks the
// whole buffer; Discard then NoOverwrite keeps what was drawn); programs' uniforms.
#include <cstring>

#include "GlTestSupport.h"
#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

class FactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    factory_ = MakeHeadlessFactory(&reason);
    if (factory_ == nullptr) GTEST_SKIP() << "no headless GL: " << reason;
  }
  void TearDown() override {
    if (factory_ != nullptr) {
      EXPECT_EQ(factory_->Release(), 0u);
    }
  }
  IFactory* factory_ = nullptr;
};

TEST_F(FactoryTest, OneVirtualAdapterNamedAfterTheRenderer) {
  ASSERT_EQ(factory_->GetAdapterCount(), 1u);
  AdapterIdentifier id;
  ASSERT_EQ(factory_->GetAdapterIdentifier(0, 0, &id), kOk);
  EXPECT_STRNE(id.description, "");
  EXPECT_STREQ(id.deviceName, "\\\\.\\DISPLAY1");
  EXPECT_FALSE(id.deviceIdentifier == Guid{});
  // The same GL answers the same identity.
  std::string reason;
  Ref<IFactory> other(MakeHeadlessFactory(&reason));
  ASSERT_TRUE(other) << reason;
  AdapterIdentifier again;
  ASSERT_EQ(other->GetAdapterIdentifier(0, 0, &again), kOk);
  EXPECT_TRUE(again.deviceIdentifier == id.deviceIdentifier);
  EXPECT_EQ(factory_->GetAdapterIdentifier(1, 0, &id), kErrInvalidCall);
}

TEST_F(FactoryTest, ModesComeFromTheOptions) {
  DisplayMode desktop;
  ASSERT_EQ(factory_->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.width, 1280u);
  EXPECT_EQ(desktop.height, 720u);
  ASSERT_EQ(factory_->GetAdapterModeCount(0, Format::X8R8G8B8), 5u);
  EXPECT_EQ(factory_->GetAdapterModeCount(0, Format::R5G6B5), 0u);
  DisplayMode mode;
  ASSERT_EQ(factory_->EnumAdapterModes(0, Format::X8R8G8B8, 4, &mode), kOk);
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_EQ(factory_->EnumAdapterModes(0, Format::X8R8G8B8, 5, &mode), kErrInvalidCall);

  GlFactoryOptions options;
  options.virtualDesktop = DisplayMode{800, 600, 75, Format::X8R8G8B8};
  options.virtualModes = {{800, 600, 75, Format::X8R8G8B8}, {640, 480, 60, Format::R5G6B5}};
  std::string reason;
  Ref<IFactory> scripted(CreateFactory(options, &reason));
  ASSERT_TRUE(scripted) << reason;
  EXPECT_EQ(scripted->GetAdapterModeCount(0, Format::X8R8G8B8), 1u);
  EXPECT_EQ(scripted->GetAdapterModeCount(0, Format::R5G6B5), 1u);
  ASSERT_EQ(scripted->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.refreshRate, 75u);
}

TEST_F(FactoryTest, CapabilitiesAreTheOnesTheEngineNeeds) {
  DeviceCaps caps;
  ASSERT_EQ(factory_->GetDeviceCaps(0, DeviceType::Hal, &caps), kOk);
  EXPECT_EQ(caps.vertexShaderVersion, VertexShaderVersion(3, 0));
  EXPECT_EQ(caps.pixelShaderVersion, PixelShaderVersion(3, 0));
  EXPECT_NE(caps.devCaps & caps::kDevCapsHwTransformAndLight, 0u);
  EXPECT_NE(caps.textureCaps & caps::kTextureCapsMipCubeMap, 0u);
  EXPECT_NE(caps.caps2 & caps::kCaps2CanAutoGenMipmap, 0u);
  EXPECT_GE(caps.maxTextureWidth, 2048u);
  EXPECT_GE(caps.maxAnisotropy, 1u);
  EXPECT_EQ(caps.numSimultaneousRTs, 4u);
  EXPECT_EQ(caps.maxUserClipPlanes, 6u);
  EXPECT_EQ(factory_->GetDeviceCaps(0, DeviceType::Ref, &caps), kErrNotAvailable);
}

TEST_F(FactoryTest, DeviceTypeAndFormatAnswers) {
  struct TypeCase {
    DeviceType type;
    Format display;
    Format back;
    bool windowed;
    HResult result;
  };
  const TypeCase types[] = {
      {DeviceType::Hal, Format::X8R8G8B8, Format::A8R8G8B8, true, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::X8R8G8B8, false, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::Unknown, true, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::Unknown, false, kErrNotAvailable},
      {DeviceType::Hal, Format::A8R8G8B8, Format::A8R8G8B8, true, kErrNotAvailable},
      {DeviceType::Ref, Format::X8R8G8B8, Format::A8R8G8B8, true, kErrNotAvailable},
  };
  for (const TypeCase& c : types) {
    EXPECT_EQ(factory_->CheckDeviceType(0, c.type, c.display, c.back, c.windowed), c.result)
        << static_cast<int>(c.display) << " " << static_cast<int>(c.back) << " " << c.windowed;
  }
  struct FormatCase {
    uint32_t usage;
    ResourceType type;
    Format format;
    HResult result;
  };
  const FormatCase formats[] = {
      {usage::kRenderTarget, ResourceType::Texture, Format::A8R8G8B8, kOk},
      {usage::kRenderTarget, ResourceType::Texture, Format::R32F, kOk},
      {usage::kRenderTarget, ResourceType::Texture, Format::L8, kOk},
      {usage::kRenderTarget, ResourceType::Texture, Format::A8, kErrNotAvailable},
      {usage::kRenderTarget, ResourceType::Texture, Format::Dxt1, kErrNotAvailable},
      {usage::kAutoGenMipmap, ResourceType::Texture, Format::A8R8G8B8, kOk},
      {usage::kAutoGenMipmap, ResourceType::CubeTexture, Format::X8R8G8B8, kOk},
      {usage::kAutoGenMipmap, ResourceType::Texture, Format::Dxt5, kErrNotAvailable},
      {usage::kDynamic, ResourceType::Texture, Format::Dxt1, kOk},
      {0, ResourceType::VolumeTexture, Format::Dxt1, kErrNotAvailable},
      {usage::kDepthStencil, ResourceType::Surface, Format::D24S8, kOk},
      {usage::kDepthStencil, ResourceType::Texture, Format::D24S8, kErrNotAvailable},
      {0, ResourceType::Texture, Format::D24S8, kErrNotAvailable},
      {0, ResourceType::Texture, Format::P8, kErrNotAvailable},
      {0, ResourceType::Texture, Format::Ati2, kErrNotAvailable},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(factory_->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, c.usage, c.type, c.format), c.result)
        << "format " << static_cast<uint32_t>(c.format) << " usage " << c.usage;
  }
}

TEST_F(FactoryTest, CreateDeviceRefusesUnusableRequests) {
  struct Case {
    const char* name;
    uint32_t adapter;
    DeviceType type;
    uint32_t width;
    Format backFormat;
    uint32_t multiSample;
    Format depthFormat;
    HResult result;
  };
  const Case cases[] = {
      {"reference device", 0, DeviceType::Ref, 64, Format::A8R8G8B8, 0, Format::D24S8, kErrNotAvailable},
      {"no such adapter", 1, DeviceType::Hal, 64, Format::A8R8G8B8, 0, Format::D24S8, kErrInvalidCall},
      {"no size and no window", 0, DeviceType::Hal, 0, Format::A8R8G8B8, 0, Format::D24S8, kErrInvalidCall},
      {"16-bit back buffer", 0, DeviceType::Hal, 64, Format::R5G6B5, 0, Format::D24S8, kErrInvalidCall},
      {"multisampling", 0, DeviceType::Hal, 64, Format::A8R8G8B8, 4, Format::D24S8, kErrInvalidCall},
      {"colour depth format", 0, DeviceType::Hal, 64, Format::A8R8G8B8, 0, Format::Dxt1, kErrInvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentParameters p;
    p.backBufferWidth = c.width;
    p.backBufferHeight = 64;
    p.backBufferFormat = c.backFormat;
    p.multiSampleType = c.multiSample;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = c.depthFormat;
    IDevice* device = reinterpret_cast<IDevice*>(0x1);
    EXPECT_EQ(factory_->CreateDevice(c.adapter, c.type, nullptr, 0, &p, &device), c.result);
    EXPECT_EQ(device, nullptr);
  }
  IDevice* device = nullptr;
  EXPECT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, 0, nullptr, &device), kErrInvalidCall);
}

class ResetTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (device_ == nullptr) return;
    // The tests' dynamic buffer is a Default-pool resource: it would block every Reset.
    quadBuffer_->Release();
    quadBuffer_ = nullptr;
  }
};

TEST_F(ResetTest, ResetWaitsForEveryDefaultResourceQueryAndSurfaceReference) {
  using Make = std::function<IObject*(IDevice*)>;
  struct Case {
    const char* name;
    Make make;
    bool blocks;
  };
  const Case cases[] = {
      {"Default texture", [](IDevice* d) -> IObject* { ITexture* t = nullptr; d->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Default, &t); return t; }, true},
      {"render target", [](IDevice* d) -> IObject* { ITexture* t = nullptr; d->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &t); return t; }, true},
      {"Default vertex buffer", [](IDevice* d) -> IObject* { IVertexBuffer* b = nullptr; d->CreateVertexBuffer(64, usage::kDynamic, 0, Pool::Default, &b); return b; }, true},
      {"depth surface", [](IDevice* d) -> IObject* { ISurface* s = nullptr; d->CreateDepthStencilSurface(8, 8, Format::D24S8, 0, 0, false, &s); return s; }, true},
      {"query", [](IDevice* d) -> IObject* { IQuery* q = nullptr; d->CreateQuery(QueryType::Event, &q); return q; }, true},
      {"back buffer reference", [](IDevice* d) -> IObject* { ISurface* s = nullptr; d->GetBackBuffer(&s); return s; }, true},
      {"depth surface reference", [](IDevice* d) -> IObject* { ISurface* s = nullptr; d->GetDepthStencilSurface(&s); return s; }, true},
      {"Managed texture", [](IDevice* d) -> IObject* { ITexture* t = nullptr; d->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, &t); return t; }, false},
      {"SystemMem surface", [](IDevice* d) -> IObject* { ISurface* s = nullptr; d->CreateOffscreenPlainSurface(8, 8, Format::A8R8G8B8, Pool::SystemMem, &s); return s; }, false},
      {"Managed index buffer", [](IDevice* d) -> IObject* { IIndexBuffer* b = nullptr; d->CreateIndexBuffer(64, 0, Format::Index16, Pool::Managed, &b); return b; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IObject* object = c.make(device_);
    ASSERT_NE(object, nullptr);
    PresentParameters p = DefaultParameters();
    EXPECT_EQ(device_->Reset(p), c.blocks ? kErrInvalidCall : kOk);
    object->Release();
    p = DefaultParameters();
    EXPECT_EQ(device_->Reset(p), kOk);
  }
}

TEST_F(ResetTest, ResetDropsTheDevicesOwnHoldsAndRestoresPowerOnState) {
  // A released render target still bound does not block: the device lets go of it.
  ITexture* target = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &target), kOk);
  ISurface* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), kOk);
  ASSERT_EQ(device_->SetRenderTarget(0, level), kOk);
  device_->SetTexture(3, target);
  EXPECT_EQ(level->Release(), 1u);
  EXPECT_EQ(target->Release(), 0u);
  device_->SetRenderState(RenderState::CullMode, cull::kCw);

  PresentParameters p = DefaultParameters();
  p.backBufferWidth = 32;
  p.backBufferHeight = 48;
  ASSERT_EQ(device_->Reset(p), kOk);
  Ref<ISurface> back;
  ASSERT_EQ(device_->GetRenderTarget(0, back.Out()), kOk);
  SurfaceDesc desc;
  ASSERT_EQ(back->GetDesc(&desc), kOk);
  EXPECT_EQ(desc.width, 32u);
  EXPECT_EQ(desc.height, 48u);
  Viewport viewport;
  ASSERT_EQ(device_->GetViewport(&viewport), kOk);
  EXPECT_EQ(viewport.width, 32u);
  EXPECT_EQ(viewport.height, 48u);
  uint32_t cullMode = 0;
  device_->GetRenderState(RenderState::CullMode, &cullMode);
  EXPECT_EQ(cullMode, cull::kCcw);
  IBaseTexture* bound = reinterpret_cast<IBaseTexture*>(0x1);
  ASSERT_EQ(device_->GetTexture(3, &bound), kOk);
  EXPECT_EQ(bound, nullptr);
  // And the new back buffer draws.
  device_->Clear(0, nullptr, clear::kTarget, 0xFF123456u, 1.0f, 0);
  const std::vector<uint32_t> image = ReadTarget(back.Get());
  EXPECT_EQ(image.size(), 32u * 48u);
  EXPECT_EQ(image.back(), 0xFF123456u);
}

using BufferTest = GlDeviceTest;

QuadVertex Corner(float x, float y) { return QuadVertex{x, y, 0.5f, 1.0f, 0.0f, 0.0f}; }

// Two quads: the left half of the target, then the right half.
void WriteQuads(QuadVertex* v) {
  const float p = 1.0f / kSize;  // half a pixel: edges between pixel centres
  v[0] = Corner(-1.0f - p, 1.0f + p);
  v[1] = Corner(0.0f - p, 1.0f + p);
  v[2] = Corner(-1.0f - p, -1.0f + p);
  v[3] = Corner(0.0f - p, -1.0f + p);
  v[4] = Corner(0.0f - p, 1.0f + p);
  v[5] = Corner(1.0f - p, 1.0f + p);
  v[6] = Corner(0.0f - p, -1.0f + p);
  v[7] = Corner(1.0f - p, -1.0f + p);
}

TEST_F(BufferTest, LockOfSizeZeroReachesTheWholeBuffer) {
  Ref<IVertexBuffer> buffer;
  ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(QuadVertex), 0, 0, Pool::Managed, buffer.Out()), kOk);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), kOk);
  WriteQuads(static_cast<QuadVertex*>(data));
  ASSERT_EQ(buffer->Unlock(), kOk);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  UseSolid(0xFFFFFFFFu);
  device_->SetStreamSource(0, buffer.Get(), 0, sizeof(QuadVertex));
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFF000000u), 0u);
  // Past the end is refused, not read.
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 5, 2), kErrInvalidCall);
  device_->SetStreamSource(0, nullptr, 0, 0);
}

// The ring-buffer pattern: Discard for the first quad, NoOverwrite appending the second; both
// draws, and the first quad's bytes, stay as drawn. Then the same through indices with a base
// vertex, and after the managed copy left the GPU.
TEST_F(BufferTest, DiscardThenNoOverwriteAndBaseVertex) {
  QuadVertex quads[8];
  WriteQuads(quads);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  void* data = nullptr;
  ASSERT_EQ(quadBuffer_->Lock(0, 4 * sizeof(QuadVertex), &data, lock::kDiscard), kOk);
  std::memcpy(data, quads, 4 * sizeof(QuadVertex));
  ASSERT_EQ(quadBuffer_->Unlock(), kOk);
  UseSolid(0xFFFF0000u);
  device_->SetStreamSource(0, quadBuffer_, 0, sizeof(QuadVertex));
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  ASSERT_EQ(quadBuffer_->Lock(4 * sizeof(QuadVertex), 4 * sizeof(QuadVertex), &data, lock::kNoOverwrite), kOk);
  std::memcpy(data, quads + 4, 4 * sizeof(QuadVertex));
  ASSERT_EQ(quadBuffer_->Unlock(), kOk);
  UseSolid(0xFF00FF00u);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFFFF0000u), 0u);
  EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFF00FF00u), 0u);

  Ref<IVertexBuffer> managed;
  ASSERT_EQ(device_->CreateVertexBuffer(sizeof quads, 0, 0, Pool::Managed, managed.Out()), kOk);
  ASSERT_EQ(managed->Lock(0, 0, &data, 0), kOk);
  std::memcpy(data, quads, sizeof quads);
  ASSERT_EQ(managed->Unlock(), kOk);
  Ref<IIndexBuffer> indices;
  ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, Format::Index16, Pool::Managed, indices.Out()), kOk);
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), kOk);
  const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, list, sizeof list);
  ASSERT_EQ(indices->Unlock(), kOk);
  device_->SetStreamSource(0, managed.Get(), 0, sizeof(QuadVertex));
  device_->SetIndices(indices.Get());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "uploaded" : "after eviction");
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    UseSolid(0xFF0000FFu);
    ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 0, 2), kOk);
    image = ReadBackBuffer();
    EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFF0000FFu), 0u);
    EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFF000000u), 0u);
    ASSERT_EQ(device_->EvictManagedResources(), kOk);
  }
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 1, 2), kErrInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 5, 0, 4, 0, 2), kErrInvalidCall);
  device_->SetIndices(nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
}

using ProgramTest = GlDeviceTest;

TEST_F(ProgramTest, UniformsAndSamplersAsTheProgramDeclaresThem) {
  Ref<IShaderProgram> program(MakeProgram(kPassThroughVertexShader, R"(
uniform vec4 tints[3];
uniform mat4 transform;
uniform int mode;
uniform sampler2D detail;
uniform float unused;
in vec2 vUv;
out vec4 result;
void main() { result = (texture(detail, vUv) + tints[2]) * transform[0] * float(mode); }
)",
                                          {{"detail", 5}}));
  ASSERT_TRUE(program);
  const int32_t tints = program->FindUniform("tints");
  EXPECT_GE(tints, 0);
  EXPECT_EQ(program->FindUniform("tints[0]"), tints);
  EXPECT_EQ(program->FindUniform("unused"), -1);  // optimised away
  EXPECT_EQ(program->FindUniform("qv_PixelFixup"), -1);
  EXPECT_EQ(program->FindUniform("detail"), -1);
  EXPECT_EQ(program->FindSampler("detail"), 5);
  EXPECT_EQ(program->FindSampler("tints"), -1);
  const float twelve[12] = {};
  const float thirteen[13] = {};
  const float seventeen[17] = {};
  const int32_t one = 1;
  EXPECT_EQ(program->SetFloats(tints, twelve, 12), kOk);
  EXPECT_EQ(program->SetFloats(tints, thirteen, 13), kErrInvalidCall);
  EXPECT_EQ(program->SetFloats(program->FindUniform("transform"), seventeen, 17), kErrInvalidCall);
  EXPECT_EQ(program->SetInts(tints, &one, 1), kErrInvalidCall);
  EXPECT_EQ(program->SetInts(program->FindUniform("mode"), &one, 1), kOk);
  EXPECT_EQ(program->SetFloats(-1, twelve, 1), kErrInvalidCall);
  EXPECT_EQ(program->SetFloats(99, twelve, 1), kErrInvalidCall);

  ShaderProgramDesc broken;
  broken.vertexSource = kPassThroughVertexShader;
  broken.fragmentSource = "out vec4 result; void main() { result = undefinedThing; }";
  char log[512] = {};
  IShaderProgram* none = reinterpret_cast<IShaderProgram*>(0x1);
  EXPECT_EQ(device_->CreateShaderProgram(broken, &none, log, sizeof log), kErrInvalidCall);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(std::strstr(log, "undefinedThing"), nullptr) << log;
}

}  // namespace
}  // namespace devicekit::gl::test
