// Clears, fills and copies through the device, read back as the engine reads targets back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

// Drives the device's clear, fill, copy, present and gamma ramp calls and checks their outcome in
// two ways: by reading pixels back, and by taking the calls the null device has logged. ReadBack
// copies a render target into a SystemMem surface of the same size and format and returns its
// pixels row by row without padding, so pixel (x, y) is at y * width + x. The expected coordinates
// rely on the device's back buffer being 64 by 48. Pixels are handled as 32-bit words, so a target
// passed to ReadBack needs a four-byte format.
class NullTargets : public NullDeviceTest {
 protected:
  // The pixels of a render target, through GetRenderTargetData into a SystemMem surface.
  std::vector<uint32_t> ReadBack(ISurface* target) {
    SurfaceDesc desc;
    EXPECT_EQ(target->GetDesc(&desc), kOk);
    ISurface* copy = nullptr;
    EXPECT_EQ(
        device_->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, Pool::SystemMem, &copy),
        kOk);
    EXPECT_EQ(device_->GetRenderTargetData(target, copy), kOk);
    std::vector<uint32_t> pixels(desc.width * desc.height);
    LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
    for (uint32_t y = 0; y < desc.height; ++y) {
      // Rows are copied one at a time because locked.pitch is in bytes and may be larger than
      // width * 4; one memcpy over the whole surface would then shift every row after the first.
      std::memcpy(&pixels[y * desc.width], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                  desc.width * 4);
    }
    copy->UnlockRect();
    copy->Release();
    return pixels;
  }

  // The returned pointer is borrowed: the reference GetBackBuffer gave is dropped here, so callers
  // must not release it.
  ISurface* BackBuffer() {
    ISurface* back = nullptr;
    device_->GetBackBuffer(&back);
    back->Release();  // the device keeps it
    return back;
  }
};

// The device's viewport and scissor state limit Clear; the colour write mask does not.
TEST_F(NullTargets, ClearFollowsViewportAndScissorNotTheWriteMask) {
  // Runs before the viewport and scissor are narrowed, so the whole buffer gets a known black to
  // compare with. It is also the first of the two Clear calls counted at the end.
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0), kOk);
  ASSERT_EQ(device_->SetViewport(Viewport{8, 4, 40, 30, 0, 1}), kOk);
  ASSERT_EQ(device_->SetScissorRect(Rect{0, 10, 20, 48}), kOk);
  ASSERT_EQ(device_->SetRenderState(RenderState::ScissorTestEnable, 1), kOk);
  ASSERT_EQ(device_->SetRenderState(RenderState::ColorWriteEnable, 0), kOk);
  // The first rectangle, cut by viewport and scissor, leaves x 8..19 and y 10..19, which is 120
  // green pixels. The second starts at x 30, past the scissor's right edge of 20, so it must add
  // nothing.
  const Rect rects[] = {{0, 0, 64, 20}, {30, 30, 60, 40}};
  ASSERT_EQ(device_->Clear(2, rects, clear::kTarget, 0xFF00FF00u, 1.0f, 0), kOk);
  const std::vector<uint32_t> pixels = ReadBack(BackBuffer());
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const bool inViewport = x >= 8 && x < 48 && y >= 4 && y < 34;
      // Two comparisons are enough, as the scissor's left edge 0 and bottom edge 48 are the edges
      // of the image.
      const bool inScissor = x < 20 && y >= 10;
      bool inRect = false;
      for (const Rect& r : rects)
        inRect = inRect || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      const uint32_t expected = inViewport && inScissor && inRect ? 0xFF00FF00u : 0xFF000000u;
      ASSERT_EQ(pixels[y * 64 + x], expected) << x << "," << y;
    }
  }
  const std::vector<Call> clears = TakeCalls(CallKind::Clear);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[1].args[0], 2u);
  EXPECT_EQ(clears[1].args[2], 0xFF00FF00u);
  // The logged rect is the first of the two passed: its bottom is 20, the second's is 40.
  EXPECT_EQ(clears[1].rect.bottom, 20);
}

