// Clear as Direct3D does it: the write masks do not apply, and only the viewport (cut by the
// scissor rectangle while the scissor test is on, and by the rectangles given) is cleared. GL's
// own clear does the opposite on both counts.
#include "GlTestSupport.h"

namespace devicekit::gl::test {
namespace {

using ClearTest = GlDeviceTest;

// Clears a real device's target, reads the pixels back and counts those that differ from the
// expected colour. Depth and stencil are not read back; they are probed by drawing quads that pass
// or fail against them. Render states stay set on the device between calls, so each test first
// brings the target, and where needed the viewport and scissor, to a known start.
TEST_F(ClearTest, WriteMasksDoNotApply) {
  // Starts from depth 1.0 and stencil 0, so the 0.25 and 7 probed later can come only from the
  // second clear.
  device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, 0xFF000000u, 1.0f, 0);
  // With all three write masks at 0, a clear that obeyed them would leave the black, 1.0 and 0
  // from above.
  device_->SetRenderState(RenderState::ColorWriteEnable, 0);
  device_->SetRenderState(RenderState::ZWriteEnable, 0);
  device_->SetRenderState(RenderState::StencilWriteMask, 0);
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer | clear::kStencil, 0xFF336699u, 0.25f, 7),
            kOk);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, 0xFF336699u), 0u);

  // The depth is 0.25 and the stencil 7 everywhere: a quad behind fails, one in front passes
  // where the stencil equals 7.
  device_->SetRenderState(RenderState::ColorWriteEnable, colorwrite::kAll);
  device_->SetRenderState(RenderState::ZEnable, 1);
  // With kLess, the quad at 0.5 fails against 0.25 and the one at 0.125 passes. ZWriteEnable is
  // still 0, so neither draw alters the depth being probed.
  device_->SetRenderState(RenderState::ZFunc, cmp::kLess);
  UseSolid(0xFFFF0000u);
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, 0xFF336699u), 0u);
  device_->SetRenderState(RenderState::StencilEnable, 1);
  device_->SetRenderState(RenderState::StencilFunc, cmp::kEqual);
  // The comparison is for equality, so a stencil value other than 7 would keep the second quad
  // from turning the target red.
  device_->SetRenderState(RenderState::StencilRef, 7);
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.125f);
  EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, 0xFFFF0000u), 0u);
}

// The masks Clear forced on are the engine's again at the next draw.
TEST_F(ClearTest, DrawsAfterAClearKeepTheirMasksAndScissor) {
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(RenderState::ColorWriteEnable, colorwrite::kRed | colorwrite::kAlpha);
  device_->SetRenderState(RenderState::ScissorTestEnable, 1);
  ASSERT_EQ(device_->SetScissorRect(Rect{0, 0, 32, 64}), kOk);
  // Blue is masked off at this point, so the clear has to lift the mask to write it. If the mask
  // then stayed lifted, the white quad would leave 0xFFFFFFFF on the left half.
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, 0xFF0000FFu, 1.0f, 0), kOk);
  UseSolid(0xFFFFFFFFu);
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
  const std::vector<uint32_t> image = ReadBackBuffer();
  // Left: blue from the clear, red added by the draw (green and blue masked); right: the clear
  // never reached it and neither did the draw.
  EXPECT_EQ(CountDifferent(image, kSize, 0, 0, 32, kSize, 0xFFFF00FFu), 0u);
  EXPECT_EQ(CountDifferent(image, kSize, 32, 0, kSize, kSize, 0xFF000000u), 0u);
}

