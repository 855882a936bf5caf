// An overlay on the GL device (llvmpipe, EGL surfaceless): the layer drawn by the default back end
// into a 256 x 256 screen view lights exactly the pixels of its rectangle in its colour. Skipped
// where no EGL display can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/overlay/OverlayDraw.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/drawprim/DrawPrimDevices.h"
#include "tests/render/drawprim/DrawPrimScene.h"

namespace qv::test {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// The set's colour after its target ends, 0xAARRGGBB, rows top first.
std::vector<uint32_t> ReadSet(DrawPrimScene& scene, devicekit::IDevice* device) {
  scene.DropTo(RenderMachineState::kInFrame);
  std::vector<uint32_t> pixels;
  devicekit::ITexture* staging = nullptr;
  if (device->CreateTexture(kSceneSize, kSceneSize, 1, 0, devicekit::Format::A8R8G8B8,
                            devicekit::Pool::SystemMem, &staging) != devicekit::kOk) {
    ADD_FAILURE() << "no staging texture";
    return pixels;
  }
  devicekit::ISurface* source = nullptr;
  devicekit::ISurface* destination = nullptr;
  scene.Set()->GetColorTexture()->GetSurfaceLevel(0, &source);
  staging->GetSurfaceLevel(0, &destination);
  EXPECT_EQ(device->GetRenderTargetData(source, destination), devicekit::kOk);
  devicekit::LockedRect locked;
  EXPECT_EQ(staging->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly), devicekit::kOk);
  pixels.resize(kSceneSize * kSceneSize);
  for (uint32_t y = 0; y < kSceneSize; ++y) {
    std::memcpy(&pixels[y * kSceneSize],
                static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                kSceneSize * sizeof(uint32_t));
  }
  staging->UnlockRect(0);
  source->Release();
  destination->Release();
  staging->Release();
  return pixels;
}

TEST(OverlayGl, ALayerLightsThePixelsOfItsRectangle) {
  GlDrawPrimDevice gl;
  gl.Make();
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  DrawPrimScene scene;
  scene.Build();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  ASSERT_EQ(gl.device->Clear(0, nullptr, devicekit::clear::kTarget, kBlack, 1.0f, 0), devicekit::kOk);
  {
    COverlayItem item(nullptr, nullptr, 4, 0);
    item.SetDestRect(0.25f, 0.25f, 0.75f, 0.75f);
    item.SetColor(0xFFFF0000u);
    COverlayList::Insert(&item);
    DrawOverlayLayer(GetOverlayList(), 4);
  }
  const std::vector<uint32_t> pixels = ReadSet(scene, gl.device);
  ASSERT_EQ(pixels.size(), kSceneSize * kSceneSize);
  // Pixels 64 to 191 on both axes: the rectangle's edges at 64 and 192.
  const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kSceneSize + x]; };
  for (const auto& [x, y] : {std::pair{64u, 64u}, {191u, 191u}, {128u, 100u}}) {
    EXPECT_EQ(at(x, y), 0xFFFF0000u) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{63u, 128u}, {192u, 128u}, {128u, 63u}, {128u, 192u}, {0u, 0u}}) {
    EXPECT_EQ(at(x, y), kBlack) << x << "," << y;
  }
  scene.Unwind();
  EXPECT_EQ(devicekit::gl::GetGlErrorCount(gl.device), 0u) << "GL reported errors (see the log)";
  gl.Release();
}

}  // namespace
}  // namespace qv::test
