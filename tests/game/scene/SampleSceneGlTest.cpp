// The game's frame of the sample scene on GL (EGL surfaceless, llvmpipe) through the process's
// renderer, from the player's first camera: GL reports no error, every pixel of the picture is
// opaque and most are lit, and the sun reaches the floor before the door only where its way passes
// through the door: with the sun turned off, the floor where the shaft lands loses more light than
// the floor beside it in the dividing wall's shadow. The window on the dividing wall shows the
// sub-view's picture: with the sub-view off it shows the wall. Skipped without an EGL display.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "game/GameCamera.h"
#include "game/GameFrame.h"
#include "game/GameHud.h"
#include "game/SampleScene.h"
#include "game/SampleSceneLights.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace game {
namespace {

struct Picture {
  bool read = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;
  uint64_t glErrors = 0;
};

// Render thread, after the frame's end and before its present.
void ReadPicture(Picture* out) {
  qv::CRenderTargetSet* set = qv::GetBackBufferTargetSet();
  devicekit::IDevice* device = qv::GetRenderDevice().GetDevice();
  if (device == nullptr || set == nullptr) return;
  out->width = set->GetWidth();
  out->height = set->GetHeight();
  std::vector<qv::BackBufferPixel> pixels(size_t{out->width} * out->height);
  for (uint32_t y = 0; y < out->height; ++y) {
    for (uint32_t x = 0; x < out->width; ++x) {
      pixels[size_t{y} * out->width + x].x = x;
      pixels[size_t{y} * out->width + x].y = y;
    }
  }
  out->read = qv::ReadBackBufferPixels(*device, pixels);
  for (const qv::BackBufferPixel& pixel : pixels) out->argb.push_back(pixel.argb);
  out->glErrors = devicekit::gl::GetGlErrorCount(device);
}

qv::RigidTransform FirstCamera() { return FollowCamera(qv::Vec3{}, qv::Vec3{0.0f, 0.0f, 1.0f}); }

// The pixel a world point falls on in the first camera's view of a width x height target.
bool PixelOf(const qv::Vec3& p, uint32_t width, uint32_t height, uint32_t* x, uint32_t* y) {
  const qv::RigidTransform eye = FirstCamera();
  const qv::Vec3 local = eye.rotation.Conjugate().RotateVector(p - eye.position);
  if (local.z <= kCameraNear) return false;
  const float nx = local.x / (local.z * std::tan(kCameraFovX / 2));
  const float ny = local.y / (local.z * std::tan(VerticalFieldOfView(kCameraFovX, width, height) / 2));
  if (std::fabs(nx) >= 1.0f || std::fabs(ny) >= 1.0f) return false;
  *x = static_cast<uint32_t>((nx + 1.0f) * 0.5f * static_cast<float>(width));
  *y = static_cast<uint32_t>((1.0f - ny) * 0.5f * static_cast<float>(height));
  return true;
}

// Mean of red, green and blue over a 5 x 5 block around the pixel.
float Brightness(const Picture& picture, uint32_t cx, uint32_t cy) {
  float sum = 0.0f;
  int count = 0;
  for (uint32_t y = cy - 2; y <= cy + 2; ++y) {
    for (uint32_t x = cx - 2; x <= cx + 2; ++x) {
      if (x >= picture.width || y >= picture.height) continue;
      const uint32_t c = picture.argb[size_t{y} * picture.width + x];
      sum += static_cast<float>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3.0f;
      ++count;
    }
  }
  return count != 0 ? sum / static_cast<float>(count) : 0.0f;
}

// How far the colours of a 5 x 5 block around the pixel differ between two pictures (the mean of
// the absolute differences of red, green and blue).
float Difference(const Picture& a, const Picture& b, uint32_t cx, uint32_t cy) {
  float sum = 0.0f;
  int count = 0;
  for (uint32_t y = cy - 2; y <= cy + 2; ++y) {
    for (uint32_t x = cx - 2; x <= cx + 2; ++x) {
      if (x >= a.width || y >= a.height) continue;
      const uint32_t p = a.argb[size_t{y} * a.width + x];
      const uint32_t q = b.argb[size_t{y} * b.width + x];
      for (int shift = 0; shift <= 16; shift += 8) {
        sum += std::fabs(static_cast<float>((p >> shift) & 0xFF) - static_cast<float>((q >> shift) & 0xFF)) /
               3.0f;
      }
      ++count;
    }
  }
  return count != 0 ? sum / static_cast<float>(count) : 0.0f;
}

// Where the sun's way through the middle of the door meets the floor.
qv::Vec3 SunPatch() {
  const qv::Vec3 sun = SampleSunDirection();
  const qv::Vec3 door{(kDoorOpening.min.x + kDoorOpening.max.x) / 2,
                      (kDoorOpening.min.y + kDoorOpening.max.y) / 2,
                      (kDoorOpening.min.z + kDoorOpening.max.z) / 2};
  return door - (door.y / sun.y) * sun;
}

class SampleSceneGlTest : public qv::test::ArenaSceneTest {
 protected:
  static constexpr uint32_t kPictureWidth = 320;
  static constexpr uint32_t kPictureHeight = 180;

