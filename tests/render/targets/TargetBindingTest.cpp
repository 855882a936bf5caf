// Binding render-target sets: what each layout puts on render targets 0 to 3 and as the depth
// surface, the sRGB write state, back-buffer sets drawing at an origin, unbinding, and the
// frame-map constants a bound set publishes.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/params/ParameterValue.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/targets/TargetBinding.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv {
namespace {

using devicekit::Format;
using devicekit::ISurface;
using devicekit::null::CallKind;
using test::SetHolder;

// Drives render-target sets on the null device and checks three things: what the device reports as
// bound, which calls its log recorded, and what the shader constants hold. A test makes a set from
// a flag word into a SetHolder, binds it with a layout and compares the outcome with a table row
// or fixed values. Where calls are counted, TakeLog empties the log just before the step under
// test. The base fixture's TearDown then requires that no target texture or slot bit is left, so
// the holders must have given their sets back by then.
class TargetBindingTest : public test::NullRenderDeviceTest {
 protected:
  // The texture whose level the device has on render target `index` (null when none or when the
  // surface is not a texture level).
  devicekit::IBaseTexture* BoundTexture(uint32_t index) {
    // GetRenderTarget and GetContainer both hand out references; they are dropped here, so the
    // result is good for comparing and must not be kept.
    ISurface* surface = nullptr;
    if (devicekit::Failed(device->GetRenderTarget(index, &surface)) || surface == nullptr) return nullptr;
    devicekit::IBaseTexture* texture = nullptr;
    surface->GetContainer(&texture);
    surface->Release();
    if (texture != nullptr) texture->Release();  // compared by identity only
    return texture;
  }
  // Unlike BoundTexture, this also reports a surface that is no texture level, such as the back
  // buffer. The reference is dropped before returning, so the pointer serves for comparison.
  ISurface* BoundSurface(uint32_t index) {
    ISurface* surface = nullptr;
    device->GetRenderTarget(index, &surface);
    if (surface != nullptr) surface->Release();
    return surface;
  }
  // Drops its reference in the same way as BoundSurface.
  ISurface* BoundDepth() {
    ISurface* surface = nullptr;
    device->GetDepthStencilSurface(&surface);
    if (surface != nullptr) surface->Release();
    return surface;
  }
  uint32_t RenderState(devicekit::RenderState state) {
    uint32_t value = 0;
    device->GetRenderState(state, &value);
    return value;
  }
};

// A texture constant's value (a device texture pointer).
devicekit::IBaseTexture* TextureIn(const CGlobalShaderConstant& constant) {
  devicekit::IBaseTexture* texture = nullptr;
  // The constant's bytes are the pointer itself, so this copies the pointer and not any texture
  // data.
  std::memcpy(&texture, constant.GetValue(), sizeof texture);
  return texture;
}

// The callers read elements 0 and 1, and ask again after each Bind instead of keeping the pointer.
const float* Float2In(const CGlobalShaderConstant& constant) {
  return static_cast<const float*>(constant.GetValue());
}

// Negative because 0 is a real kind, the colour texture.
constexpr int kNone = -1;

TEST_F(TargetBindingTest, EachLayoutBindsItsKindsItsDepthSurfaceAndItsSrgbWriteState) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1 | 0x2 | 0x4 | 0x40 | 0x800, Format::A8R8G8B8, set.Slot()));
  // Needed before the table: BoundTexture gives null for an empty target, so a missing texture
  // would compare equal to it.
  ASSERT_NE(set->GetTexture(9), nullptr) << "DrawShadows is 1";
  struct Row {
    int32_t layout;
    int targets[4];  // the kind whose texture each render target holds; kind 0 is the colour texture
    bool shadowDepth;
    uint32_t srgbWrite;
  };
  // The rows run on one set with no unbinding between them, so they also check what a layout must
  // undo. Row 4 follows row 3, which filled all four targets, and expects targets 1 to 3 empty
  // again; row 2 expects the sRGB write state back at 0 after row 1 set it to 1.
  const Row rows[] = {
      {0, {0, kNone, kNone, kNone}, false, 0},
      {1, {0, kNone, kNone, kNone}, false, 1},
      {2, {2, kNone, kNone, kNone}, false, 0},
      {3, {0, 4, 6, 8}, false, 0},  // the colour surface in place of kind 5
      {4, {9, kNone, kNone, kNone}, true, 0},
      {5, {10, kNone, kNone, kNone}, false, 0},
      {6, {0, 11, kNone, kNone}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layout);
    // The arguments are the clear colour, the origin, whether to clear, and the layout; nothing is
    // cleared here.
    ASSERT_TRUE(set->Bind(0, IntPair{}, false, row.layout));
    EXPECT_EQ(set->GetBoundLayout(), row.layout);
    for (uint32_t index = 0; index < 4; ++index) {
      SCOPED_TRACE(index);
      if (row.targets[index] == kNone) {
        // Asked through BoundSurface because BoundTexture is null as well for a surface that is
        // not a texture level, which would hide a target left bound.
        EXPECT_EQ(BoundSurface(index), nullptr);
      } else {
        EXPECT_EQ(BoundTexture(index), set->GetTexture(static_cast<uint32_t>(row.targets[index])));
      }
    }
    // Row 4 expects the depth surface that belongs to the shadow layout; the other rows share the
    // one of layout 0.
    ISurface* expectedDepth = set->GetDepthSurface(row.shadowDepth ? 4 : 0);
    ASSERT_NE(expectedDepth, nullptr);
    EXPECT_EQ(BoundDepth(), expectedDepth);
    EXPECT_EQ(RenderState(devicekit::RenderState::SrgbWriteEnable), row.srgbWrite);
  }
  // Without this the depth checks above could not tell the shadow surface from the ordinary one.
  EXPECT_NE(set->GetDepthSurface(4), set->GetDepthSurface(0));
  EXPECT_TRUE(set->Unbind(IntPair{}, 0));
}

