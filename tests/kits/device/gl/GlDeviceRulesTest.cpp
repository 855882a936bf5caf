// The device's rules apart from pixels: the factory's adapter, modes, capabilities and format
// answers; creation refusals; the reset rule; buffer locks reaching the GPU (size 0 locks the
// whole buffer; Discard then NoOverwrite keeps what was drawn); programs' uniforms.
#include <cstring>
#include <functional>

#include "GlTestSupport.h"
#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

// Gives each factory test its own headless factory and checks at the end that the test gave back
// the references it took. A test that leaves a device or a second reference behind shows up as a
// non-zero count in TearDown.
class FactoryTest : public testing::Test {
 protected:
  // GTEST_SKIP here keeps the test body from running, so the bodies may use factory_ without a
  // null check.
  void SetUp() override {
    std::string reason;
    factory_ = MakeHeadlessFactory(&reason);
    if (factory_ == nullptr) GTEST_SKIP() << "no headless GL: " << reason;
  }
  // gtest runs TearDown after a skipped SetUp too, hence the null check. Release returns the
  // references still left, and 0 means nothing else holds the factory.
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
  // The text depends on the machine's renderer, so the test asks for no more than a name that is
  // not empty.
  EXPECT_STRNE(id.description, "");
  // Unescaped, this is two backslashes, a dot, a backslash and DISPLAY1: the form Windows gives
  // display device names.
  EXPECT_STREQ(id.deviceName, "\\\\.\\DISPLAY1");
  EXPECT_FALSE(id.deviceIdentifier == Guid{});
  // The same GL answers the same identity.
  std::string reason;
  // The second factory lives beside the first, so the identity has to come from the GL and not
  // from a counter or an address.
  Ref<IFactory> other(MakeHeadlessFactory(&reason));
  ASSERT_TRUE(other) << reason;
  AdapterIdentifier again;
  ASSERT_EQ(other->GetAdapterIdentifier(0, 0, &again), kOk);
  EXPECT_TRUE(again.deviceIdentifier == id.deviceIdentifier);
  // With one adapter, index 1 is the first one out of range.
  EXPECT_EQ(factory_->GetAdapterIdentifier(1, 0, &id), kErrInvalidCall);
}

TEST_F(FactoryTest, ModesComeFromTheOptions) {
  DisplayMode desktop;
  ASSERT_EQ(factory_->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.width, 1280u);
  EXPECT_EQ(desktop.height, 720u);
  // The list's end is tested from both sides: five modes make 4 the last valid index, and 5 below
  // is refused. A format without modes counts 0 and is not an error.
  ASSERT_EQ(factory_->GetAdapterModeCount(0, Format::X8R8G8B8), 5u);
  EXPECT_EQ(factory_->GetAdapterModeCount(0, Format::R5G6B5), 0u);
  DisplayMode mode;
  ASSERT_EQ(factory_->EnumAdapterModes(0, Format::X8R8G8B8, 4, &mode), kOk);
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_EQ(factory_->EnumAdapterModes(0, Format::X8R8G8B8, 5, &mode), kErrInvalidCall);

  GlFactoryOptions options;
  options.virtualDesktop = DisplayMode{800, 600, 75, Format::X8R8G8B8};
  // One mode in each format: a count of 1 for both shows that the list is filtered by format,
  // where an unfiltered one would answer 2.
  options.virtualModes = {{800, 600, 75, Format::X8R8G8B8}, {640, 480, 60, Format::R5G6B5}};
  std::string reason;
  Ref<IFactory> scripted(CreateFactory(options, &reason));
  ASSERT_TRUE(scripted) << reason;
  EXPECT_EQ(scripted->GetAdapterModeCount(0, Format::X8R8G8B8), 1u);
  EXPECT_EQ(scripted->GetAdapterModeCount(0, Format::R5G6B5), 1u);
  ASSERT_EQ(scripted->GetAdapterDisplayMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.refreshRate, 75u);
}

// Exact values are asked where the device promises a fixed answer, such as 4 render targets and 6
// clip planes. Lower bounds are used where one GL may offer more than another, as with texture
// size and anisotropy.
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
  // An unsupported device type is "not available", while a bad adapter index is an invalid call.
  // Callers can tell the two apart.
  EXPECT_EQ(factory_->GetDeviceCaps(0, DeviceType::Ref, &caps), kErrNotAvailable);
}

