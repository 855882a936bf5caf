/*
 * Takes one test renderer through a failed early restore, mode set, release, restore and shutdown
 * on a null device backend, while a listener counts the notifications. The steps share those
 * running counts, so their order matters.
 */
#include <gtest/gtest.h>

#include "engine/render/device/DeviceBackend.h"
#include "tests/render/renderer/TestRenderer.h"

namespace qv {
namespace {

struct Listener final : IVideoStateListener {
  int released = 0, suspended = 0, resumed = 0;
  void OnVideoReleased() override { ++released; }
  void OnRenderingSuspended() override { ++suspended; }
  void OnRenderingResumed() override { ++resumed; }
};

TEST(RendererInterface, RegisteredAndItsVideoGlueKeepsVideoState) {
  TInterfaceHolder<IRenderer> registered(kRendererInterfaceName);
  // Fatal on failure, because the next line dereferences the holder.
  ASSERT_TRUE(registered);
  EXPECT_STREQ(registered->GetClassName(), "CRendererHandle");

  UseNullDeviceBackend(devicekit::null::NullScript());
  test::TestRenderer renderer;
  Listener listener;
  renderer.SetVideoStateListener(&listener);
  EXPECT_EQ(renderer.RestoreVideo(), kVideoRestoreFailed);  // no device yet
  renderer.ReleaseVideo();                                  // not active: nobody is told
  EXPECT_EQ(listener.released, 0);

  DeviceSettings settings;
  settings.width = 640;
  settings.height = 480;
  ASSERT_EQ(renderer.SetVideoMode(settings), 0);
  EXPECT_TRUE(renderer.IsRenderingActive());
  EXPECT_EQ(listener.resumed, 1);
  EXPECT_EQ(renderer.GetDeviceSettings().width, 640u);
  renderer.ReleaseVideo();
  // The repeated release finds rendering already inactive, so both counts below stay at 1.
  renderer.ReleaseVideo();
  EXPECT_EQ(listener.released, 1);
  EXPECT_EQ(listener.suspended, 1);
  EXPECT_FALSE(renderer.IsRenderingActive());
  EXPECT_EQ(renderer.RestoreVideo(), 0);
  // Counts accumulate: one resume from SetVideoMode plus one from this restore.
  EXPECT_EQ(listener.resumed, 2);
  renderer.ShutdownVideo();
  EXPECT_FALSE(renderer.IsRenderingActive());
  // A deliberate shutdown must not be reported as a lost device.
  EXPECT_FALSE(renderer.IsDeviceLost());
  // The backend choice outlives the renderer, so it is put back for later tests.
  UseDeviceBackend(DeviceBackendKind::kAutomatic);
}

}  // namespace
}  // namespace qv
