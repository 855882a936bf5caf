// Calls the device refuses with kErrInvalidCall, each next to one it accepts.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

// Objects a case may use, made fresh for each case.
struct Kit {
  ITexture* target = nullptr;   // 16x16 A8R8G8B8 render target
  ITexture* managed = nullptr;  // 16x16 A8R8G8B8 managed
  ITexture* sysmem = nullptr;   // 16x16 A8R8G8B8 system memory
  ISurface* depth = nullptr;    // 16x16 D24S8
  // 256 bytes, managed. With the stride of 12 that the stream cases use, it holds 21 whole
  // vertices.
  IVertexBuffer* vertices = nullptr;
};

// Both calls of a case get the same device and kit, refused first, so the accepted call may build
// on state the refused one left behind.
struct CheckCase {
  const char* name;
  std::function<HResult(IDevice*, Kit&)> refused;
  std::function<HResult(IDevice*, Kit&)> accepted;  // the nearest call that goes through
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The fixture base makes a new device for each case, so a binding or an open scene left by one
// case cannot reach the next.
class ArgumentChecks : public NullDeviceTest, public ::testing::WithParamInterface<CheckCase> {};

// The accepted call is the control: it shows that the refusal came from what differs between the
// two calls, not from a device or kit that refuses everything.
TEST_P(ArgumentChecks, RefusedAndAccepted) {
  Kit kit;
  ASSERT_EQ(
      device_->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &kit.target),
      kOk);
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed, &kit.managed), kOk);
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::SystemMem, &kit.sysmem), kOk);
  ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, Format::D24S8, 0, 0, false, &kit.depth), kOk);
  ASSERT_EQ(device_->CreateVertexBuffer(256, 0, 0, Pool::Managed, &kit.vertices), kOk);
  // The order matters: BeginSceneTwice ends the scene its refused half opened, and the two draw
  // cases draw with the declaration and program bound there.
  EXPECT_EQ(GetParam().refused(device_, kit), kErrInvalidCall);
  EXPECT_EQ(GetParam().accepted(device_, kit), kOk);
  // Gives back the kit's own references. An object that a case left bound stays alive through the
  // device's binding.
  for (IObject* object :
       std::initializer_list<IObject*>{kit.target, kit.managed, kit.sysmem, kit.depth, kit.vertices}) {
    object->Release();
  }
}

// Returns level 0 as a borrowed pointer, so a case can pass it inline with nothing to release. It
// is good for as long as the texture lives, and the caller must not release it.
ISurface* Level(ITexture* texture) {
  ISurface* level = nullptr;
  texture->GetSurfaceLevel(0, &level);
  level->Release();  // the kit's texture keeps it
  return level;
}

// A program and a declaration of one unused element bound: draws that read no vertex stream.
void BindStreamlessDraw(IDevice* d) {
  // The unused element fetches nothing, so the draw needs no SetStreamSource and no buffer size
  // limits its vertex count.
  const VertexElement elements[] = {{0, 0, decltype_::kUnused, 0, declusage::kPosition, 0}, kDeclEnd};
  IVertexDeclaration* declaration = nullptr;
  d->CreateVertexDeclaration(elements, &declaration);
  ShaderProgramDesc desc;
  desc.vertexSource = desc.fragmentSource = "void main() {}";
  IShaderProgram* program = nullptr;
  d->CreateShaderProgram(desc, &program, nullptr, 0);
  d->SetVertexDeclaration(declaration);
  d->SetShaderProgram(program);
  // The device holds what is bound, so the local references can go now and a later draw still
  // finds both objects.
  declaration->Release();
  program->Release();
}