TEST_F(FactoryTest, DeviceTypeAndFormatAnswers) {
  // One question to CheckDeviceType: display is the adapter's format, back the back buffer's.
  struct TypeCase {
    DeviceType type;
    Format display;
    Format back;
    bool windowed;
    HResult result;
  };
  // The rows come in pairs that differ in one field. An Unknown back buffer format is accepted in
  // a window but is an invalid call in full screen. A8R8G8B8 over an R5G6B5 display works in a
  // window, where the formats may differ, and is not available in full screen.
  const TypeCase types[] = {
      {DeviceType::Hal, Format::X8R8G8B8, Format::A8R8G8B8, true, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::X8R8G8B8, false, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::Unknown, true, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::Unknown, false, kErrInvalidCall},
      {DeviceType::Hal, Format::A8R8G8B8, Format::A8R8G8B8, true, kErrNotAvailable},
      {DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, false, kOk},
      {DeviceType::Hal, Format::R5G6B5, Format::A8R8G8B8, false, kErrNotAvailable},
      {DeviceType::Hal, Format::R5G6B5, Format::A8R8G8B8, true, kOk},
      {DeviceType::Hal, Format::X8R8G8B8, Format::D24S8, true, kErrNotAvailable},
      {DeviceType::Ref, Format::X8R8G8B8, Format::A8R8G8B8, true, kErrNotAvailable},
  };
  for (const TypeCase& c : types) {
    // The message leaves out the device type, so the Ref row prints the same three values as the
    // first row; the expected result tells them apart.
    EXPECT_EQ(factory_->CheckDeviceType(0, c.type, c.display, c.back, c.windowed), c.result)
        << static_cast<int>(c.display) << " " << static_cast<int>(c.back) << " " << c.windowed;
  }
  // One question to CheckDeviceFormat, asked for an X8R8G8B8 display. A usage of 0 means a plain
  // resource.
  struct FormatCase {
    uint32_t usage;
    ResourceType type;
    Format format;
    HResult result;
  };
  // The answer depends on usage, resource type and format together. D24S8 passes as a depth
  // surface but not as a texture, with or without the depth usage. Dxt1 passes as a dynamic 2D
  // texture but not as a volume or a render target. An index buffer takes an index format, and a
  // vertex buffer has none, so it is asked with Unknown.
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
      {0, ResourceType::IndexBuffer, Format::Index16, kOk},
      {0, ResourceType::IndexBuffer, Format::A8R8G8B8, kErrNotAvailable},
      {0, ResourceType::VertexBuffer, Format::Unknown, kOk},
  };
  for (const FormatCase& c : formats) {
    EXPECT_EQ(factory_->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, c.usage, c.type, c.format), c.result)
        << "format " << static_cast<uint32_t>(c.format) << " usage " << c.usage;
  }
}

