// The device made on the main thread, presented on the render thread, reset on the main thread
// while the render thread idles, and torn down on the main thread after the join.
#include <gtest/gtest.h>

#include "engine/render/headless/HeadlessRenderer.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "tests/render/device/NullDeviceFixture.h"

namespace qv::test {
namespace {

TEST(RenderDeviceThreads, FramesArePresentedOnTheRenderThreadAndTheDeviceGoesAtTheStop) {
  UseNullDeviceBackend(null::NullScript());
  SetRendererThreaded(true);
  {
    CHeadlessRenderer renderer(PresentClock{[] { return 0.0; }, [](uint32_t) {}});
    DeviceSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.vsync = 0;
    ASSERT_EQ(renderer.SetVideoMode(settings), 0);
    null::INullControl* control = GetNullDeviceControl();
    ASSERT_NE(control, nullptr);
    control->SetLogging(false);
    for (int frame = 0; frame < 50; ++frame) {
      renderer.SetFrameClearColour(0xff000000u | static_cast<uint32_t>(frame));
      EXPECT_TRUE(renderer.Present(0));
      if (frame == 25) {
        settings.width = 640;
        ASSERT_EQ(renderer.SetVideoMode(settings), 0);
      }
    }
    renderer.Sync();
    EXPECT_EQ(control->PresentCount(), 50u);
    EXPECT_FALSE(renderer.IsDeviceLost());
    renderer.ShutdownVideo();
    EXPECT_EQ(control->CountLiveObjects(), 0u);
  }
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv::test