TEST_F(ClearTest, ClearsOnlyTheViewportScissorAndRectangles) {
  struct Case {
    const char* name;
    Viewport viewport;
    bool scissorOn;
    Rect scissor;
    std::vector<Rect> rects;
  };
  // In the case that combines all three, the viewport spans 8 to 56 both ways, the scissor keeps
  // rows 20 to 40 and the rectangle starts at column 30. What remains is 26 by 20, or 520 white
  // pixels.
  const Case cases[] = {
      {"whole target", {0, 0, 64, 64, 0.0f, 1.0f}, false, {}, {}},
      {"viewport", {16, 8, 32, 24, 0.0f, 1.0f}, false, {}, {}},
      {"scissor", {0, 0, 64, 64, 0.0f, 1.0f}, true, {4, 4, 20, 30}, {}},
      {"scissor set but off", {0, 0, 64, 64, 0.0f, 1.0f}, false, {4, 4, 20, 30}, {}},
      {"rectangles cut by the viewport", {16, 16, 32, 32, 0.0f, 1.0f}, false, {}, {{0, 0, 24, 24}, {40, 40, 64, 64}}},
      {"viewport, scissor and a rectangle", {8, 8, 48, 48, 0.0f, 1.0f}, true, {0, 20, 64, 40}, {{30, 0, 64, 64}}},
      {"rectangle outside the viewport", {0, 0, 32, 32, 0.0f, 1.0f}, false, {}, {{40, 40, 50, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scissor and viewport are opened up before the black clear. Otherwise it would be cut to the
    // previous case's area and white pixels from that case would survive.
    device_->SetRenderState(RenderState::ScissorTestEnable, 0);
    device_->SetViewport(Viewport{0, 0, kSize, kSize, 0.0f, 1.0f});
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->SetViewport(c.viewport), kOk);
    device_->SetScissorRect(c.scissor);
    device_->SetRenderState(RenderState::ScissorTestEnable, c.scissorOn ? 1 : 0);
    // Without rectangles the count is 0 and the pointer null, which clears the whole permitted
    // area. A rectangle wholly outside the viewport still answers kOk and clears nothing.
    ASSERT_EQ(device_->Clear(static_cast<uint32_t>(c.rects.size()), c.rects.empty() ? nullptr : c.rects.data(),
                             clear::kTarget, 0xFFFFFFFFu, 1.0f, 0),
              kOk);
    const std::vector<uint32_t> image = ReadBackBuffer();
    // Right and bottom are exclusive, so a rectangle from 4 to 20 covers columns 4 to 19.
    auto inside = [](const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    const Rect view{static_cast<int32_t>(c.viewport.x), static_cast<int32_t>(c.viewport.y),
                    static_cast<int32_t>(c.viewport.x + c.viewport.width),
                    static_cast<int32_t>(c.viewport.y + c.viewport.height)};
    uint32_t wrong = 0;
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      for (int x = 0; x < static_cast<int>(kSize); ++x) {
        // A pixel must lie in the viewport and, while the test is on, in the scissor. If
        // rectangles are given, being in one of them is enough.
        bool cleared = inside(view, x, y) && (!c.scissorOn || inside(c.scissor, x, y));
        if (!c.rects.empty()) {
          bool inRect = false;
          for (const Rect& r : c.rects) inRect = inRect || inside(r, x, y);
          cleared = cleared && inRect;
        }
        const uint32_t expected = cleared ? 0xFFFFFFFFu : 0xFF000000u;
        // Mismatches are added up and checked once per case, so a wrong area gives one failure
        // with a count instead of thousands of messages.
        if (image[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  device_->SetRenderState(RenderState::ScissorTestEnable, 0);
}

TEST_F(ClearTest, RefusesWhatItCannotClear) {
  // Keeps a reference to the depth surface while it is detached below, so that the same surface
  // can be put back at the end.
  Ref<ISurface> depth;
  ASSERT_EQ(device_->GetDepthStencilSurface(depth.Out()), kOk);
  const Rect rect{0, 0, 8, 8};
  // A count of 1 promises a rectangle, so a null pointer is refused. The next two calls fail on a
  // flag bit outside target, depth and stencil, and on a depth above 1.
  EXPECT_EQ(device_->Clear(1, nullptr, clear::kTarget, 0, 1.0f, 0), kErrInvalidCall);
  EXPECT_EQ(device_->Clear(0, nullptr, 0x8, 0, 1.0f, 0), kErrInvalidCall);
  EXPECT_EQ(device_->Clear(1, &rect, clear::kZBuffer, 0, 1.5f, 0), kErrInvalidCall);
  ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), kOk);
  EXPECT_EQ(device_->Clear(0, nullptr, clear::kZBuffer, 0, 1.0f, 0), kErrInvalidCall);
  EXPECT_EQ(device_->Clear(0, nullptr, clear::kStencil, 0, 1.0f, 0), kErrInvalidCall);
  // Without a depth surface only the depth and stencil clears are refused; the colour target can
  // still be cleared.
  EXPECT_EQ(device_->Clear(0, nullptr, clear::kTarget, 0, 1.0f, 0), kOk);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth.Get()), kOk);
}

}  // namespace
}  // namespace devicekit::gl::test