TEST_F(FactoryTest, CreateDeviceRefusesUnusableRequests) {
  // change receives a request that would succeed and spoils it, so a refusal can be traced to that
  // one change. It takes references because the adapter and the device type are part of the
  // request too.
  struct Case {
    const char* name;
    std::function<void(PresentParameters&, uint32_t&, DeviceType&)> change;
    HResult result;
  };
  // A width of 0 asks for the window's size, and the calls below pass a null window, so there is
  // no size to take. A depth format as back buffer is an invalid call here, though CheckDeviceType
  // answers "not available" for it.
  const Case cases[] = {
      {"reference device", [](PresentParameters&, uint32_t&, DeviceType& t) { t = DeviceType::Ref; }, kErrNotAvailable},
      {"no such adapter", [](PresentParameters&, uint32_t& a, DeviceType&) { a = 1; }, kErrInvalidCall},
      {"no size and no window", [](PresentParameters& p, uint32_t&, DeviceType&) { p.backBufferWidth = 0; },
       kErrInvalidCall},
      {"depth format as back buffer",
       [](PresentParameters& p, uint32_t&, DeviceType&) { p.backBufferFormat = Format::D24S8; }, kErrInvalidCall},
      {"multisampling", [](PresentParameters& p, uint32_t&, DeviceType&) { p.multiSampleType = 4; }, kErrInvalidCall},
      {"colour depth format",
       [](PresentParameters& p, uint32_t&, DeviceType&) { p.autoDepthStencilFormat = Format::Dxt1; }, kErrInvalidCall},
      {"unknown swap effect", [](PresentParameters& p, uint32_t&, DeviceType&) { p.swapEffect = 0; }, kErrInvalidCall},
      {"full screen at no mode's size",
       [](PresentParameters& p, uint32_t&, DeviceType&) {
         // Both lines are needed: the size is held against the adapter's modes in full screen, and
         // with the height left at 64 the request becomes 100x64.
         p.windowed = 0;
         p.backBufferWidth = 100;
       },
       kErrInvalidCall},
      {"refresh rate while windowed",
       [](PresentParameters& p, uint32_t&, DeviceType&) { p.fullScreenRefreshRate = 60; }, kErrInvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that neither the last case's change nor anything CreateDevice
    // wrote into it carries over.
    PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 64;
    p.backBufferFormat = Format::A8R8G8B8;
    p.swapEffect = swapeffect::kDiscard;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = Format::D24S8;
    uint32_t adapter = 0;
    DeviceType type = DeviceType::Hal;
    c.change(p, adapter, type);
    // A non-null marker that is never dereferenced. Had the pointer started as null, the check
    // below could not tell whether a refused CreateDevice clears the output.
    IDevice* device = reinterpret_cast<IDevice*>(0x1);
    EXPECT_EQ(factory_->CreateDevice(adapter, type, nullptr, create::kHardwareVertexProcessing, &p, &device),
              c.result);
    EXPECT_EQ(device, nullptr);
  }
  IDevice* device = nullptr;
  EXPECT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing, nullptr, &device),
            kErrInvalidCall);
  // Full screen at one of the adapter's modes is fine, and a 16-bit back buffer too.
  PresentParameters p;
  // windowed is not set here, so this request relies on the default being full screen. It succeeds
  // with an R5G6B5 back buffer although this factory lists no R5G6B5 modes (see
  // ModesComeFromTheOptions): the size is what has to match.
  p.backBufferWidth = 800;
  p.backBufferHeight = 600;
  p.backBufferFormat = Format::R5G6B5;
  p.swapEffect = swapeffect::kFlip;
  // Exactly one way of processing vertices.
  EXPECT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, 0, &p, &device), kErrInvalidCall);
  // No flag and two flags are both refused; the software flag alone is accepted below.
  EXPECT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr,
                                   create::kHardwareVertexProcessing | create::kSoftwareVertexProcessing, &p, &device),
            kErrInvalidCall);
  ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, create::kSoftwareVertexProcessing, &p, &device), kOk);
  // The count was not set above, so 1 is what the caller reads for a request that names no number
  // of back buffers.
  EXPECT_EQ(p.backBufferCount, 1u);
  // The raw pointer is released by hand, and 0 shows that creation left no further reference on
  // the device.
  EXPECT_EQ(device->Release(), 0u);
}

// Starts each reset test with a device that nothing in the fixture keeps from resetting, so a
// refused Reset comes from what the test itself made.
class ResetTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A skip in the base SetUp returns from that function and not from this one, so the missing
    // device must be caught before quadBuffer_ is used.
    if (device_ == nullptr) return;
    // The tests' dynamic buffer is a Default-pool resource: it would block every Reset.
    quadBuffer_->Release();
    quadBuffer_ = nullptr;
  }
};

TEST_F(ResetTest, ResetWaitsForEveryDefaultResourceQueryAndSurfaceReference) {
  using Make = std::function<IObject*(IDevice*)>;
  // blocks says whether Reset must be refused while the object made by make is still held.
  struct Case {
    const char* name;
    Make make;
    bool blocks;
  };
  // Default-pool objects, queries and references to the device's own surfaces block; Managed and
  // SystemMem objects do not. The lambdas drop the creation result: a failed call leaves the
  // pointer null, and the check in the loop catches it.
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
    // The parameters are made afresh before each Reset, so the second call does not depend on what
    // the first one did to them.
    PresentParameters p = DefaultParameters();
    EXPECT_EQ(device_->Reset(p), c.blocks ? kErrInvalidCall : kOk);
    // The count is not checked, since the back buffer and the depth surface live on in the device
    // after this reference is gone.
    object->Release();
    p = DefaultParameters();
    // This second Reset must work in every case. It shows that the object was the one thing in the
    // way, and that a refused Reset leaves the device able to reset later.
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
  // The same texture is now held in two places, as render target 0 through its level and as the
  // texture of stage 3. Reset has to let go of both.
  device_->SetTexture(3, target);
  EXPECT_EQ(level->Release(), 1u);
  // The answer is 0 while the texture is still bound, so the device's own holds are not in the
  // count. A count of 0 therefore does not mean that the device has stopped using the object.
  EXPECT_EQ(target->Release(), 0u);
  // Moves the state away from its power-on value, kCcw, so that the check after Reset proves
  // something.
  device_->SetRenderState(RenderState::CullMode, cull::kCw);

  PresentParameters p = DefaultParameters();
  // Width and height differ, so a swap of the two would show in the checks below.
  p.backBufferWidth = 32;
  p.backBufferHeight = 48;
  ASSERT_EQ(device_->Reset(p), kOk);
  Ref<ISurface> back;
  // Target 0 was the 16x16 texture before Reset; a size of 32x48 shows that the new back buffer
  // has taken its place. The viewport must follow to the same size.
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
  // Starts non-null so that the check proves GetTexture wrote null for the empty stage.
  IBaseTexture* bound = reinterpret_cast<IBaseTexture*>(0x1);
  ASSERT_EQ(device_->GetTexture(3, &bound), kOk);
  EXPECT_EQ(bound, nullptr);
  // And the new back buffer draws.
  device_->Clear(0, nullptr, clear::kTarget, 0xFF123456u, 1.0f, 0);
  const std::vector<uint32_t> image = ReadTarget(back.Get());
  EXPECT_EQ(image.size(), 32u * 48u);
  // The last pixel is the corner farthest from the first, so the clear must have covered the new
  // size and not a smaller, older area.
  EXPECT_EQ(image.back(), 0xFF123456u);
}