TEST_F(TargetBindingTest, LayoutsThatBindNothingOnTargetZeroAreRefused) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1, Format::A8R8G8B8, set.Slot()));
  // Layout 7 and beyond (and negative ones) bind nothing; layout 2 without a linear-depth target
  // and layout 4 without shadow maps have nothing for target 0 either.
  for (int32_t layout : {7, 8, -1, 2, 4, 5}) {
    SCOPED_TRACE(layout);
    EXPECT_FALSE(set->Bind(0, IntPair{}, false, layout));
    // The set has never been bound, so this shows that a refused Bind does not record the layout
    // it was asked for.
    EXPECT_EQ(set->GetBoundLayout(), kTargetLayoutNone);
  }
}

TEST_F(TargetBindingTest, ClearsFollowTheDepthFlag) {
  struct Row {
    const char* label;
    uint32_t flags;
    uint32_t clearFlags;
  };
  // The depth flag adds two bits to the clear mask: 1 | 2 | 4 = 7 against 1 for colour alone.
  const Row rows[] = {{"WithDepth", 0x1, 7}, {"WithoutDepth", 0x0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SetHolder set;
    ASSERT_TRUE(CreateRenderTargetSet(32, 32, row.flags, Format::A8R8G8B8, set.Slot()));
    // Drops the calls made while creating the set, leaving those of Bind to be counted.
    TakeLog();
    ASSERT_TRUE(set->Bind(0xFF102030u, IntPair{}, true, 0));
    const auto clears = CallsOf(TakeLog(), CallKind::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[0], 0u) << "no rectangles";
    EXPECT_EQ(clears[0].args[1], row.clearFlags);
    EXPECT_EQ(clears[0].args[2], 0xFF102030u);
    // The log keeps arguments as 32-bit words, so a float is compared by its bit pattern; 1.0f is
    // 0x3F800000.
    EXPECT_EQ(clears[0].args[3], devicekit::FloatBits(1.0f));
    EXPECT_EQ(clears[0].args[4], 0u);
    set->ForgetBinding();
  }
}

TEST_F(TargetBindingTest, ABackBufferSetBoundAgainDrawsAtItsOriginInsideTheBackBufferOnly) {
  struct Row {
    const char* label;
    IntPair origin;
    bool accepted;
  };
  // The set is 320 x 240 in a 640 x 480 back buffer.
  const Row rows[] = {
      {"TopLeft", {0, 0}, true},
      {"Inside", {10, 20}, true},
      {"BottomRightEdge", {320, 240}, true},
      {"NegativeX", {-1, 0}, false},
      {"NegativeY", {0, -1}, false},
      {"BeyondRight", {321, 0}, false},
      {"BeyondBottom", {0, 241}, false},
      {"FarBeyond", {0x7FFFFFFF, 0}, false},
  };
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(320, 240, 0x400 | 0x1, Format::A8R8G8B8, set.Slot()));
  // Bound once ahead of the table, so the rows test binding again and can expect no
  // SetRenderTarget call.
  ASSERT_TRUE(set->Bind(0, IntPair{}, false, 0));
  EXPECT_EQ(BoundSurface(0), GetRenderDevice().GetDefaultBackBuffer());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TakeLog();
    EXPECT_EQ(set->Bind(0xFF00FF00u, row.origin, true, 0), row.accepted);
    const auto log = TakeLog();
    if (!row.accepted) {
      // An empty log covers the viewport and the clear together: the origin has to be checked
      // before the first device call.
      EXPECT_TRUE(log.empty()) << "a refused origin changes nothing";
      continue;
    }
    // The logged arguments are x, y, width, height and the depth range from 0 to 1.
    const auto viewports = CallsOf(log, CallKind::SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].args[0], static_cast<uint32_t>(row.origin.x));
    EXPECT_EQ(viewports[0].args[1], static_cast<uint32_t>(row.origin.y));
    EXPECT_EQ(viewports[0].args[2], 320u);
    EXPECT_EQ(viewports[0].args[3], 240u);
    EXPECT_EQ(viewports[0].args[4], devicekit::FloatBits(0.0f));
    EXPECT_EQ(viewports[0].args[5], devicekit::FloatBits(1.0f));
    const auto clears = CallsOf(log, CallKind::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[1], 7u);
    EXPECT_EQ(clears[0].args[2], 0xFF00FF00u);
    EXPECT_TRUE(CallsOf(log, CallKind::SetRenderTarget).empty()) << "the back buffer stays bound";
  }
  EXPECT_TRUE(set->Unbind(IntPair{}, 1));
}

