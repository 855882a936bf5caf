// Arguments from callers the device cannot trust (the game module reaches the device through the
// renderer): each is refused with the code the null device answers, or clipped to what exists,
// without undefined arithmetic, a GL error or a crash.
#include <climits>
#include <functional>
#include <ostream>

#include "GlTestSupport.h"
#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

struct HostileCase {
  const char* name;
  std::function<HResult(GlDeviceTest&, IDevice*)> call;
  HResult expected;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class GlHostileArguments : public GlDeviceTest, public testing::WithParamInterface<HostileCase> {
 public:
  IVertexBuffer* QuadBuffer() const { return quadBuffer_; }
};

TEST_P(GlHostileArguments, AnsweredWithoutHarm) {
  if (device_ == nullptr) GTEST_SKIP();
  EXPECT_EQ(GetParam().call(*this, device_), GetParam().expected);
}

HResult MakeProgram(IDevice* device, const ShaderSamplerBinding* samplers, uint32_t count) {
  ShaderProgramDesc desc;
  desc.vertexSource = kPassThroughVertexShader;
  desc.fragmentSource = kTexturedFragmentShader;
  desc.samplers = samplers;
  desc.samplerCount = count;
  IShaderProgram* program = nullptr;
  char log[256] = {};
  const HResult result = device->CreateShaderProgram(desc, &program, log, sizeof log);
  if (program != nullptr) program->Release();
  return result;
}

HResult UpdateRenderTarget(IDevice* device, const Rect& rect, const Point& at) {
  Ref<ITexture> target;
  Ref<ISurface> level;
  Ref<ISurface> source;
  if (device->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, target.Out()) !=
          kOk ||
      target->GetSurfaceLevel(0, level.Out()) != kOk ||
      device->CreateOffscreenPlainSurface(16, 16, Format::A8R8G8B8, Pool::SystemMem, source.Out()) != kOk) {
    return kErrNotAvailable;
  }
  return device->UpdateSurface(source.Get(), &rect, level.Get(), &at);
}

HResult MakeRenderTarget(IDevice* device, uint32_t edge, Format format, bool cube) {
  HResult result = kOk;
  if (cube) {
    ICubeTexture* texture = nullptr;
    result = device->CreateCubeTexture(edge, 1, usage::kRenderTarget, format, Pool::Default, &texture);
    if (texture != nullptr) texture->Release();
  } else {
    ITexture* texture = nullptr;
    result = device->CreateTexture(edge, edge, 1, usage::kRenderTarget, format, Pool::Default, &texture);
    if (texture != nullptr) texture->Release();
  }
  return result;
}

// A declaration of one unused element and a program reading no input: draws that read no stream.
void BindStreamlessDraw(IDevice* device) {
  const VertexElement elements[] = {{0, 0, decltype_::kUnused, kDeclMethodDefault, declusage::kPosition, 0},
                                    kDeclEnd};
  Ref<IVertexDeclaration> declaration;
  device->CreateVertexDeclaration(elements, declaration.Out());
  device->SetVertexDeclaration(declaration.Get());
  ShaderProgramDesc desc;
  desc.vertexSource = "void main() { gl_Position = vec4(0.0, 0.0, 0.5, 1.0); }";
  desc.fragmentSource = "out vec4 result;\nvoid main() { result = vec4(1.0); }";
  Ref<IShaderProgram> program;
  device->CreateShaderProgram(desc, program.Out(), nullptr, 0);
  device->SetShaderProgram(program.Get());
}

const ShaderSamplerBinding kImageOn16{"image", 16};
const ShaderSamplerBinding kNameless{nullptr, 0};
const ShaderSamplerBinding kImageOn15{"image", 15};

