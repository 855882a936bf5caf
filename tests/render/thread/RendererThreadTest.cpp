// The renderer over its video glue: the video mode starts the render thread,
// everything it posts runs there (queue-1 finalisation included), refusals give their codes, and
// the shutdown stops the thread and reports the run.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/device/DeviceBackend.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderConsoleSettings.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "engine/render/thread/RendererStart.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "tests/render/renderer/TestRenderer.h"
#include "tests/render/thread/RecordingRenderSteps.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv::test {
namespace {

DeviceSettings Unpaced() {
  DeviceSettings settings;
  settings.vsync = 0;
  return settings;
}

std::string g_ranOn;
void RecordThread() { g_ranOn = GetCurrentThreadName(); }

class RendererThreadTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    UseNullDeviceBackend(devicekit::null::NullScript());
  }
  void TearDown() override {
    StopRenderer();
    SetRenderServiceSteps(nullptr);
    UseDeviceBackend(DeviceBackendKind::kAutomatic);
    ResourceCoreTest::TearDown();
  }

  std::vector<std::string> finalisedOn;
};

TEST_F(RendererThreadTest, PostsAndQueueOneFinalisationRunOnTheRenderThread) {
  render->onFinalize = [this](const std::string&, const char*) {
    finalisedOn.push_back(GetCurrentThreadName());
  };
  folder.WriteFile("wall.rtx", "v1");
  ResourceHandle* handle = Lock("wall.rtx");
  Serve();

  TestRenderer renderer;
  ASSERT_EQ(renderer.SetVideoMode(Unpaced()), 0);
  ASSERT_TRUE(IsRendererStarted());
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RecordThread);
  ring.Kick();
  EXPECT_TRUE(renderer.Present(0));
  renderer.Sync();
  EXPECT_EQ(g_ranOn, "Render Thread");
  EXPECT_EQ(finalisedOn, std::vector<std::string>{"Render Thread"});
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(AttachedText(handle), "v1");
  EXPECT_EQ(GetRenderFrameCount(), 1u);

  // While the video is released a present shows nothing and runs no frame.
  renderer.ReleaseVideo();
  EXPECT_FALSE(renderer.Present(0));
  renderer.Sync();
  EXPECT_EQ(GetRenderFrameCount(), 1u);
  ASSERT_EQ(renderer.RestoreVideo(), 0);

  CConsoleOutputCapture capture;
  renderer.ShutdownVideo();
  EXPECT_FALSE(IsRendererStarted());
  // The start's hand-over of the UI callback and the sync that waits for it, the recording
  // command, the frame, the drains of the release and of the shutdown with the context hand-off
  // each suspension posts, the restore's wake-up, the stop command, and the UI renderer's pause at
  // the release and its pause and resume around the restore.
  const std::regex report(
      R"(\[render\] render thread ran 13 commands in 1 frames \(13\.0 per frame\), ring peak fill [1-9][0-9]* of 1048576 bytes, idle [0-9.]+%\n)");
  int reports = 0;
  for (const CConsoleOutputCapture::Line& line : capture.Lines()) {
    if (line.text.rfind("[render] render thread ran", 0) == 0) {
      ++reports;
      EXPECT_TRUE(std::regex_match(line.text, report)) << line.text;
    }
  }
  EXPECT_EQ(reports, 1);
}

TEST_F(RendererThreadTest, StopFinalisesWhatQueueOneStillHoldsBetweenItsSteps) {
  RecordingRenderSteps steps;
  SetRenderServiceSteps(&steps);
  render->onFinalize = [&](const std::string&, const char*) { steps.Record("finalise"); };
  TestRenderer renderer;
  ASSERT_EQ(renderer.SetVideoMode(Unpaced()), 0);
  folder.WriteFile("wall.rtx", "v1");
  ResourceHandle* handle = Lock("wall.rtx");
  Serve();  // loaded, but no frame has finalised it
  steps.Clear();
  renderer.ShutdownVideo();
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
  const std::vector<std::string> names = steps.Names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 3)),
            (std::vector<std::string>{"system resources release", "finalise", "draw primitives release"}));
  EXPECT_EQ(steps.Steps()[1].thread, GetCurrentThreadName());
}

TEST_F(RendererThreadTest, RefusedCreateAndResetAnswerTheirCodes) {
  RecordingRenderSteps steps;
  SetRenderServiceSteps(&steps);
  {
    TestRenderer renderer;
    steps.failing = {"device create"};
    EXPECT_EQ(renderer.SetVideoMode(Unpaced()), kVideoCreateFailed);
    EXPECT_FALSE(renderer.IsRenderingActive());
    EXPECT_FALSE(IsRendererStarted());

    steps.failing.clear();
    ASSERT_EQ(renderer.SetVideoMode(Unpaced()), 0);
    EXPECT_TRUE(IsRendererStarted());
    steps.failing = {"device reset"};
    EXPECT_EQ(renderer.SetVideoMode(Unpaced()), kVideoRestoreFailed);
    EXPECT_FALSE(renderer.IsRenderingActive());
    steps.failing.clear();
    EXPECT_EQ(renderer.SetVideoMode(Unpaced()), 0);
    EXPECT_TRUE(renderer.IsRenderingActive());
    steps.Clear();
  }
  // The test's renderer shuts the video down as it goes, which stops the thread.
  EXPECT_FALSE(IsRendererStarted());
  const std::vector<std::string> names = steps.Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "ui renderer forget"), names.end());
  EXPECT_TRUE(GetRenderCommandQueue().IsSingleThreadMode());
}

// The main thread owns the ring from the client's start-up on; a loader or game-module thread
// that posts (a render-thread console variable, a last release) waits in ClaimProducer until the
// main thread gives the ring up. The renderer's frame is where it does, whether or not a render
// thread runs: otherwise such a thread waits until shutdown.
TEST_F(RendererThreadTest, AFrameStartGivesAThreadWaitingToPostItsTurn) {
  enum class Video { kNotSet, kRunning, kShutDown };
  struct Row {
    const char* label;
    Video video;
  };
  const Row rows[] = {
      {"before the first video mode", Video::kNotSet},
      {"with the render thread running", Video::kRunning},
      {"after the video shut down", Video::kShutDown},
  };
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  CRenderConsoleVarBool& windowed = GetWindowedConsoleVar();
  const bool original = windowed.Get();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TestRenderer renderer;
    if (row.video != Video::kNotSet) {
      ASSERT_EQ(renderer.SetVideoMode(Unpaced()), 0);
    }
    if (row.video == Video::kShutDown) renderer.ShutdownVideo();
    ring.ClaimProducer();  // as the client's start-up does

    const bool wanted = !windowed.Get();
    std::thread setter([&] { windowed.Set(wanted); });
    while (ring.GetWaiterCount() == 0) std::this_thread::yield();
    IRenderer& frames = renderer;
    EXPECT_TRUE(frames.BeginFrame());
    EXPECT_EQ(ring.GetWaiterCount(), 0) << "the frame went by without giving the ring up";
    frames.EndFrame();
    frames.Present(0);
    EXPECT_TRUE(ring.IsProducer());
    renderer.Sync();  // lets a setter still waiting through, so the test ends either way
    setter.join();
    renderer.Sync();
    EXPECT_EQ(windowed.GetRender(), wanted);
  }
  windowed.Set(original);
}

}  // namespace
}  // namespace qv::test