// Where a limit is tested, the pair sits on both sides of it: render target 4 against 3, stream
// and sampler 16 against 15, clip plane 6 against 5. Null is refused for target 0 but accepted for
// target 1.
const CheckCase kCheckCases[] = {
    {"RenderTargetIndex4", [](IDevice* d, Kit& k) { return d->SetRenderTarget(4, Level(k.target)); },
     [](IDevice* d, Kit& k) { return d->SetRenderTarget(3, Level(k.target)); }},
    {"RenderTarget0Null", [](IDevice* d, Kit&) { return d->SetRenderTarget(0, nullptr); },
     [](IDevice* d, Kit&) { return d->SetRenderTarget(1, nullptr); }},
    {"RenderTargetNotATarget", [](IDevice* d, Kit& k) { return d->SetRenderTarget(1, Level(k.managed)); },
     [](IDevice* d, Kit& k) { return d->SetRenderTarget(1, Level(k.target)); }},
    {"DepthSurfaceNotDepth", [](IDevice* d, Kit& k) { return d->SetDepthStencilSurface(Level(k.target)); },
     [](IDevice* d, Kit& k) { return d->SetDepthStencilSurface(k.depth); }},
    {"Stream16", [](IDevice* d, Kit& k) { return d->SetStreamSource(16, k.vertices, 0, 12); },
     [](IDevice* d, Kit& k) { return d->SetStreamSource(15, k.vertices, 0, 12); }},
    {"Sampler16", [](IDevice* d, Kit& k) { return d->SetTexture(16, k.managed); },
     [](IDevice* d, Kit& k) { return d->SetTexture(15, k.managed); }},
    {"SystemMemTextureBound", [](IDevice* d, Kit& k) { return d->SetTexture(0, k.sysmem); },
     [](IDevice* d, Kit&) { return d->SetTexture(0, nullptr); }},
    {"SamplerStateOfSampler16",
     [](IDevice* d, Kit&) { return d->SetSamplerState(16, SamplerState::MinFilter, 2); },
     [](IDevice* d, Kit&) { return d->SetSamplerState(0, SamplerState::MinFilter, 2); }},
    {"UnknownRenderState",
     [](IDevice* d, Kit&) { return d->SetRenderState(static_cast<RenderState>(21), 1); },
     [](IDevice* d, Kit&) { return d->SetRenderState(RenderState::BlendOpAlpha, 1); }},
    {"ClipPlane6",
     [](IDevice* d, Kit&) {
       const float plane[4] = {0, 1, 0, 0};
       return d->SetClipPlane(6, plane);
     },
     [](IDevice* d, Kit&) {
       const float plane[4] = {0, 1, 0, 0};
       return d->SetClipPlane(5, plane);
     }},
    {"ViewportPastTarget",
     [](IDevice* d, Kit&) {
       // The fixture's back buffer is 64 x 48 and the viewport must lie inside it: 0 + 65 passes
       // the right edge by one pixel.
       return d->SetViewport(Viewport{0, 0, 65, 48, 0, 1});
     },
     [](IDevice* d, Kit&) {
       return d->SetViewport(Viewport{0, 0, 64, 48, 0, 1});
     }},
    // The GL device refuses an inverted rectangle; code that runs here must not fail there.
    {"InvertedScissorRect",
     [](IDevice* d, Kit&) {
       return d->SetScissorRect(Rect{40, 8, 8, 16});
     },
     [](IDevice* d, Kit&) {
       // Left equals right, so the rectangle is empty but not inverted, and that is accepted.
       return d->SetScissorRect(Rect{8, 8, 8, 16});
     }},
    {"ClearStencilWithoutDepthSurface",
     [](IDevice* d, Kit&) {
       // The fixture's device starts with an automatic D24S8 surface, which has stencil bits, so
       // it must be unbound to make the clear fail. The accepted clear runs with the depth surface
       // still missing and touches colour alone.
       d->SetDepthStencilSurface(nullptr);
       return d->Clear(0, nullptr, clear::kStencil, 0, 1.0f, 0);
     },
     [](IDevice* d, Kit&) { return d->Clear(0, nullptr, clear::kTarget, 0, 1.0f, 0); }},
    {"ColorFillManagedLevel", [](IDevice* d, Kit& k) { return d->ColorFill(Level(k.managed), nullptr, 0); },
     [](IDevice* d, Kit& k) { return d->ColorFill(Level(k.target), nullptr, 0); }},
    {"StretchRectFromSystemMemory",
     [](IDevice* d, Kit& k) {
       // Both surfaces are whole 16 x 16 A8R8G8B8 levels, so size and format match and the
       // source's pool is what gets refused.
       return d->StretchRect(Level(k.sysmem), nullptr, Level(k.target), nullptr, TextureFilter::None);
     },
     [](IDevice* d, Kit&) {
       ISurface* back = nullptr;
       d->GetBackBuffer(&back);
       // The device keeps its back buffer, so the pointer stays usable after this release.
       back->Release();
       ITexture* other = nullptr;
       d->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &other);
       // Null rectangles take the whole surfaces, so this copy also shrinks 64 x 48 to 16 x 16.
       // The result is saved because the borrowed level needs its texture alive until the copy is
       // done.
       const HResult result = d->StretchRect(back, nullptr, Level(other), nullptr, TextureFilter::None);
       other->Release();
       return result;
     }},
    {"GetRenderTargetDataIntoManaged",
     [](IDevice* d, Kit& k) { return d->GetRenderTargetData(Level(k.target), Level(k.managed)); },
     [](IDevice* d, Kit& k) { return d->GetRenderTargetData(Level(k.target), Level(k.sysmem)); }},
    {"UpdateTextureFromManaged", [](IDevice* d, Kit& k) { return d->UpdateTexture(k.managed, k.target); },
     [](IDevice* d, Kit& k) { return d->UpdateTexture(k.sysmem, k.target); }},
    {"LockRenderTarget",
     [](IDevice*, Kit& k) {
       LockedRect locked;
       return k.target->LockRect(0, &locked, nullptr, 0);
     },
     [](IDevice*, Kit& k) {
       LockedRect locked;
       const HResult result = k.managed->LockRect(0, &locked, nullptr, lock::kReadOnly);
       // Unlocked before returning, so the test does not release a texture that is still locked.
       k.managed->UnlockRect(0);
       return result;
     }},
    {"LockDepthSurface",
     [](IDevice*, Kit& k) {
       LockedRect locked;
       return k.depth->LockRect(&locked, nullptr, 0);
     },
     [](IDevice* d, Kit&) {
       ISurface* lockable = nullptr;
       // The lockable depth format makes the difference here; the kit's D24S8 surface refuses the
       // same lock arguments.
       d->CreateDepthStencilSurface(4, 4, Format::D16Lockable, 0, 0, false, &lockable);
       LockedRect locked;
       const HResult result = lockable->LockRect(&locked, nullptr, 0);
       lockable->UnlockRect();
       lockable->Release();
       return result;
     }},
    {"DiscardOnManagedTexture",
     [](IDevice*, Kit& k) {
       LockedRect locked;
       // The kit's texture was made with usage 0. The accepted half passes the same flag to a
       // texture made with kDynamic.
       return k.managed->LockRect(0, &locked, nullptr, lock::kDiscard);
     },
     [](IDevice* d, Kit&) {
       ITexture* dynamic = nullptr;
       d->CreateTexture(16, 16, 1, usage::kDynamic, Format::A8R8G8B8, Pool::Default, &dynamic);
       LockedRect locked;
       const HResult result = dynamic->LockRect(0, &locked, nullptr, lock::kDiscard);
       dynamic->UnlockRect(0);
       dynamic->Release();
       return result;
     }},
    {"DrawIndexedWithoutIndices",
     [](IDevice* d, Kit& k) {
       // Everything but the index buffer is made valid: one position of 12 bytes from stream 0,
       // matching the stride set below. Three vertices read 36 of the buffer's 256 bytes.
       const VertexElement elements[] = {{0, 0, decltype_::kFloat3, 0, declusage::kPosition, 0}, kDeclEnd};
       IVertexDeclaration* declaration = nullptr;
       d->CreateVertexDeclaration(elements, &declaration);
       ShaderProgramDesc desc;
       desc.vertexSource = desc.fragmentSource = "void main() {}";
       IShaderProgram* program = nullptr;
       d->CreateShaderProgram(desc, &program, nullptr, 0);
       d->SetVertexDeclaration(declaration);
       d->SetShaderProgram(program);
       declaration->Release();
       program->Release();
       d->SetStreamSource(0, k.vertices, 0, 12);
       d->BeginScene();
       // The accepted half draws one triangle without indices from the state left here, which
       // shows that the bindings themselves were in order.
       return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1);
     },
     [](IDevice* d, Kit&) { return d->DrawPrimitive(PrimitiveType::TriangleList, 0, 1); }},
    // A declaration that reads no stream leaves nothing but the capabilities to bound a draw.
    {"DrawPastTheMaximumPrimitiveCount",
     [](IDevice* d, Kit&) {
       // These bindings last into the accepted half, which binds nothing itself.
       BindStreamlessDraw(d);
       DeviceCaps caps;
       d->GetDeviceCaps(&caps);
       // A point list takes one vertex per primitive, so the count stands one past the limit. The
       // limit itself is still accepted.
       return d->DrawPrimitive(PrimitiveType::PointList, 0, caps.maxPrimitiveCount + 1);
     },
     [](IDevice* d, Kit&) {
       DeviceCaps caps;
       d->GetDeviceCaps(&caps);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, caps.maxPrimitiveCount);
     }},
    {"BeginSceneTwice",
     [](IDevice* d, Kit&) {
       // The first call opens the scene and the second is refused without closing it, which is why
       // EndScene succeeds in the accepted half.
       d->BeginScene();
       return d->BeginScene();
     },
     [](IDevice* d, Kit&) { return d->EndScene(); }},
    {"TextureOfFormatItCannotHold",
     [](IDevice* d, Kit&) {
       ITexture* t = nullptr;
       return d->CreateTexture(8, 8, 1, 0, Format::D24S8, Pool::Managed, &t);
     },
     [](IDevice* d, Kit&) {
       ITexture* t = nullptr;
       // Ati2 is compressed in 4 x 4 blocks, so 8 x 8 makes four whole blocks.
       const HResult result = d->CreateTexture(8, 8, 1, 0, Format::Ati2, Pool::Managed, &t);
       t->Release();
       return result;
     }},
    {"ManagedRenderTarget",
     [](IDevice* d, Kit&) {
       ITexture* t = nullptr;
       // The pool is the reason for the refusal: the accepted half keeps the size and usage but
       // asks for the default pool, with another colour format.
       return d->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Managed, &t);
     },
     [](IDevice* d, Kit&) {
       ITexture* t = nullptr;
       const HResult result =
           d->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::R32F, Pool::Default, &t);
       t->Release();
       return result;
     }},
    {"IndexBufferOfColourFormat",
     [](IDevice* d, Kit&) {
       IIndexBuffer* b = nullptr;
       return d->CreateIndexBuffer(64, 0, Format::A8R8G8B8, Pool::Managed, &b);
     },
     [](IDevice* d, Kit&) {
       IIndexBuffer* b = nullptr;
       const HResult result = d->CreateIndexBuffer(64, 0, Format::Index32, Pool::Managed, &b);
       b->Release();
       return result;
     }},
    {"EmptyVertexBuffer",
     [](IDevice* d, Kit&) {
       IVertexBuffer* b = nullptr;
       // Zero length is refused, while a single byte is enough for the accepted half: the length
       // need not fit a whole vertex.
       return d->CreateVertexBuffer(0, 0, 0, Pool::Managed, &b);
     },
     [](IDevice* d, Kit&) {
       IVertexBuffer* b = nullptr;
       const HResult result = d->CreateVertexBuffer(1, 0, 0, Pool::Managed, &b);
       b->Release();
       return result;
     }},
};

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ArgumentChecks, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second device from the same factory owns the texture. The first device must refuse both the
// texture and its surface, as each object belongs to the device that made it.
TEST_F(NullDeviceTest, ObjectsOfAnotherDeviceAreRefused) {
  PresentParameters parameters = WindowedParameters();
  IDevice* other = nullptr;
  ASSERT_EQ(factory_->CreateDevice(0, DeviceType::Hal, nullptr, create::kHardwareVertexProcessing,
                                   &parameters, &other),
            kOk);
  ITexture* foreign = nullptr;
  ASSERT_EQ(other->CreateTexture(8, 8, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &foreign),
            kOk);
  ISurface* level = nullptr;
  ASSERT_EQ(foreign->GetSurfaceLevel(0, &level), kOk);
  EXPECT_EQ(device_->SetTexture(0, foreign), kErrInvalidCall);
  EXPECT_EQ(device_->SetRenderTarget(1, level), kErrInvalidCall);
  // The owner accepts the same surface in the same slot, so the refusal above was about ownership
  // and not about the surface.
  EXPECT_EQ(other->SetRenderTarget(1, level), kOk);
  // This reference came straight from GetSurfaceLevel and not through Level, so the test has to
  // release it.
  level->Release();
  foreign->Release();
  other->Release();
}

TEST_F(NullDeviceTest, ResourceCreationsRunOutAsScripted) {
  // The allowance is set once the fixture's device exists, so it counts down from here: two
  // creations pass and the third fails.
  control_->Script().resourceCreatesAllowed = 2;
  IVertexBuffer* buffers[3] = {};
  EXPECT_EQ(device_->CreateVertexBuffer(16, 0, 0, Pool::Managed, &buffers[0]), kOk);
  EXPECT_EQ(device_->CreateVertexBuffer(16, 0, 0, Pool::Managed, &buffers[1]), kOk);
  EXPECT_EQ(device_->CreateVertexBuffer(16, 0, 0, Pool::Managed, &buffers[2]), kErrOutOfVideoMemory);
  // A failed creation leaves the caller's pointer null, so there are two buffers to release and
  // not three.
  EXPECT_EQ(buffers[2], nullptr);
  buffers[0]->Release();
  buffers[1]->Release();
  // The fixture's device is still alive here, so the count leaves out the device and the surfaces
  // it made for itself.
  EXPECT_EQ(control_->CountLiveObjects(), 0u);
}

}  // namespace
}  // namespace devicekit::null
