// The headless renderer's present paces frames to the display's refresh when vsync is requested,
// so the main loop idles between frames. Time here is a fake clock that only the sleeper and the
// test move: the test checks what the renderer asks to wait, never how long anything took.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/headless/HeadlessRenderer.h"
#include "engine/render/headless/PresentPacer.h"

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
  }
};

TEST_F(PresentPacing, VsyncWaitsForTheRefreshIntervalBetweenPresents) {
  CHeadlessRenderer renderer(FakeClock());
  ASSERT_EQ(renderer.GetDeviceSettings().vsync, 1u) << "vsync is requested by default";

  renderer.Present(0);  // the first present has nothing to wait for
  EXPECT_TRUE(g_sleeps.empty());

  // A frame that took no time: the present waits out the whole refresh interval (1/60 s), in
  // whole milliseconds.
  renderer.Present(0);
  EXPECT_EQ(SleptMs(), 17u);
  EXPECT_GE(g_now, 100.0 + kDefaultRefreshInterval);

  // A frame that took 10 ms waits for the rest of the interval only.
  g_sleeps.clear();
  g_now += 0.010;
  renderer.Present(0);
  EXPECT_GE(SleptMs(), 6u);
  EXPECT_LE(SleptMs(), 7u);

  // A frame slower than the interval is not delayed further.
  g_sleeps.clear();
  g_now += 0.040;
  renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(PresentPacing, WithoutVsyncPresentsNeverWait) {
  CHeadlessRenderer renderer(FakeClock());
  DeviceSettings settings;
  settings.vsync = 0;
  ASSERT_EQ(renderer.SetVideoMode(settings), 0);
  for (int i = 0; i < 10; ++i) renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());

  // Turned back on, the first present starts the pacing again.
  settings.vsync = 1;
  ASSERT_EQ(renderer.SetVideoMode(settings), 0);
  renderer.Present(0);
  EXPECT_TRUE(g_sleeps.empty());
  renderer.Present(0);
  EXPECT_EQ(SleptMs(), 17u);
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