  void SetUp() override {
    if (!StartGl())
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    LoadArena();
    scene.Start(&renderer, nullptr);
  }
  void TearDown() override {
    scene.Stop();
    ArenaSceneTest::TearDown();
  }

  bool StartGl() {
    if (!StartRenderer(qv::DeviceBackendKind::kGl)) return false;
    // The picture at the game's shape (16 : 9).
    renderer.ShutdownVideo();
    qv::DeviceSettings settings;
    settings.width = kPictureWidth;
    settings.height = kPictureHeight;
    settings.vsync = 0;
    return renderer.SetVideoMode(settings) == 0;
  }

  // One frame of the game's with the parameters; the picture read back before its present.
  Picture DrawGameFrame(const qv::RenderSceneParams& params) {
    frame.SetSceneParams(params);
    Picture picture;
    EXPECT_TRUE(frame.Draw(renderer, nullptr, FirstCamera(), {}, hud, 0.0f, 0xff204060u));
    qv::GetRenderCommandQueue().PostCall(&ReadPicture, &picture);
    qv::GetRenderCommandQueue().Kick();
    renderer.Present(0);
    renderer.Sync();
    return picture;
  }

  CSampleScene scene;
  CGameHud hud;
  CGameFrame frame;
};

TEST_F(SampleSceneGlTest, TheSunShinesThroughTheDoorAndTheWindowShowsTheSubViewWithoutGlErrors) {
  // The arena's meshes and the lights' materials load over the first frames.
  for (int i = 0; i < 60; ++i) DrawGameFrame(scene.GetParams());
  const Picture sunlit = DrawGameFrame(scene.GetParams());
  qv::RenderSceneParams withoutSun = scene.GetParams();
  withoutSun.outdoorLight.enable = 0;
  const Picture sunless = DrawGameFrame(withoutSun);
  qv::RenderSceneParams withoutSubView = scene.GetParams();
  withoutSubView.subViews[0].enable = 0;
  const Picture wall = DrawGameFrame(withoutSubView);
  ASSERT_TRUE(sunlit.read && sunless.read && wall.read);
  EXPECT_EQ(sunlit.glErrors, 0u) << "GL reported errors (see the log)";
  EXPECT_EQ(sunless.glErrors, 0u);

  size_t lit = 0;
  size_t opaque = 0;
  for (uint32_t argb : sunlit.argb) {
    lit += (argb & 0x00FFFFFFu) != 0 ? 1 : 0;
    opaque += (argb >> 24) == 0xFF ? 1 : 0;
  }
  EXPECT_EQ(opaque, sunlit.argb.size());
  EXPECT_GT(lit, sunlit.argb.size() / 2);

  // The patch the door lets the sun onto, and the floor beside it that the dividing wall shades.
  const qv::Vec3 patch = SunPatch();
  struct Spot {
    const char* what;
    qv::Vec3 at;
    uint32_t x = 0;
    uint32_t y = 0;
  };
  Spot spots[] = {{"the patch", patch},
                  {"west of it, nearer the wall", patch + qv::Vec3{-150.0f, 0.0f, 60.0f}},
                  {"west of it", patch + qv::Vec3{-200.0f, 0.0f, 0.0f}}};
  for (Spot& s : spots) ASSERT_TRUE(PixelOf(s.at, sunlit.width, sunlit.height, &s.x, &s.y)) << s.what;
  const auto sunGain = [&](const Spot& s) {
    return Brightness(sunlit, s.x, s.y) - Brightness(sunless, s.x, s.y);
  };
  const float patchGain = sunGain(spots[0]);
  for (const Spot& s : {spots[1], spots[2]}) {
    EXPECT_GT(patchGain, sunGain(s) + 10.0f) << s.what << " at (" << s.x << ", " << s.y << ")";
  }

  const qv::Vec3 window{-190.0f, 36.0f, 329.0f};  // the middle of the window (ArenaLayout.h)
  uint32_t wx = 0;
  uint32_t wy = 0;
  ASSERT_TRUE(PixelOf(window, sunlit.width, sunlit.height, &wx, &wy));
  EXPECT_GT(Difference(sunlit, wall, wx, wy), 10.0f) << "at (" << wx << ", " << wy << ")";
}

}  // namespace
}  // namespace game
