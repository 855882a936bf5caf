// Where the GL back-end rasterises as Direct3D does: pixel centres at integer coordinates (the
// half-pixel rule), clockwise front faces and culling, user clip planes, depth bias and the
// alpha test.
#include <cstring>

#include "GlTestSupport.h"

namespace devicekit::gl::test {
namespace {

// A pattern where every texel differs from its neighbours, so any shift or blend shows.
std::vector<uint32_t> UniquePattern() {
  std::vector<uint32_t> pixels(kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const uint32_t checker = ((x + y) & 1) != 0 ? 0xFF : 0x00;
      pixels[y * kSize + x] = 0xFF000000u | (x * 4) << 16 | (y * 4) << 8 | checker;
    }
  }
  return pixels;
}

using HalfPixelTest = GlDeviceTest;

// The two ways Direct3D code lines a full-screen pass up with texels: texture coordinates moved
// by half a texel, or the quad moved by half a pixel. Both copy a texture exactly only when the
// device places pixel centres at integer coordinates.
TEST_F(HalfPixelTest, FullScreenCopyReproducesEveryTexel) {
  const std::vector<uint32_t> pattern = UniquePattern();
  Ref<ITexture> texture(MakeTexture(kSize, kSize, pattern));
  const float h = 0.5f / kSize;
  const float pixel = 1.0f / kSize;  // half a pixel in clip units (the clip space spans 2)
  struct Case {
    const char* name;
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  const Case cases[] = {
      {"texel offset", -1.0f, 1.0f, 1.0f, -1.0f, h, h, 1.0f + h, 1.0f + h},
      {"quad offset", -1.0f - pixel, 1.0f + pixel, 1.0f - pixel, -1.0f + pixel, 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (uint32_t filter : {static_cast<uint32_t>(TextureFilter::Point), static_cast<uint32_t>(TextureFilter::Linear)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", filter " << filter);
      device_->Clear(0, nullptr, clear::kTarget, 0xFF808080u, 1.0f, 0);
      device_->SetSamplerState(0, SamplerState::MinFilter, filter);
      device_->SetSamplerState(0, SamplerState::MagFilter, filter);
      device_->SetTexture(0, texture.Get());
      UseTextured();
      DrawQuad(c.x0, c.y0, c.x1, c.y1, 0.5f, c.u0, c.v0, c.u1, c.v1);
      EXPECT_EQ(ReadBackBuffer(), pattern);
    }
  }
  device_->SetTexture(0, nullptr);
}

// A quad whose corners sit on pixel edges covers exactly the pixels inside, with the top-left
// one first in memory (row 0 is the top).
TEST_F(HalfPixelTest, RectangleCoversItsPixelsWithRowZeroAtTheTop) {
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  UseSolid(0xFFFF0000u);
  // Pixels x 8..23, y 4..11 in Direct3D's screen: edges half a pixel before the centres.
  auto clipX = [](float x) { return (x - 0.5f) / kSize * 2.0f - 1.0f; };
  auto clipY = [](float y) { return 1.0f - (y - 0.5f) / kSize * 2.0f; };
  const uint64_t drawsBefore = device_->GetDrawCallCount();
  DrawQuad(clipX(8), clipY(4), clipX(24), clipY(12));
  EXPECT_EQ(device_->GetDrawCallCount() - drawsBefore, 1u);  // the frame report's count
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(CountDifferent(image, kSize, 8, 4, 24, 12, 0xFFFF0000u), 0u);
  uint32_t red = 0;
  for (uint32_t p : image) red += p == 0xFFFF0000u ? 1 : 0;
  EXPECT_EQ(red, 16u * 8u);
}

// Clip-space coordinates of a Direct3D screen position on the 64 x 64 target.
float ClipX(float x) { return x / kSize * 2.0f - 1.0f; }
float ClipY(float y) { return 1.0f - y / kSize * 2.0f; }

uint32_t CountValue(const std::vector<uint32_t>& image, uint32_t value) {
  uint32_t count = 0;
  for (uint32_t p : image) count += p == value ? 1 : 0;
  return count;
}

using FacingTest = GlDeviceTest;

// Direct3D's front faces are the ones clockwise on the screen; kCcw culls the others.
TEST_F(FacingTest, CullModesFollowDirect3DWinding) {
  // On the screen (y down): right, then down-left is clockwise.
  const float clockwise[6] = {ClipX(10), ClipY(10), ClipX(50), ClipY(10), ClipX(10), ClipY(50)};
  const float counterClockwise[6] = {ClipX(10), ClipY(10), ClipX(10), ClipY(50), ClipX(50), ClipY(10)};
  struct Case {
    const char* name;
    const float* triangle;
    uint32_t cullMode;
    bool drawn;
  };
  const Case cases[] = {
      {"clockwise, no culling", clockwise, cull::kNone, true},
      {"clockwise, cull counter-clockwise", clockwise, cull::kCcw, true},
      {"clockwise, cull clockwise", clockwise, cull::kCw, false},
      {"counter-clockwise, no culling", counterClockwise, cull::kNone, true},
      {"counter-clockwise, cull counter-clockwise", counterClockwise, cull::kCcw, false},
      {"counter-clockwise, cull clockwise", counterClockwise, cull::kCw, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(RenderState::CullMode, c.cullMode);
    UseSolid(0xFF00FF00u);
    DrawTriangle(c.triangle);
    const uint32_t green = CountValue(ReadBackBuffer(), 0xFF00FF00u);
    if (c.drawn) {
      EXPECT_GT(green, 700u);
    } else {
      EXPECT_EQ(green, 0u);
    }
  }
}

// Two-sided stencil: the plain stencil states act on clockwise (front) faces, the CCW ones on the
// others.
TEST_F(FacingTest, TwoSidedStencilTakesTheCounterClockwiseStatesForBackFaces) {
  const float clockwiseLeft[6] = {ClipX(0), ClipY(0), ClipX(30), ClipY(0), ClipX(0), ClipY(64)};
  const float counterClockwiseRight[6] = {ClipX(64), ClipY(0), ClipX(34), ClipY(64), ClipX(64), ClipY(64)};
  device_->Clear(0, nullptr, clear::kTarget | clear::kStencil, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(RenderState::StencilEnable, 1);
  device_->SetRenderState(RenderState::TwoSidedStencilMode, 1);
  device_->SetRenderState(RenderState::StencilFunc, cmp::kAlways);
  device_->SetRenderState(RenderState::StencilRef, 5);
  device_->SetRenderState(RenderState::StencilPass, stencilop::kReplace);
  device_->SetRenderState(RenderState::CcwStencilFunc, cmp::kAlways);
  device_->SetRenderState(RenderState::CcwStencilPass, stencilop::kIncr);
  device_->SetRenderState(RenderState::ColorWriteEnable, 0);
  UseSolid(0xFFFFFFFFu);
  DrawTriangle(clockwiseLeft);
  DrawTriangle(counterClockwiseRight);
  device_->SetRenderState(RenderState::ColorWriteEnable, colorwrite::kAll);
  device_->SetRenderState(RenderState::TwoSidedStencilMode, 0);
  device_->SetRenderState(RenderState::StencilPass, stencilop::kKeep);
  device_->SetRenderState(RenderState::StencilFunc, cmp::kEqual);
  // Stencil 5 where the clockwise triangle was, 1 where the other one was.
  device_->SetRenderState(RenderState::StencilRef, 5);
  UseSolid(0xFFFF0000u);
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
  device_->SetRenderState(RenderState::StencilRef, 1);
  UseSolid(0xFF0000FFu);
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
  const std::vector<uint32_t> image = ReadBackBuffer();
  EXPECT_EQ(image[10 * kSize + 5], 0xFFFF0000u);   // inside the left triangle
  EXPECT_EQ(image[60 * kSize + 60], 0xFF0000FFu);  // inside the right triangle
  EXPECT_EQ(image[60 * kSize + 20], 0xFF000000u);  // in neither
  EXPECT_GT(CountValue(image, 0xFFFF0000u), 800u);
  EXPECT_GT(CountValue(image, 0xFF0000FFu), 800u);
}

using ClipPlaneTest = GlDeviceTest;

// Planes are in clip space and keep what lies on their positive side; only enabled ones clip.
TEST_F(ClipPlaneTest, EnabledPlanesRemoveTheirNegativeSide) {
  struct Case {
    const char* name;
    uint32_t index;
    float plane[4];
    uint32_t enable;
    int keptX0, keptY0, keptX1, keptY1;  // the pixels left drawn
  };
  const float pixel = 1.0f / kSize;  // half a pixel in clip units, so no centre lies on a plane
  const Case cases[] = {
      {"x >= 0 keeps the right half", 0, {1.0f, 0.0f, 0.0f, pixel}, 1u << 0, 32, 0, 64, 64},
      {"plane 3: y <= 0 keeps the bottom half", 3, {0.0f, -1.0f, 0.0f, pixel}, 1u << 3, 0, 32, 64, 64},
      {"set but not enabled", 1, {1.0f, 0.0f, 0.0f, pixel}, 0, 0, 0, 64, 64},
      {"another plane enabled", 2, {1.0f, 0.0f, 0.0f, pixel}, 1u << 4, 0, 0, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 6; ++i) device_->SetClipPlane(i, none);
    ASSERT_EQ(device_->SetClipPlane(c.index, c.plane), kOk);
    device_->SetRenderState(RenderState::ClipPlaneEnable, c.enable);
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    UseSolid(0xFFFFFF00u);
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
    const std::vector<uint32_t> image = ReadBackBuffer();
    const uint32_t keptPixels = static_cast<uint32_t>((c.keptX1 - c.keptX0) * (c.keptY1 - c.keptY0));
    EXPECT_EQ(CountDifferent(image, kSize, c.keptX0, c.keptY0, c.keptX1, c.keptY1, 0xFFFFFF00u), 0u);
    EXPECT_EQ(CountValue(image, 0xFFFFFF00u), keptPixels);
  }
  device_->SetRenderState(RenderState::ClipPlaneEnable, 0);
}

using DepthBiasTest = GlDeviceTest;

// Direct3D's bias is in depth units (for D24S8, 2^-24 is one step), so a tiny negative bias
// moves a coplanar quad in front and a positive one behind.
TEST_F(DepthBiasTest, BiasResolvesCoplanarQuads) {
  struct Case {
    const char* name;
    float bias;
    uint32_t winner;
  };
  const Case cases[] = {
      {"no bias: the first quad stays", 0.0f, 0xFFFF0000u},
      {"16 depth steps towards the viewer", -1.0f / (1 << 20), 0xFF00FF00u},
      {"a thousandth towards the viewer", -1.0e-3f, 0xFF00FF00u},
      {"away from the viewer", 1.0e-3f, 0xFFFF0000u},
  };
  device_->SetRenderState(RenderState::ZEnable, 1);
  device_->SetRenderState(RenderState::ZFunc, cmp::kLess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    device_->SetRenderState(RenderState::DepthBias, 0);
    UseSolid(0xFFFF0000u);
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.375f);
    device_->SetRenderState(RenderState::DepthBias, FloatBits(c.bias));
    UseSolid(0xFF00FF00u);
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.375f);
    const std::vector<uint32_t> image = ReadBackBuffer();
    EXPECT_EQ(CountValue(image, c.winner), kSize * kSize);
  }
  device_->SetRenderState(RenderState::DepthBias, 0);
}

using AlphaTestTest = GlDeviceTest;

// The alpha test compares the 8-bit alpha a target would store with the reference.
TEST_F(AlphaTestTest, DiscardsFragmentsFailingTheComparison) {
  struct Case {
    uint32_t enable;
    uint32_t func;
    uint32_t ref;
    uint32_t alpha;
    bool drawn;
  };
  const Case cases[] = {
      {1, cmp::kGreater, 128, 129, true},   {1, cmp::kGreater, 128, 128, false},
      {1, cmp::kLess, 128, 127, true},      {1, cmp::kLess, 128, 128, false},
      {1, cmp::kEqual, 100, 100, true},     {1, cmp::kEqual, 100, 101, false},
      {1, cmp::kNotEqual, 100, 100, false}, {1, cmp::kGreaterEqual, 255, 255, true},
      {1, cmp::kLessEqual, 0, 1, false},    {1, cmp::kNever, 0, 255, false},
      {1, cmp::kAlways, 255, 0, true},      {0, cmp::kNever, 0, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable " << c.enable << " func " << c.func << " ref " << c.ref << " alpha "
                                    << c.alpha);
    device_->Clear(0, nullptr, clear::kTarget, 0x00000000u, 1.0f, 0);
    device_->SetRenderState(RenderState::AlphaTestEnable, c.enable);
    device_->SetRenderState(RenderState::AlphaFunc, c.func);
    device_->SetRenderState(RenderState::AlphaRef, c.ref);
    UseSolid((c.alpha << 24) | 0x00FFFFFFu);
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
    const uint32_t expected = c.drawn ? (c.alpha << 24) | 0x00FFFFFFu : 0u;
    EXPECT_EQ(CountValue(ReadBackBuffer(), expected), kSize * kSize);
  }
  device_->SetRenderState(RenderState::AlphaTestEnable, 0);
}

}  // namespace
}  // namespace devicekit::gl::test
