// The sample arena drawn through the renderer's interface on GL (EGL surfaceless, llvmpipe): the
// south room with a point light, a shadowed spot projector and the sun's three cascades goes
// through every stage of the scene frame pipeline into the back buffer's set. GL reports no error,
// the frame counts every light and shadow slot as the null device does, every linear depth the
// depth pre-pass wrote is a finite number, and the picture is not black. Skipped without an EGL
// display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace qv::test {
namespace {

// What the render thread read back from the back buffer's set after a frame.
struct ReadBack {
  bool read = false;
  std::vector<uint32_t> colour;    // A8R8G8B8
  std::vector<float> linearDepth;  // R32F
  uint64_t glErrors = 0;
};

// Copies a render-target texture of `format` into `out` row by row; false when any step fails.
template <typename Texel>
bool ReadTarget(devicekit::IDevice& device, devicekit::ITexture* texture, devicekit::Format format,
                uint32_t width, uint32_t height, std::vector<Texel>& out) {
  if (texture == nullptr) return false;
  devicekit::ITexture* staging = nullptr;
  if (device.CreateTexture(width, height, 1, 0, format, devicekit::Pool::SystemMem, &staging) !=
      devicekit::kOk) {
    return false;
  }
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  texture->GetSurfaceLevel(0, &source);
  staging->GetSurfaceLevel(0, &destination);
  bool ok = source != nullptr && destination != nullptr &&
            device.GetRenderTargetData(source, destination) == devicekit::kOk;
  devicekit::LockedRect locked;
  if (ok && staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly) == devicekit::kOk) {
    out.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(&out[size_t{y} * width],
                  static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch, width * sizeof(Texel));
    }
    staging->UnlockRect(0);
  } else {
    ok = false;
  }
  if (source != nullptr) source->Release();
  if (destination != nullptr) destination->Release();
  staging->Release();
  return ok;
}

// Render thread, after the frame's end and before its present: the back buffer itself and the
// linear depth of its set.
void ReadBackBufferSet(ReadBack* out) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  CRenderTargetSet* set = GetBackBufferTargetSet();
  if (device == nullptr || set == nullptr) return;
  const uint32_t w = set->GetWidth();
  const uint32_t h = set->GetHeight();
  std::vector<BackBufferPixel> pixels(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      pixels[size_t{y} * w + x].x = x;
      pixels[size_t{y} * w + x].y = y;
    }
  }
  out->read =
      ReadBackBufferPixels(*device, pixels) && ReadTarget(*device, set->GetTexture(target_kind::kLinearDepth),
                                                          devicekit::Format::R32F, w, h, out->linearDepth);
  for (const BackBufferPixel& pixel : pixels) out->colour.push_back(pixel.argb);
  out->glErrors = devicekit::gl::GetGlErrorCount(device);
}

class RendererSceneGlTest : public ArenaSceneTest {
 protected:
  void SetUp() override {
    if (!StartRenderer(DeviceBackendKind::kGl)) {
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    }
  }
};

TEST_F(RendererSceneGlTest, TheSunlitRoomRendersWithoutErrorsIntoFiniteNonBlackPixels) {
  LoadArena();
  AddRoomLights();
  const RenderSceneParams params = SunlitSceneParams();
  DrawUntilLoaded(params, 3);
  ASSERT_FALSE(HasFatalFailure());

  ReadBack back;
  IRenderer& r = renderer;
  ASSERT_TRUE(r.BeginFrame());
  r.BeginTarget(nullptr, 0, 0, nullptr, 0);
  r.BeginPerspectiveView(SouthRoomCamera(), 1.4f, 1.05f, NormalisedRect{}, 1.0f, 5000.0f);
  r.Clear(devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xff000000u);
  r.CRenderScene(params, nullptr);
  r.EndView();
  r.EndTarget(0);
  r.EndFrame();
  GetRenderCommandQueue().PostCall(&ReadBackBufferSet, &back);
  GetRenderCommandQueue().Kick();
  renderer.Present(0);
  renderer.Sync();

  EXPECT_EQ(stats.counts.lightsDrawn, 3u);
  EXPECT_EQ(stats.counts.shadowLights, 3u);
  ASSERT_TRUE(back.read) << "the back buffer's set could not be read back";
  EXPECT_EQ(back.glErrors, 0u) << "GL reported errors (see the log)";
  size_t notFinite = 0;
  for (float depth : back.linearDepth) notFinite += std::isfinite(depth) ? 0 : 1;
  EXPECT_EQ(notFinite, 0u) << "of " << back.linearDepth.size() << " linear depths";
  size_t lit = 0;
  for (uint32_t argb : back.colour) lit += (argb & 0x00FFFFFFu) != 0 ? 1 : 0;
  EXPECT_GT(lit, back.colour.size() / 2) << "most of the room is lit";
}

}  // namespace
}  // namespace qv::test