using BufferTest = GlDeviceTest;

// A vertex at depth 0.5 with w 1. Its texture coordinates stay 0 because the buffer tests draw in
// solid colours.
QuadVertex Corner(float x, float y) { return QuadVertex{x, y, 0.5f, 1.0f, 0.0f, 0.0f}; }

// Two quads: the left half of the target, then the right half.
void WriteQuads(QuadVertex* v) {
  // Clip space is 2 units wide over kSize pixels, so a pixel is 2 / kSize and half of one is 1 /
  // kSize. Subtracting it from x and adding it to y moves both quads left and up together.
  const float p = 1.0f / kSize;  // half a pixel: edges between pixel centres
  // Each quad is in strip order: top left, top right, bottom left, bottom right. Two strip
  // triangles cover it, from vertices 0-1-2 and 1-2-3.
  v[0] = Corner(-1.0f - p, 1.0f + p);
  v[1] = Corner(0.0f - p, 1.0f + p);
  v[2] = Corner(-1.0f - p, -1.0f + p);
  v[3] = Corner(0.0f - p, -1.0f + p);
  // The left edge of the second quad repeats the x of v[1] and v[3], so the halves meet without a
  // gap or an overlap.
  v[4] = Corner(0.0f - p, 1.0f + p);
  v[5] = Corner(1.0f - p, 1.0f + p);
  v[6] = Corner(0.0f - p, -1.0f + p);
  v[7] = Corner(1.0f - p, -1.0f + p);
}