TEST_F(TargetBindingTest, UnbindPutsTheDeviceSurfacesBackAndClearsTheFrameMapConstants) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x1 | 0x2, Format::A8R8G8B8, set.Slot()));
  // Layout 3 fills all four render targets, so Unbind has targets 1 to 3 to empty as well as
  // target 0 to restore.
  ASSERT_TRUE(set->Bind(0, IntPair{}, false, 3));
  // Shows that the constant was set beforehand, so the null found below is the work of Unbind.
  EXPECT_NE(TextureIn(shader_constants::tCurFrameMap), nullptr);
  ASSERT_TRUE(set->Unbind(IntPair{}, 0));
  EXPECT_EQ(set->GetBoundLayout(), kTargetLayoutNone);
  EXPECT_EQ(BoundSurface(0), GetRenderDevice().GetDefaultBackBuffer());
  EXPECT_EQ(BoundDepth(), GetRenderDevice().GetDefaultDepthSurface());
  for (uint32_t index = 1; index < 4; ++index) EXPECT_EQ(BoundSurface(index), nullptr) << index;
  // The casts bring the constants to their common base, so that one list can hold them all.
  for (const CGlobalShaderConstant* constant :
       {static_cast<const CGlobalShaderConstant*>(&shader_constants::tLastFrameMap),
        static_cast<const CGlobalShaderConstant*>(&shader_constants::tCurFrameMap),
        static_cast<const CGlobalShaderConstant*>(&shader_constants::tForcedCurFrameMap),
        static_cast<const CGlobalShaderConstant*>(&shader_constants::tCurFrameMapDiscard),
        static_cast<const CGlobalShaderConstant*>(&shader_constants::tDepthMap),
        static_cast<const CGlobalShaderConstant*>(&shader_constants::tSceneNormalMap)}) {
    EXPECT_EQ(TextureIn(*constant), nullptr) << constant->GetName();
  }
}