const HostileCase kHostileCases[] = {
    {"SamplerCountWithoutBindings", [](GlDeviceTest&, IDevice* d) { return MakeProgram(d, nullptr, 3); },
     kErrInvalidCall},
    {"SamplerUnitPast15", [](GlDeviceTest&, IDevice* d) { return MakeProgram(d, &kImageOn16, 1); },
     kErrInvalidCall},
    {"NamelessSampler", [](GlDeviceTest&, IDevice* d) { return MakeProgram(d, &kNameless, 1); },
     kErrInvalidCall},
    {"SamplerUnit15", [](GlDeviceTest&, IDevice* d) { return MakeProgram(d, &kImageOn15, 1); }, kOk},
    // A stride past the cap would let (vertex x stride) wrap in the check of what a draw reaches.
    {"StrideFarPastTheCaps",
     [](GlDeviceTest& t, IDevice* d) {
       return d->SetStreamSource(0, static_cast<GlHostileArguments&>(t).QuadBuffer(), 0, 2147506818u);
     },
     kErrInvalidCall},
    {"StrideOnePastTheCaps",
     [](GlDeviceTest& t, IDevice* d) {
       DeviceCaps caps;
       d->GetDeviceCaps(&caps);
       return d->SetStreamSource(0, static_cast<GlHostileArguments&>(t).QuadBuffer(), 0,
                                 caps.maxStreamStride + 1);
     },
     kErrInvalidCall},
    {"StrideAtTheCaps",
     [](GlDeviceTest& t, IDevice* d) {
       DeviceCaps caps;
       d->GetDeviceCaps(&caps);
       return d->SetStreamSource(0, static_cast<GlHostileArguments&>(t).QuadBuffer(), 0,
                                 caps.maxStreamStride);
     },
     kOk},
    {"UpdateSurfaceRectSpanningInt32",
     [](GlDeviceTest&, IDevice* d) {
       return UpdateRenderTarget(d, Rect{INT_MIN, 0, INT_MAX, 4}, Point{0, 0});
     },
     kErrInvalidCall},
    {"UpdateSurfacePointNearInt32Max",
     [](GlDeviceTest&, IDevice* d) {
       return UpdateRenderTarget(d, Rect{0, 0, 8, 4}, Point{INT_MAX - 2, 0});
     },
     kErrInvalidCall},
    {"UpdateSurfaceInvertedRect",
     [](GlDeviceTest&, IDevice* d) {
       return UpdateRenderTarget(d, Rect{8, 0, 0, 4}, Point{0, 0});
     },
     kErrInvalidCall},
    {"UpdateSurfaceInside",
     [](GlDeviceTest&, IDevice* d) {
       return UpdateRenderTarget(d, Rect{0, 0, 8, 4}, Point{8, 12});
     },
     kOk},
    // With a declaration that reads no stream only the capabilities bound a draw: two billion
    // points kept llvmpipe busy for minutes.
    {"DrawPastTheMaximumPrimitiveCount",
     [](GlDeviceTest&, IDevice* d) {
       BindStreamlessDraw(d);
       DeviceCaps caps;
       d->GetDeviceCaps(&caps);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, caps.maxPrimitiveCount + 1);
     },
     kErrInvalidCall},
    // 16384 x 16384 x 16 bytes is 4 GB: the level size does not fit 32 bits.
    {"RenderTargetOf4GB",
     [](GlDeviceTest&, IDevice* d) { return MakeRenderTarget(d, 16384, Format::A32B32G32R32F, false); },
     kErrOutOfVideoMemory},
    // 1 GB in Direct3D's layout, 4 GB of 32-bit floats on the GPU (and while it is converted).
    {"ConvertedTextureOf4GBOnTheGpu",
     [](GlDeviceTest&, IDevice* d) {
       Ref<ITexture> texture;
       return d->CreateTexture(16384, 16384, 1, 0, Format::A2W10V10U10, Pool::Managed, texture.Out());
     },
     kErrOutOfVideoMemory},
    {"CubeTargetOf6GB",
     [](GlDeviceTest&, IDevice* d) { return MakeRenderTarget(d, 16384, Format::A8R8G8B8, true); },
     kErrOutOfVideoMemory},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlHostileArguments, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

class GlScissorTest : public GlDeviceTest {};

// The scissor rectangle reaches GL as the part of it on the first target: one spanning the whole
// int32 range clips to the target's width, one beside the target clips everything away.
TEST_F(GlScissorTest, RectanglesReachingOffTheTargetClipToIt) {
  if (device_ == nullptr) GTEST_SKIP();
  struct Row {
    const char* what;
    Rect scissor;
    Rect drawn;  // what the quad covers on the 64 x 64 back buffer
  };
  const Row rows[] = {
      {"spans int32", Rect{INT_MIN, 0, INT_MAX, 8}, Rect{0, 0, 64, 8}},
      {"beside the target", Rect{100, 100, 200, 200}, Rect{0, 0, 0, 0}},
      {"starts off the target", Rect{-10, -10, 16, 16}, Rect{0, 0, 16, 16}},
  };
  constexpr uint32_t kRed = 0xffff0000u;
  constexpr uint32_t kBlack = 0xff000000u;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    device_->SetRenderState(RenderState::ScissorTestEnable, 0);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, kBlack, 1.0f, 0), kOk);
    device_->SetRenderState(RenderState::ScissorTestEnable, 1);
    ASSERT_EQ(device_->SetScissorRect(row.scissor), kOk);
    UseSolid(kRed);
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f);
    const std::vector<uint32_t> image = ReadBackBuffer();
    const Rect& d = row.drawn;
    EXPECT_EQ(CountDifferent(image, kSize, d.left, d.top, d.right, d.bottom, kRed), 0u);
    const uint32_t drawnPixels = static_cast<uint32_t>((d.right - d.left) * (d.bottom - d.top));
    EXPECT_EQ(CountDifferent(image, kSize, 0, 0, kSize, kSize, kBlack), drawnPixels);
  }
  device_->SetRenderState(RenderState::ScissorTestEnable, 0);
}

}  // namespace
}  // namespace devicekit::gl::test
