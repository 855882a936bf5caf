// The video glue over the real device on the null back-end: the codes of
// SetVideoMode and RestoreVideo, the settings written back to the client, the frames that clear
// and present on the render thread, a present that finds the device lost and the release and
// restore that recover it, and the device's run report.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/render/device/RenderDeviceReport.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/thread/RendererStart.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/render/device/NullDeviceFixture.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/FakeClientValues.h"

namespace qv::test {
namespace {

struct ListenerLog final : IVideoStateListener {
  std::vector<std::string> calls;
  void OnVideoReleased() override { calls.push_back("released"); }
  void OnRenderingSuspended() override { calls.push_back("suspended"); }
  void OnRenderingResumed() override { calls.push_back("resumed"); }
};

class VideoGlueTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    // Without "Fullscreen" the "Windowed" variable (off) would ask for the full screen.
    values.values["Fullscreen"] = "False";
    SetRendererClientValues(&values);
    renderer.SetVideoStateListener(&listener);
  }
  void TearDown() override {
    renderer.ShutdownVideo();
    SetRendererClientValues(nullptr);
    NullDeviceTest::TearDown();
  }

  FakeClientValues values;
  ListenerLog listener;
  TestRenderer renderer;
};

TEST_F(VideoGlueTest, SetVideoModeCreatesThenResetsAndAnswersItsCodes) {
  EXPECT_EQ(renderer.RestoreVideo(), kVideoRestoreFailed) << "nothing to restore before a mode";

  null::NullScript script;
  script.refuseCreateDevice = true;
  Use(script);
  testing::internal::CaptureStderr();
  EXPECT_EQ(renderer.SetVideoMode(SettingsOf(800, 600, 0)), kVideoCreateFailed);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(IsRendererStarted());
  EXPECT_FALSE(renderer.IsRenderingActive());

  Use(null::NullScript());
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(0, 0, 0)), 0);
  EXPECT_TRUE(IsRendererStarted());
  EXPECT_TRUE(renderer.IsRenderingActive());
  // The desktop's size, written back for the client and kept as the current settings.
  EXPECT_EQ(values.values["DeviceName"], null::DefaultNullAdapter().identifier.deviceName);
  EXPECT_EQ(values.values["ScreenWidth"], "1280.000000");
  EXPECT_EQ(values.values["ScreenHeight"], "720.000000");
  EXPECT_EQ(renderer.GetDeviceSettings().width, 1280u);
  EXPECT_EQ(renderer.GetDeviceSettings().vsync, 0u);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"resumed"}));

  listener.calls.clear();
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(1024, 768, 0)), 0);
  EXPECT_EQ(values.values["ScreenWidth"], "1024.000000");
  EXPECT_EQ(GetRenderDevice().GetPresentParameters().backBufferWidth, 1024u);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"suspended", "resumed"}));

  // The device refuses the new mode: 48, rendering stays suspended, presents show nothing; a
  // later restore, once the device takes resets again, brings it back.
  Control().Script().refuseReset = true;
  EXPECT_EQ(renderer.SetVideoMode(SettingsOf(800, 600, 0)), kVideoRestoreFailed);
  EXPECT_FALSE(renderer.IsRenderingActive());
  EXPECT_TRUE(renderer.IsDeviceReleased());
  EXPECT_FALSE(renderer.Present(0));
  EXPECT_EQ(renderer.RestoreVideo(), kVideoRestoreFailed);
  EXPECT_EQ(renderer.RestoreVideo(), kVideoRestoreFailed) << "still refused: never a false success";
  Control().Script().refuseReset = false;
  EXPECT_EQ(renderer.RestoreVideo(), 0);
  EXPECT_TRUE(renderer.IsRenderingActive());
  EXPECT_TRUE(renderer.Present(0));
}

