// The renderer's present paces frames to the display's refresh when vsync is requested, so the
// main loop idles between frames. Time here is a fake clock that only the sleeper and the
// test move: the test checks what the renderer asks to wait, never how long anything took.
#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "engine/render/device/AdapterList.h"
#include "engine/render/renderer/PresentPacer.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/VideoGlue.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

double g_now = 0.0;
std::vector<uint32_t> g_sleeps;
double Now() { return g_now; }
void Sleep(uint32_t ms) {
  g_sleeps.push_back(ms);
  g_now += ms / 1000.0;
}
PresentClock FakeClock() { return PresentClock{&Now, &Sleep}; }

uint32_t SleptMs() {
  uint32_t total = 0;
  for (uint32_t ms : g_sleeps) total += ms;
  return total;
}

class PresentPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 100.0;
    g_sleeps.clear();
    GetRenderCommandQueue().ClaimProducer();
    renderer.SetPresentClock(FakeClock());
  }
  void TearDown() override {
    GetVideoGlue().ShutdownVideo();
    renderer.SetPresentClock(DefaultPresentClock());
  }
  // The display's refresh interval in whole milliseconds of sleep (60 Hz when it reports none).
  static uint32_t RefreshMs() {
    const uint32_t rate = GetAdapterList().GetDesktopMode().refreshRate;
    return static_cast<uint32_t>(std::ceil(1000.0 / (rate != 0 ? rate : 60)));
  }

  CRendererHandle& renderer = GetRendererHandle();
};

TEST_F(PresentPacing, VsyncWaitsForTheRefreshIntervalBetweenPresents) {
  ASSERT_EQ(DeviceSettings{}.vsync, 1u) << "vsync is requested by default";
  ASSERT_EQ(GetVideoGlue().SetVideoMode(DeviceSettings{}), 0);

  renderer.Present(0);  // the first present has nothing to wait for
  EXPECT_TRUE(g_sleeps.empty());

  // A frame that took no time: the present waits out the display's whole refresh interval, in
  // whole milliseconds.
  renderer.Present(0);
  EXPECT_EQ(SleptMs(), RefreshMs());

  // A frame that took 10 ms waits for the rest of the interval only.
  g_sleeps.clear();
  g_now += 0.010;
  renderer.Present(0);
  EXPECT_GE(SleptMs() + 1, RefreshMs() - 10);
  EXPECT_LE(SleptMs(), RefreshMs() - 10);

  // A frame slower than the interval is not delayed further.
  g_sleeps.clear();
  g_now += 0.040;
  renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(PresentPacing, WithoutVsyncPresentsNeverWait) {
  DeviceSettings settings;
  settings.vsync = 0;
  ASSERT_EQ(GetVideoGlue().SetVideoMode(settings), 0);
  for (int i = 0; i < 10; ++i) renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());

  // Turned back on, the first present starts the pacing again.
  settings.vsync = 1;
  ASSERT_EQ(GetVideoGlue().SetVideoMode(settings), 0);
  renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());
  renderer.Present(0);
  EXPECT_EQ(SleptMs(), RefreshMs());
}

// Sixty presents of instant frames take one second of the fake clock: the grid of refreshes holds
// although each sleep rounds to whole milliseconds.
TEST_F(PresentPacing, PresentsKeepToTheRefreshGrid) {
  CPresentPacer pacer(FakeClock());
  pacer.WaitForRefresh();
  const double start = g_now;
  for (int i = 0; i < 60; ++i) pacer.WaitForRefresh();
  EXPECT_GE(g_now - start, 1.0);
  EXPECT_LT(g_now - start, 1.0 + 0.002);
}

}  // namespace
}  // namespace qv