TEST_F(TargetBindingTest, ABoundSetPublishesItsTexturesAndItsResolutionOrTheShadowSizeInTheShadowLayout) {
  // Set before the set is made, and different from both the fixture's 1024 and the set's own size,
  // so the value seen below has one possible source.
  clientValues.values["ShadowMapSize"] = "512";
  SetHolder set;
  // Width and height differ, so a swap of the two in the published resolution would show.
  ASSERT_TRUE(CreateRenderTargetSet(64, 32, 0x1 | 0x2 | 0x4 | 0x20 | 0x40, Format::A8R8G8B8, set.Slot()));
  ASSERT_TRUE(set->Bind(0, IntPair{}, false, 0));
  EXPECT_EQ(TextureIn(shader_constants::tLastFrameMap), set->GetTexture(1));
  EXPECT_EQ(TextureIn(shader_constants::tCurFrameMap), set->GetTexture(0));
  EXPECT_EQ(TextureIn(shader_constants::tForcedCurFrameMap), set->GetTexture(0));
  EXPECT_EQ(TextureIn(shader_constants::tCurFrameMapDiscard), set->GetTexture(0));
  EXPECT_EQ(TextureIn(shader_constants::tDepthMap), set->GetTexture(2));
  EXPECT_EQ(TextureIn(shader_constants::tSceneNormalMap), set->GetTexture(4));
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[0], 64.0f);
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[1], 32.0f);

  // Bound straight over layout 0. The resolution turns from 64 x 32 into the square shadow size,
  // 512 x 512.
  ASSERT_TRUE(set->Bind(0, IntPair{}, false, 4));
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[0], 512.0f);
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[1], 512.0f);

  // The set is still bound in the shadow layout here, so 64 x 32 can come only from naming the set
  // explicitly.
  BindFrameMapConstantsForSet(*set);
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[0], 64.0f)
      << "an explicit set always gives its size";
  EXPECT_EQ(Float2In(shader_constants::k_vScene_ScreenRes)[1], 32.0f);

  // Drops the holder's reference while the set is still bound; no Unbind comes first, so the
  // constants must be cleared as the set goes.
  set.Reset();
  EXPECT_EQ(TextureIn(shader_constants::tCurFrameMap), nullptr)
      << "a bound set that goes takes its textures along";
}