TEST_F(BufferTest, LockOfSizeZeroReachesTheWholeBuffer) {
  Ref<IVertexBuffer> buffer;
  ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(QuadVertex), 0, 0, Pool::Managed, buffer.Out()), kOk);
  void* data = nullptr;
  // Offset 0 and size 0. The test then writes eight vertices and draws the last four, so a lock
  // that reached less than the whole buffer would leave the right half wrong.
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), kOk);
  WriteQuads(static_cast<QuadVertex*>(data));
  ASSERT_EQ(buffer->Unlock(), kOk);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  UseSolid(0xFFFFFFFFu);
  device_->SetStreamSource(0, buffer.Get(), 0, sizeof(QuadVertex));
  // A strip of 2 triangles reads 4 vertices, here 4 to 7. The same draw started at 5 would need
  // vertex 8, one past the last, which is why it is refused further down.
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFFFFFFFFu), 0u);
  // The left half must stay black: a draw that ignored the start vertex would have filled it with
  // the first quad.
  EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFF000000u), 0u);
  // Past the end is refused, not read.
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 5, 2), kErrInvalidCall);
  // A discard on a buffer that is not dynamic is ignored: rewriting the left quad while a draw
  // still reads the buffer keeps the right one's bytes.
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  // Puts the buffer in use by a draw just before the lock, the situation in which a real discard
  // would hand out new storage.
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  ASSERT_EQ(buffer->Lock(0, 4 * sizeof(QuadVertex), &data, lock::kDiscard), kOk);
  QuadVertex quads[8];
  WriteQuads(quads);
  // WriteQuads fills eight vertices but the lock covers four, so the quads are built in a local
  // array and the first half is copied.
  std::memcpy(data, quads, 4 * sizeof(QuadVertex));
  ASSERT_EQ(buffer->Unlock(), kOk);
  // Draws from the bytes that were not locked. Had the discard been honoured, vertices 4 to 7
  // would be lost and the right half would not come out white.
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 32, 0, kSize, kSize, 0xFFFFFFFFu), 0u);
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
  // Locks room for four vertices at the start. Discard gives up the old contents, so the four must
  // be written in full before the draw.
  ASSERT_EQ(quadBuffer_->Lock(0, 4 * sizeof(QuadVertex), &data, lock::kDiscard), kOk);
  std::memcpy(data, quads, 4 * sizeof(QuadVertex));
  ASSERT_EQ(quadBuffer_->Unlock(), kOk);
  UseSolid(0xFFFF0000u);
  device_->SetStreamSource(0, quadBuffer_, 0, sizeof(QuadVertex));
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  // Offset and size are both four vertices, so the lock covers 4 to 7. NoOverwrite is the caller's
  // promise not to touch what earlier draws read, here vertices 0 to 3.
  ASSERT_EQ(quadBuffer_->Lock(4 * sizeof(QuadVertex), 4 * sizeof(QuadVertex), &data, lock::kNoOverwrite), kOk);
  std::memcpy(data, quads + 4, 4 * sizeof(QuadVertex));
  ASSERT_EQ(quadBuffer_->Unlock(), kOk);
  UseSolid(0xFF00FF00u);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  // The picture is read once, after both draws, so that the first is not forced to finish before
  // the second lock. Two colours show which draw filled which half.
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
  // Two triangles over the four corners of a quad, sharing the edge 1-2. Six 16-bit indices give
  // the 12 bytes the buffer was made with.
  const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, list, sizeof list);
  ASSERT_EQ(indices->Unlock(), kOk);
  device_->SetStreamSource(0, managed.Get(), 0, sizeof(QuadVertex));
  device_->SetIndices(indices.Get());
  // The first round draws what was just written. The eviction at its end drops the GPU copies, so
  // the second round must fill them again from the managed memory, with no new Lock by the caller.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "uploaded" : "after eviction");
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    UseSolid(0xFF0000FFu);
    // A base vertex of 4 is added to each index, so 0 to 3 fetch vertices 4 to 7, the right quad.
    // A base that was ignored would paint the left half instead.
    ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 0, 2), kOk);
    image = ReadBackBuffer();
    EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFF0000FFu), 0u);
    EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFF000000u), 0u);
    ASSERT_EQ(device_->EvictManagedResources(), kOk);
  }
  // Two triangles from index 1 need indices 1 to 6, but the buffer ends at 5. In the next call the
  // base of 5 turns index 3 into vertex 8, past the last one, 7.
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 1, 2), kErrInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 5, 0, 4, 0, 2), kErrInvalidCall);
  device_->SetIndices(nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
}

using ProgramTest = GlDeviceTest;