// Setting a new first target brings the viewport to its size; every bound target is cleared.
TEST_F(NullTargets, NewFirstTargetResetsViewportAndClearReachesEveryTarget) {
  // Fits neither target, so the 32 by 16 viewport read below can come only from SetRenderTarget.
  ASSERT_EQ(device_->SetViewport(Viewport{1, 1, 10, 10, 0, 1}), kOk);
  ITexture* first = nullptr;
  ITexture* second = nullptr;
  ASSERT_EQ(device_->CreateTexture(32, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &first),
            kOk);
  ASSERT_EQ(device_->CreateTexture(32, 16, 1, usage::kRenderTarget, Format::R32F, Pool::Default, &second),
            kOk);
  ISurface* firstLevel = nullptr;
  ISurface* secondLevel = nullptr;
  first->GetSurfaceLevel(0, &firstLevel);
  second->GetSurfaceLevel(0, &secondLevel);
  ASSERT_EQ(device_->SetRenderTarget(0, firstLevel), kOk);
  ASSERT_EQ(device_->SetRenderTarget(1, secondLevel), kOk);
  Viewport viewport;
  ASSERT_EQ(device_->GetViewport(&viewport), kOk);
  EXPECT_EQ(viewport.x, 0u);
  EXPECT_EQ(viewport.width, 32u);
  EXPECT_EQ(viewport.height, 16u);
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0x80FF0000u, 0.5f, 0), kOk);
  // Index 511 is the bottom right pixel. The old viewport ended at x 11, y 11, so a Clear still
  // limited by it would miss this pixel.
  EXPECT_EQ(ReadBack(firstLevel)[32 * 16 - 1], 0x80FF0000u);
  float red = 0;
  const uint32_t word = ReadBack(secondLevel)[0];
  // R32F holds the red channel as a float, so the clear colour's red byte 0xFF arrives as 1.0. The
  // bits are moved with memcpy because reading a uint32_t through a float pointer breaks the
  // aliasing rules.
  std::memcpy(&red, &word, 4);
  EXPECT_EQ(red, 1.0f);
  // The back buffer, no longer bound, kept its zeros.
  EXPECT_EQ(ReadBack(BackBuffer())[0], 0u);
  firstLevel->Release();
  secondLevel->Release();
  first->Release();
  second->Release();
}

TEST_F(NullTargets, StretchRectAndColorFillThroughTheDevice) {
  ISurface* back = BackBuffer();
  const Rect left{0, 0, 32, 48};
  ASSERT_EQ(device_->ColorFill(back, &left, 0xFFFF0000u), kOk);
  ITexture* half = nullptr;
  ASSERT_EQ(device_->CreateTexture(32, 24, 1, usage::kRenderTarget, Format::X8R8G8B8, Pool::Default, &half),
            kOk);
  ISurface* level = nullptr;
  half->GetSurfaceLevel(0, &level);
  // Null rectangles stand for the whole surfaces, so 64 by 48 shrinks to 32 by 24 and each pixel
  // covers two source columns. Column 15 comes from columns 30 and 31, inside the red half; column
  // 16 comes from 32 and 33, which ColorFill left alone.
  ASSERT_EQ(device_->StretchRect(back, nullptr, level, nullptr, TextureFilter::None), kOk);
  const std::vector<uint32_t> pixels = ReadBack(level);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[15], 0xFFFF0000u);
  EXPECT_EQ(pixels[16], 0xFF000000u);  // opaque: the destination has no alpha
  const std::vector<Call> stretches = TakeCalls(CallKind::StretchRect);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].object, back);
  EXPECT_EQ(stretches[0].object2, level);
  level->Release();
  half->Release();
}

