// What the render thread reports: the ring's statistics (commands run, peak fill, idle time) and
// the timing report that "Report.Render.ThreadTimerRate" turns on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/thread/Thread.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/thread/RenderConsoleSettings.h"
#include "engine/render/thread/RenderThreadReport.h"
#include "modules/console/ConsoleOutputCapture.h"

namespace qv::test {
namespace {

void Nothing() {}

// Set by the consumer's idle hook: the consumer is inside a wait for a command.
CEvent g_consumerIdle;
void SignalIdle() { g_consumerIdle.Set(); }

int Consume(void* ring) {
  while (static_cast<CRenderCommandQueue*>(ring)->ExecuteOne()) {
  }
  return 0;
}

TEST(RingStatisticsTest, CountsCommandsPeakFillAndIdleTime) {
  CRenderCommandQueue ring(4096);
  ring.ClaimProducer();
  // Single-thread mode: each command runs at once, so at most one record is ever waiting.
  ring.PostCall(&Nothing);
  ring.Kick();
  const CRenderCommandQueue::Statistics single = ring.GetStatistics();
  EXPECT_EQ(single.executed, 1u);
  ASSERT_GT(single.peakFill, 0u);
  ring.PostCall(&Nothing);
  ring.Kick();
  EXPECT_EQ(ring.GetStatistics().peakFill, single.peakFill);

  ring.ResetStatistics();
  EXPECT_EQ(ring.GetStatistics().executed, 0u);
  EXPECT_EQ(ring.GetStatistics().peakFill, 0u);

  // Threaded, with no consumer yet: three records of the same shape wait together, which the
  // consumer sees as it starts the first of them.
  ring.SetSingleThreadMode(false);
  for (int i = 0; i < 3; ++i) {
    ring.PostCall(&Nothing);
    ring.Kick();
  }
  EXPECT_EQ(ring.GetStatistics().executed, 0u);

  g_consumerIdle.Reset();
  ring.SetIdleHook(&SignalIdle);
  CThread consumer;
  ASSERT_TRUE(consumer.Start(&Consume, &ring, "Test Consumer"));
  ring.Sync(true);
  EXPECT_EQ(ring.GetStatistics().executed, 3u);
  EXPECT_EQ(ring.GetStatistics().peakFill, 3 * single.peakFill);
  // Only once the consumer waits for a command is the stop posted: that wait counts as idle.
  ASSERT_EQ(g_consumerIdle.Wait(CEvent::kInfinite), CEvent::kSignalled);
  ring.PostStop();
  consumer.Join();
  ring.SetIdleHook(nullptr);
  const CRenderCommandQueue::Statistics after = ring.GetStatistics();
  EXPECT_EQ(after.executed, 4u);  // the stop command too
  EXPECT_GT(after.idleNanoseconds, 0u);
  EXPECT_EQ(after.peakFill, 3 * single.peakFill);
  ring.ReleaseProducer();
}

TEST(RenderThreadReportTest, TimingReportPrintsOncePerIntervalWhileItsRateIsSet) {
  CRenderCommandQueue ring(4096);
  BeginRenderThreadRun(ring);
  CConsoleOutputCapture capture;
  auto timingLines = [&] {
    int lines = 0;
    for (const CConsoleOutputCapture::Line& line : capture.Take()) {
      if (line.text.rfind("[render] thread timings: ", 0) == 0) ++lines;
    }
    return lines;
  };

  CountRenderFrame();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  CountRenderFrame();
  EXPECT_EQ(timingLines(), 0) << "rate 0 is off";

  GetThreadTimerRateConsoleVar().Set(1);
  CountRenderFrame();  // the first frame of an interval only starts it
  EXPECT_EQ(timingLines(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  CountRenderFrame();
  EXPECT_EQ(timingLines(), 1);

  GetThreadTimerRateConsoleVar().Set(60000);
  CountRenderFrame();
  CountRenderFrame();
  EXPECT_EQ(timingLines(), 0) << "a minute has not passed";
  GetThreadTimerRateConsoleVar().Set(0);
  EXPECT_EQ(GetRenderFrameCount(), 6u);
}

}  // namespace
}  // namespace qv::test