TEST_F(ProgramTest, UniformsAndSamplersAsTheProgramDeclaresThem) {
  // The shader reads tints[2], which keeps all three elements of the array in use, and never reads
  // unused, which lets the GL compiler drop it. The binding puts detail on sampler 5.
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
  // The array's name and its first element are the same uniform and must give the same handle.
  EXPECT_EQ(program->FindUniform("tints[0]"), tints);
  EXPECT_EQ(program->FindUniform("unused"), -1);  // optimised away
  EXPECT_EQ(program->FindUniform("qv_PixelFixup"), -1);
  // Samplers and uniforms are looked up apart: detail is found by FindSampler alone, and tints by
  // FindUniform alone. A sampler's answer is the stage from its binding, 5.
  EXPECT_EQ(program->FindUniform("detail"), -1);
  EXPECT_EQ(program->FindSampler("detail"), 5);
  EXPECT_EQ(program->FindSampler("tints"), -1);
  const float three[3] = {};
  const float twelve[12] = {};
  const float thirteen[13] = {};
  const float seventeen[17] = {};
  const int32_t one = 1;
  // tints is three vec4, so 12 floats fill it exactly, 13 overrun it and 3 do not make up one
  // element. A mat4 holds 16, so 17 are too many below.
  EXPECT_EQ(program->SetFloats(tints, twelve, 12), kOk);
  EXPECT_EQ(program->SetFloats(tints, thirteen, 13), kErrInvalidCall);
  EXPECT_EQ(program->SetFloats(tints, three, 3), kErrInvalidCall);  // whole elements only
  EXPECT_EQ(program->SetFloats(program->FindUniform("transform"), seventeen, 17), kErrInvalidCall);
  // The setter must fit the declared type: an int is refused for a vec4 and accepted for mode.
  EXPECT_EQ(program->SetInts(tints, &one, 1), kErrInvalidCall);
  EXPECT_EQ(program->SetInts(program->FindUniform("mode"), &one, 1), kOk);
  // -1 is what FindUniform answers for a missing name. Passing it on is an error here, unlike in
  // plain GL, where location -1 is silently ignored. 99 stands for a handle the program never gave
  // out.
  EXPECT_EQ(program->SetFloats(-1, twelve, 1), kErrInvalidCall);
  EXPECT_EQ(program->SetFloats(99, twelve, 1), kErrInvalidCall);

  ShaderProgramDesc broken;
  broken.vertexSource = kPassThroughVertexShader;
  broken.fragmentSource = "out vec4 result; void main() { result = undefinedThing; }";
  // Zeroed, so that strstr reads a terminated string even if nothing is written to it.
  char log[512] = {};
  IShaderProgram* none = reinterpret_cast<IShaderProgram*>(0x1);
  EXPECT_EQ(device_->CreateShaderProgram(broken, &none, log, sizeof log), kErrInvalidCall);
  EXPECT_EQ(none, nullptr);
  // The wording of a compile error differs between drivers, so the test looks for no more than the
  // undeclared name.
  EXPECT_NE(std::strstr(log, "undefinedThing"), nullptr) << log;
}

// Its tests add a second device from the fixture's factory. Since they reach device_ and factory_
// themselves, they first check that the fixture got a device.
class TwoDevicesTest : public GlDeviceTest {};