TEST_F(NullTargets, FrontBufferHoldsTheLastPresentedImage) {
  ISurface* copy = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(64, 48, Format::A8R8G8B8, Pool::SystemMem, &copy), kOk);
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, 0xFF123456u, 1.0f, 0), kOk);
  ASSERT_EQ(device_->Present(), kOk);
  // Changes the back buffer after Present. If GetFrontBufferData read the back buffer, the pixel
  // below would be 0xFF654321.
  ASSERT_EQ(device_->Clear(0, nullptr, clear::kTarget, 0xFF654321u, 1.0f, 0), kOk);
  ASSERT_EQ(device_->GetFrontBufferData(copy), kOk);
  LockedRect locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
  uint32_t pixel = 0;
  std::memcpy(&pixel, static_cast<uint8_t*>(locked.bits) + 47 * locked.pitch + 63 * 4, 4);
  EXPECT_EQ(pixel, 0xFF123456u);
  copy->UnlockRect();
  ISurface* small = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 48, Format::A8R8G8B8, Pool::SystemMem, &small), kOk);
  EXPECT_EQ(device_->GetFrontBufferData(small), kErrInvalidCall);
  small->Release();
  copy->Release();
}

TEST_F(NullTargets, UpdateTextureAndSurfaceCopyIntoDeviceMemory) {
  ITexture* staging = nullptr;
  ITexture* target = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 0, 0, Format::A8R8G8B8, Pool::SystemMem, &staging), kOk);
  ASSERT_EQ(device_->CreateTexture(8, 8, 0, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &target),
            kOk);
  for (uint32_t level = 0; level < staging->GetLevelCount(); ++level) {
    LockedRect locked;
    ASSERT_EQ(staging->LockRect(level, &locked, nullptr, 0), kOk);
    // The level number goes into the low byte of the level's first pixel, so level 2 holds
    // 0xFF000002 and a copy from the wrong level shows up.
    const uint32_t value = 0xFF000000u | level;
    std::memcpy(locked.bits, &value, 4);
    staging->UnlockRect(level);
  }
  ASSERT_EQ(device_->UpdateTexture(staging, target), kOk);
  ISurface* level2 = nullptr;
  target->GetSurfaceLevel(2, &level2);
  EXPECT_EQ(ReadBack(level2)[0], 0xFF000002u);
  ISurface* staged0 = nullptr;
  staging->GetSurfaceLevel(0, &staged0);
  ISurface* target0 = nullptr;
  target->GetSurfaceLevel(0, &target0);
  const Rect corner{0, 0, 1, 1};
  const Point at{7, 7};
  ASSERT_EQ(device_->UpdateSurface(staged0, &corner, target0, &at), kOk);
  // Point (7, 7) in an 8 pixel wide level is index 7 * 8 + 7 = 63.
  EXPECT_EQ(ReadBack(target0)[63], 0xFF000000u);
  // Column 8 is one past the last, so even a 1 by 1 source does not fit and the call is refused
  // rather than clipped.
  const Point outside{8, 7};
  EXPECT_EQ(device_->UpdateSurface(staged0, &corner, target0, &outside), kErrInvalidCall);
  for (IObject* object : std::initializer_list<IObject*>{level2, staged0, target0, staging, target})
    object->Release();
}

TEST_F(NullTargets, GammaRampIsKept) {
  GammaRamp ramp;
  device_->GetGammaRamp(&ramp);
  EXPECT_EQ(ramp.green[255], 65535);  // identity at start
  // The identity ramp spreads 256 entries over 16 bits in steps of 257: entry 1 is 257 and entry
  // 255 is 255 * 257 = 65535.
  EXPECT_EQ(ramp.red[1], 257);
  for (uint32_t i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = 1000;
  device_->SetGammaRamp(0, ramp);
  GammaRamp kept;
  device_->GetGammaRamp(&kept);
  EXPECT_EQ(std::memcmp(&kept, &ramp, sizeof ramp), 0);
  EXPECT_EQ(TakeCalls(CallKind::SetGammaRamp).size(), 1u);
}

}  // namespace
}  // namespace devicekit::null