TEST_F(TargetBindingTest, ADrawIntoASetSamplesItsLastFrameNeverItself) {
  SetHolder withCopy;
  SetHolder withoutCopy;
  SetHolder other;
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2 | 0x20, Format::A8R8G8B8, withCopy.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, withoutCopy.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x2, Format::A8R8G8B8, other.Slot()));
  // sampled is the set whose texture the parameter names, rendered the set being drawn into, null
  // when there is none.
  struct Row {
    const char* label;
    CRenderTargetSet* sampled;
    const CRenderTargetSet* rendered;
    IDeviceTexture* expected;
  };
  // Every row asks for kind 4. When the sampled set is also the one being rendered, its last-frame
  // texture, kind 1, stands in, or null if it has none, because a texture must not be read while
  // it is a render target. Otherwise kind 4 itself comes back.
  const Row rows[] = {
      {"RenderedIntoWithALastFrame", withCopy.Get(), withCopy.Get(), withCopy->GetTexture(1)},
      {"RenderedIntoWithoutALastFrame", withoutCopy.Get(), withoutCopy.Get(), nullptr},
      {"AnotherSetIsRendered", withCopy.Get(), other.Get(), withCopy->GetTexture(4)},
      {"OutsideATarget", withCopy.Get(), nullptr, withCopy->GetTexture(4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // As a texture parameter reaches it.
    CParameterValue value;
    value.SetTargetTexture(row.sampled, 4);
    EXPECT_EQ(value.GetTexture(ParameterDrawContext{row.rendered, 0}, nullptr), row.expected);
    value.Release();
  }
}

TEST_F(TargetBindingTest, TheSecondSceneBufferCarriesItsKindAsPrivateData) {
  SetHolder set;
  ASSERT_TRUE(CreateRenderTargetSet(16, 16, 0x2, Format::A8R8G8B8, set.Slot()));
  // Kinds 6 and 7 share one texture, so the private data has to say which kind was asked for last.
  // Going back to 6 checks that the marker returns from 1 to 0 and is not written just once.
  for (uint32_t kind : {6u, 7u, 6u}) {
    SCOPED_TRACE(kind);
    devicekit::ITexture* texture = set->GetTexture(kind);
    ASSERT_NE(texture, nullptr);
    // Starts as neither 0 nor 1, so a marker that was not written cannot pass for a valid one.
    uint32_t marker = 0xFFFFFFFFu;
    // Carries the buffer's room in and the stored size out.
    uint32_t size = sizeof marker;
    // {0A6B4738-61B6-48D8-9CBC-35D16311F760}, written out here as the effects and textures know it.
    const devicekit::Guid key{
        0x0A6B4738u, 0x61B6u, 0x48D8u, {0x9C, 0xBC, 0x35, 0xD1, 0x63, 0x11, 0xF7, 0x60}};
    ASSERT_EQ(texture->GetPrivateData(key, &marker, &size), devicekit::kOk);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(marker, kind == 6 ? 0u : 1u);
  }
  EXPECT_EQ(set->GetTexture(6), set->GetTexture(7));
}

TEST_F(TargetBindingTest, TheRoutinesBindThroughTheRecordAndTheViewportFollowsTheRectangle) {
  SetHolder backBufferSet;
  SetHolder plainSet;
  ASSERT_TRUE(CreateRenderTargetSet(320, 240, 0x400, Format::A8R8G8B8, backBufferSet.Slot()));
  ASSERT_TRUE(CreateRenderTargetSet(64, 64, 0x0, Format::A8R8G8B8, plainSet.Slot()));
  // The set with its size and the origin to draw at. It fits the 640 x 480 back buffer: 100 + 320
  // = 420 and 50 + 240 = 290.
  BoundTargetRecord record{TRenderRef<CRenderTargetSet>(backBufferSet.Get()), 320, 240, IntPair{100, 50}};
  EXPECT_EQ(GetTargetViewportOrigin(record).x, 100);
  EXPECT_EQ(GetTargetViewportOrigin(record).y, 50);
  BoundTargetRecord plain{TRenderRef<CRenderTargetSet>(plainSet.Get()), 64, 64, IntPair{100, 50}};
  EXPECT_EQ(GetTargetViewportOrigin(plain).x, 0) << "only back-buffer sets draw at an origin";
  EXPECT_EQ(GetTargetViewportOrigin(plain).y, 0);

  EXPECT_TRUE(BindTargetSet(record, 0, 0));
  TakeLog();
  // Binds a second time with a fresh log, so the one viewport counted belongs to this call and
  // shows the record's origin.
  EXPECT_TRUE(BindTargetSet(record, 0, 1, 0xFF000000u));
  auto viewports = CallsOf(TakeLog(), CallKind::SetViewport);
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0].args[0], 100u);
  EXPECT_EQ(viewports[0].args[1], 50u);
  // The rectangle is 320 wide like the set, but its right edge, 720, lies beyond 640.
  EXPECT_FALSE(BindTargetSetRect(record, 0, PixelRect{400, 0, 720, 240}, 1))
      << "past the back buffer's right";
  EXPECT_TRUE(ForgetTargetSetBinding(record));
  EXPECT_EQ(backBufferSet->GetBoundLayout(), kTargetLayoutNone);
  EXPECT_FALSE(BindTargetSet(BoundTargetRecord{}, 0, 0)) << "a record without a set";

  struct Row {
    const char* label;
    PixelRect rect;
    bool accepted;
  };
  // Plain becomes the viewport 10, 20, 100, 200. An empty rectangle is valid and gives width and
  // height 0. Inverted has a width of 5 - 10 = -5, which as an unsigned number would be
  // 4294967291, so it has to be refused before the conversion.
  const Row rows[] = {
      {"Plain", {10, 20, 110, 220}, true},
      {"Empty", {5, 5, 5, 5}, true},
      {"NegativeLeft", {-1, 0, 10, 10}, false},
      {"Inverted", {10, 0, 5, 10}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TakeLog();
    EXPECT_EQ(SetDeviceViewport(row.rect), row.accepted);
    viewports = CallsOf(TakeLog(), CallKind::SetViewport);
    if (!row.accepted) {
      // A refused rectangle must not reach the device, so the earlier viewport stays in force.
      EXPECT_TRUE(viewports.empty());
      continue;
    }
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].args[0], static_cast<uint32_t>(row.rect.left));
    EXPECT_EQ(viewports[0].args[1], static_cast<uint32_t>(row.rect.top));
    EXPECT_EQ(viewports[0].args[2], static_cast<uint32_t>(row.rect.right - row.rect.left));
    EXPECT_EQ(viewports[0].args[3], static_cast<uint32_t>(row.rect.bottom - row.rect.top));
  }

  IntPair pair{3, 4};
  ClearIntPair(pair);
  EXPECT_EQ(pair.x, 0);
  EXPECT_EQ(pair.y, 0);
}

}  // namespace
}  // namespace qv