// The client sets the same mode again when "Fullscreen" changes: the reset reads the value anew.
TEST_F(VideoGlueTest, SettingTheModeAgainAfterFullscreenChangedSwitchesTheDevice) {
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(1024, 768, 0)), 0);
  const devicekit::PresentParameters& present = GetRenderDevice().GetPresentParameters();
  EXPECT_EQ(present.windowed, 1u);
  for (const char* fullscreen : {"True", "False", "True"}) {
    SCOPED_TRACE(fullscreen);
    values.values["Fullscreen"] = fullscreen;
    ASSERT_EQ(renderer.SetVideoMode(SettingsOf(1024, 768, 0)), 0);
    const bool windowed = std::string(fullscreen) != "True";
    EXPECT_EQ(present.windowed, windowed ? 1u : 0u);
    EXPECT_EQ(present.swapEffect, windowed ? devicekit::swapeffect::kCopy : devicekit::swapeffect::kDiscard);
    EXPECT_EQ(renderer.IsWindowed(), windowed);
    EXPECT_TRUE(renderer.Present(0));
  }
}

TEST_F(VideoGlueTest, FramesDrawnThroughTheInterfaceClearAndAreShown) {
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(640, 480, 0)), 0);
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(renderer.DrawClearedFrame(0xff204060u));
  renderer.Sync();
  EXPECT_EQ(Control().PresentCount(), 3u);
  uint32_t centre = 0;
  ASSERT_TRUE(ReadBackBufferCentre(&centre));
  EXPECT_EQ(centre, 0xff204060u);
  const std::vector<null::Call> clears = CallsOf(Control().TakeLog(), null::CallKind::Clear);
  ASSERT_FALSE(clears.empty());
  EXPECT_EQ(clears.back().args[1], devicekit::clear::kTarget);
  EXPECT_EQ(clears.back().args[2], 0xff204060u);

  CConsoleOutputCapture capture;
  renderer.ShutdownVideo();
  const std::regex report(
      R"(\[render\] device "Null Device" at 640 x 480 windowed, 3 frames presented, back buffer centre pixel R 32 G 64 B 96 A 255\n)");
  int reports = 0;
  for (const CConsoleOutputCapture::Line& line : capture.Lines()) {
    if (line.text.rfind("[render] device", 0) != 0) continue;
    ++reports;
    EXPECT_TRUE(std::regex_match(line.text, report)) << line.text;
  }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(Control().CountLiveObjects(), 0u) << "the stop released everything";
}

TEST_F(VideoGlueTest, APresentThatFindsTheDeviceLostIsRecoveredByReleaseAndRestore) {
  null::NullScript script;
  script.lostAtPresent = 2;
  script.lostPolls = 3;
  Use(script);
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(640, 480, 0)), 0);
  EXPECT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_FALSE(renderer.IsDeviceLost());
  EXPECT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_TRUE(renderer.IsDeviceLost());

  // What the main loop does when it sees the loss.
  listener.calls.clear();
  renderer.ReleaseVideo();
  EXPECT_EQ(renderer.RestoreVideo(), 0);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"released", "suspended", "resumed"}));
  EXPECT_FALSE(renderer.IsDeviceLost());
  EXPECT_EQ(FakeDeviceClock::CountSleepsOf(100), 4u) << "the reset waited out the lost polls";
  EXPECT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_FALSE(renderer.IsDeviceLost());
  EXPECT_EQ(Control().PresentCount(), 2u) << "the lost present showed nothing";
}

TEST_F(VideoGlueTest, ReleaseAndRestoreHappenOnceEach) {
  ASSERT_EQ(renderer.SetVideoMode(SettingsOf(640, 480, 0)), 0);
  renderer.ReleaseDevice();
  EXPECT_TRUE(renderer.IsDeviceReleased());
  EXPECT_FALSE(renderer.Present(0));
  Control().TakeLog();
  renderer.ReleaseDevice();  // a second release does nothing
  EXPECT_TRUE(Control().TakeLog().empty());
  EXPECT_TRUE(renderer.RestoreDevice());
  EXPECT_FALSE(renderer.IsDeviceReleased());
  EXPECT_EQ(CallsOf(Control().TakeLog(), null::CallKind::Reset).size(), 1u);
  EXPECT_TRUE(renderer.RestoreDevice());  // nothing to restore
  EXPECT_TRUE(Control().TakeLog().empty());
}

}  // namespace
}  // namespace qv::test
