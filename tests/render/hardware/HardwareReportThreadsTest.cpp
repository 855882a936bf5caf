// The hardware report of the running renderer on GL (llvmpipe): the fill rate is measured on the
// render thread while the caller waits, between frames the render thread draws, and comes out
// positive and finite (its material's effect loaded by the first measurement).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "tests/render/hardware/HardwareGlFixture.h"

namespace qv::test {
namespace {

TEST_F(HardwareReportGlTest, TheFillRateIsMeasuredOnTheRenderThreadBetweenItsFrames) {
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF203040u));
  renderer.Sync();
  const uint64_t presentedBefore = GetRenderDevice().GetPresentedFrameCount();
  // A frame posted and not waited for: the render thread draws it while this thread fills the
  // report's own fields; the measurement is posted behind it.
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF405060u));
  HardwareReport report;
  ASSERT_TRUE(renderer.handle.GetHardwareReport(&report, 1));
  EXPECT_TRUE(std::isfinite(report.fillRateMPixels));
  EXPECT_GT(report.fillRateMPixels, 0.0f);
#if defined(__x86_64__)
  EXPECT_GT(report.processorGHz, 0.0f);
#endif
  EXPECT_FLOAT_EQ(report.pixelShaderVersion, 3.0f);
  EXPECT_FLOAT_EQ(report.vertexShaderVersion, 3.0f);
  const std::string adapter = GetRenderDevice().GetAdapter()->identifier.description;
  if (adapter.find("llvmpipe") != std::string::npos) {
    EXPECT_EQ(report.videoMemoryMB, 0u) << adapter;
  }

  // The run itself: on the render thread, then frames go on.
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF607080u));
  const FillRateRun run = MeasureFillRateFromCaller();
  EXPECT_EQ(run.threadKind, kThreadKindRender);
  EXPECT_GT(run.pixelsPerSecond, 0.0);
  EXPECT_FALSE(run.abandoned);
  EXPECT_GE(run.passes, 7u);
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF8090A0u));
  renderer.Sync();
  EXPECT_EQ(GetRenderDevice().GetPresentedFrameCount(), presentedBefore + 3);
}

// A game thread that does not own the ring asks for the report while the main thread keeps drawing
// and presenting frames: the measurement waits for its turn at a frame's sync, runs on the render
// thread between two frames, and every frame is still presented.
TEST_F(HardwareReportGlTest, AGameThreadsReportIsMeasuredBetweenTheMainThreadsFrames) {
  ASSERT_TRUE(renderer.DrawClearedFrame(0xFF203040u));
  renderer.Sync();
  const uint64_t presentedBefore = GetRenderDevice().GetPresentedFrameCount();
  std::atomic<bool> done{false};
  HardwareReport report;
  FillRateRun run;
  bool filled = false;
  std::thread game([&] {
    filled = FillHardwareReport(&report, false, &run);
    done.store(true, std::memory_order_release);
  });
  uint64_t frames = 0;
  bool drawn = true;
  while (!done.load(std::memory_order_acquire)) {
    drawn = renderer.DrawClearedFrame(0xFF405060u) && drawn;
    renderer.Sync();
    ++frames;
  }
  game.join();
  EXPECT_TRUE(drawn);
  ASSERT_TRUE(filled);
  EXPECT_EQ(run.threadKind, kThreadKindRender);
  EXPECT_GT(report.fillRateMPixels, 0.0f);
  EXPECT_TRUE(std::isfinite(report.fillRateMPixels));
  EXPECT_EQ(GetRenderDevice().GetPresentedFrameCount(), presentedBefore + frames);
}

}  // namespace
}  // namespace qv::test