// Making a second device makes its context current on the thread (and lets it go); the first
// device's next call must bring its own context back, and what either device deletes must go from
// its own context, never from the other's (where the same name is another object).
TEST_F(TwoDevicesTest, EachDeviceWorksInItsOwnContextOnOneThread) {
  if (device_ == nullptr) GTEST_SKIP();
  constexpr uint32_t kRed = 0xffff0000u;
  constexpr uint32_t kGreen = 0xff00ff00u;
  constexpr uint32_t kBlue = 0xff0000ffu;
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, kRed, 1.0f, 0), kOk);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, kRed), 0u);

  PresentParameters parameters = DefaultParameters();
  Ref<IDevice> other;
  ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr,
                                   create::kHardwareVertexProcessing | create::kMultithreaded, &parameters,
                                   other.Out()),
            kOk);
  // Green instead of the earlier red: if this clear went to the other context, the old red would
  // still be read back.
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, kGreen, 1.0f, 0), kOk);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, kGreen), 0u)
      << "the first device drew without its context";

  // The other device samples a texture of its own while the first one deletes many of its own.
  Ref<IShaderProgram> textured;
  {
    ShaderProgramDesc desc;
    desc.vertexSource = kPassThroughVertexShader;
    desc.fragmentSource = kTexturedFragmentShader;
    // desc keeps a pointer to this binding, so both must live until CreateShaderProgram returns.
    const ShaderSamplerBinding sampler{"image", 0};
    desc.samplers = &sampler;
    desc.samplerCount = 1;
    ASSERT_EQ(other->CreateShaderProgram(desc, textured.Out(), nullptr, 0), kOk);
  }
  Ref<ITexture> blue;
  ASSERT_EQ(other->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, blue.Out()), kOk);
  LockedRect locked;
  ASSERT_EQ(blue->LockRect(0, &locked, nullptr, 0), kOk);
  std::memcpy(locked.bits, &kBlue, 4);
  ASSERT_EQ(blue->UnlockRect(0), kOk);
  Ref<IVertexDeclaration> declaration;
  // The position takes four floats, 16 bytes, so the texture coordinates start at offset 16. This
  // must match the layout of QuadVertex, whose size is the stride below.
  const VertexElement elements[] = {
      {0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
      {0, 16, decltype_::kFloat2, kDeclMethodDefault, declusage::kTexCoord, 0},
      kDeclEnd,
  };
  ASSERT_EQ(other->CreateVertexDeclaration(elements, declaration.Out()), kOk);
  Ref<IVertexBuffer> quad;
  ASSERT_EQ(other->CreateVertexBuffer(4 * sizeof(QuadVertex), 0, 0, Pool::Managed, quad.Out()), kOk);
  const QuadVertex vertices[4] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1},
                                  {1, -1, 0.5f, 1, 1, 1}};
  void* data = nullptr;
  ASSERT_EQ(quad->Lock(0, 0, &data, 0), kOk);
  std::memcpy(data, vertices, sizeof vertices);
  ASSERT_EQ(quad->Unlock(), kOk);
  // Without culling and depth test, neither the winding nor old depth values can hide the quad, so
  // a wrong colour points to the texture, the program or the buffers.
  other->SetRenderState(RenderState::CullMode, cull::kNone);
  other->SetRenderState(RenderState::ZEnable, 0);
  other->SetShaderProgram(textured.Get());
  other->SetVertexDeclaration(declaration.Get());
  other->SetStreamSource(0, quad.Get(), 0, sizeof(QuadVertex));
  other->SetTexture(0, blue.Get());
  // Drawing once now makes sure the other device has its GL objects in use before the first device
  // starts to delete.
  ASSERT_EQ(other->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);

  // The first device makes GL names for textures of its own and lets them go while the other
  // device's context is the current one.
  UseTextured();
  for (int i = 0; i < 32; ++i) {
    // The reference ends with the loop body, after the other device's Clear has made its context
    // current. The texture is thus let go under the wrong context, and the first device has to
    // delete it in its own.
    Ref<ITexture> texture(MakeTexture(1, 1, {kGreen}));
    device_->SetTexture(0, texture.Get());
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f);
    device_->SetTexture(0, nullptr);
    ASSERT_EQ(other->Clear(0, nullptr, clear::kTarget, 0xff000000u, 1.0f, 0), kOk);
  }
  // The last quad drawn by the first device covered its whole target in green, and the other
  // device's black clears must not have reached it.
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, kGreen), 0u);

  ASSERT_EQ(other->Clear(0, nullptr, clear::kTarget, 0xff000000u, 1.0f, 0), kOk);
  // Draws again with the bindings made before the loop. Black would mean that one of the objects
  // behind them was lost.
  ASSERT_EQ(other->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  Ref<ISurface> back;
  Ref<ISurface> copy;
  ASSERT_EQ(other->GetBackBuffer(back.Out()), kOk);
  ASSERT_EQ(other->CreateOffscreenPlainSurface(kSize, kSize, Format::A8R8G8B8, Pool::SystemMem, copy.Out()), kOk);
  ASSERT_EQ(other->GetRenderTargetData(back.Get(), copy.Get()), kOk);
  ASSERT_EQ(copy->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
  uint32_t centre = 0;
  // Steps down kSize / 2 rows by the pitch, since rows may be padded, then kSize / 2 pixels of 4
  // bytes to the right.
  std::memcpy(&centre, static_cast<const uint8_t*>(locked.bits) + (kSize / 2) * locked.pitch + kSize / 2 * 4, 4);
  EXPECT_EQ(copy->UnlockRect(), kOk);
  EXPECT_EQ(centre, kBlue) << "the other device's objects were deleted from its context";
  EXPECT_EQ(GetGlErrorCount(other.Get()), 0u);

  // Unbinds before the references go. As locals are destroyed in reverse order, the device,
  // declared first, outlives the objects made from it.
  other->SetTexture(0, nullptr);
  other->SetStreamSource(0, nullptr, 0, 0);
  other->SetShaderProgram(nullptr);
  other->SetVertexDeclaration(nullptr);
}

// GL names belong to one context: another device's objects are refused, as the null device
// refuses them (bound here, they would name nothing or another object in this context).
TEST_F(TwoDevicesTest, ObjectsOfAnotherDeviceAreRefused) {
  if (device_ == nullptr) GTEST_SKIP();
  PresentParameters parameters = DefaultParameters();
  Ref<IDevice> other;
  ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr,
                                   create::kHardwareVertexProcessing | create::kMultithreaded, &parameters,
                                   other.Out()),
            kOk);
  Ref<ITexture> target;
  Ref<ISurface> level;
  Ref<ITexture> managed;
  Ref<ITexture> systemMem;
  Ref<ISurface> depth;
  Ref<IVertexBuffer> vertices;
  Ref<IIndexBuffer> indices;
  Ref<IVertexDeclaration> declaration;
  Ref<IShaderProgram> program;
  // Makes one object of each kind that the first device will be offered, with settings that are
  // valid in themselves.
  ASSERT_EQ(other->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, target.Out()),
            kOk);
  ASSERT_EQ(target->GetSurfaceLevel(0, level.Out()), kOk);
  ASSERT_EQ(other->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, managed.Out()), kOk);
  ASSERT_EQ(other->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::SystemMem, systemMem.Out()), kOk);
  ASSERT_EQ(other->CreateDepthStencilSurface(16, 16, Format::D24S8, 0, 0, false, depth.Out()), kOk);
  ASSERT_EQ(other->CreateVertexBuffer(64, 0, 0, Pool::Managed, vertices.Out()), kOk);
  ASSERT_EQ(other->CreateIndexBuffer(64, 0, Format::Index16, Pool::Managed, indices.Out()), kOk);
  const VertexElement elements[] = {{0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
                                    kDeclEnd};
  ASSERT_EQ(other->CreateVertexDeclaration(elements, declaration.Out()), kOk);
  ShaderProgramDesc desc;
  desc.vertexSource = kPassThroughVertexShader;
  desc.fragmentSource = kSolidFragmentShader;
  ASSERT_EQ(other->CreateShaderProgram(desc, program.Out(), nullptr, 0), kOk);
  // The first device's own textures and surfaces match the foreign ones in size and format, so in
  // the calls that take two objects the foreign one is the reason for the refusal.
  Ref<ITexture> ownTarget;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default,
                                   ownTarget.Out()),
            kOk);
  Ref<ISurface> ownLevel;
  ASSERT_EQ(ownTarget->GetSurfaceLevel(0, ownLevel.Out()), kOk);
  Ref<ISurface> ownCopy;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 16, Format::A8R8G8B8, Pool::SystemMem, ownCopy.Out()), kOk);

  struct Row {
    const char* what;
    HResult answer;
  };
  // The calls run in order while the table is being built, and the answers are checked afterwards,
  // so one wrong answer does not stop the rest.
  const Row rows[] = {
      {"SetTexture", device_->SetTexture(0, managed.Get())},
      {"SetRenderTarget", device_->SetRenderTarget(1, level.Get())},
      {"SetDepthStencilSurface", device_->SetDepthStencilSurface(depth.Get())},
      {"SetStreamSource", device_->SetStreamSource(0, vertices.Get(), 0, 16)},
      {"SetIndices", device_->SetIndices(indices.Get())},
      {"SetVertexDeclaration", device_->SetVertexDeclaration(declaration.Get())},
      {"SetShaderProgram", device_->SetShaderProgram(program.Get())},
      {"ColorFill", device_->ColorFill(level.Get(), nullptr, 0)},
      {"StretchRect", device_->StretchRect(level.Get(), nullptr, ownLevel.Get(), nullptr, TextureFilter::None)},
      {"GetRenderTargetData", device_->GetRenderTargetData(level.Get(), ownCopy.Get())},
      {"UpdateTexture", device_->UpdateTexture(systemMem.Get(), ownTarget.Get())},
  };
  for (const Row& row : rows) EXPECT_EQ(row.answer, kErrInvalidCall) << row.what;
  // Their own device takes them.
  EXPECT_EQ(other->SetTexture(0, managed.Get()), kOk);
  // The same arguments that were refused above now succeed, which shows that the owner was the
  // reason and not the slot, the stride or the format.
  EXPECT_EQ(other->SetRenderTarget(1, level.Get()), kOk);
  EXPECT_EQ(other->SetStreamSource(0, vertices.Get(), 0, 16), kOk);
  EXPECT_EQ(other->SetShaderProgram(program.Get()), kOk);
  other->SetTexture(0, nullptr);
  other->SetRenderTarget(1, nullptr);
  other->SetStreamSource(0, nullptr, 0, 0);
  other->SetShaderProgram(nullptr);
  // Had one of the refusals failed, a foreign object would still be bound here. Emptying the slots
  // keeps it from being used or held after its own device is gone.
  device_->SetTexture(0, nullptr);
  device_->SetRenderTarget(1, nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetIndices(nullptr);
  device_->SetVertexDeclaration(nullptr);
  device_->SetShaderProgram(nullptr);
  Ref<ISurface> ownDepth;
  ASSERT_EQ(device_->CreateDepthStencilSurface(kSize, kSize, Format::D24S8, 0, 0, false, ownDepth.Out()), kOk);
  // The depth slot is cleared in the same spirit, by putting in a surface of the device's own at
  // the size of its back buffer.
  device_->SetDepthStencilSurface(ownDepth.Get());
}

}  // namespace
}  // namespace devicekit::gl::test
