// The renderer over the GL device with its render thread: the device is made on the main thread,
// draws its frames on the render thread (which then holds the GL context), is reset to a new size
// on the main thread while the render thread idles, and keeps presenting what the game asks for.
// Skipped where no EGL display can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/device/GlDeviceBackend.h"
#include "engine/render/device/RenderDeviceReport.h"
#include "tests/render/renderer/TestRenderer.h"
#include "engine/render/thread/RenderThreadSetting.h"
#include "tests/render/device/NullDeviceFixture.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {
namespace {

TEST(GlRenderThread, ModeChangeOnTheMainThreadWhileTheRenderThreadHoldsTheContext) {
  setenv("LP_NUM_THREADS", "2", 0);
  std::string error;
  devicekit::IFactory* probe = CreateGlDeviceFactory(true, &error);
  if (probe == nullptr) GTEST_SKIP() << "the GL device cannot start here: " << error;
  probe->Release();

  UseDeviceBackend(DeviceBackendKind::kGl);
  SetRendererThreaded(true);
  FakeClientValues values;
  values.values["Fullscreen"] = "False";  // windowed: any size is a mode
  SetRendererClientValues(&values);
  {
    TestRenderer renderer;
    DeviceSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.vsync = 0;
    ASSERT_EQ(renderer.SetVideoMode(settings), 0);
    uint32_t colour = 0;
    for (uint32_t frame = 0; frame < 12; ++frame) {
      colour = 0xff000000u | (frame * 0x00101010u);
      EXPECT_TRUE(renderer.DrawClearedFrame(colour));
      if (frame == 5) {
        settings.width = 96;
        ASSERT_EQ(renderer.SetVideoMode(settings), 0) << "the reset could not use the device";
      }
    }
    renderer.Sync();
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_EQ(GetRenderDevice().GetPresentParameters().backBufferWidth, 96u);
    // Suspended, the device is the main thread's: the last frame's colour is in the back buffer.
    renderer.ReleaseVideo();
    uint32_t centre = 0;
    ASSERT_TRUE(ReadBackBufferCentre(&centre));
    EXPECT_EQ(centre, colour);
    ASSERT_EQ(renderer.RestoreVideo(), 0);
    EXPECT_TRUE(renderer.DrawClearedFrame(0xff204060u));
    renderer.ShutdownVideo();
  }
  SetRendererClientValues(nullptr);
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv::test
