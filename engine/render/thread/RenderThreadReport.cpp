/*
 * Counts frames and turns the ring's idle time into two console reports. BeginRenderThreadRun
 * zeroes the counters and must come before the first counted frame. CountRenderFrame then advances
 * the total and, while a rate is set, lets ReportTimings compare running totals with those saved
 * at the interval's start. EndRenderThreadRun sums up the whole run from the same frame counter
 * and the ring's statistics.
 */
#include "engine/render/thread/RenderThreadReport.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "engine/render/thread/RenderConsoleSettings.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// The colour of the renderer's report lines.
constexpr uint32_t kRenderReportColour = 0xff007f7fu;

// Atomic because any thread may ask for the count while frames are being added; relaxed order is
// enough, as no other data is published through it.
std::atomic<uint64_t> g_frames{0};
std::atomic<CRenderCommandQueue*> g_ring{nullptr};
// Written by the main thread before the render thread starts, read by it after the join.
Clock::time_point g_runStart;

// The timing report's current interval: the render thread's alone while it runs (the main
// thread's while the renderer runs single-threaded); the thread start and the join order the
// hand-overs.
struct TimingInterval {
  // False until a first frame has stored its starting totals; without them there is nothing to
  // subtract from.
  bool open = false;
  Clock::time_point start;
  uint64_t frames = 0;
  uint64_t idleNanoseconds = 0;
};
TimingInterval g_interval;

uint64_t RingIdleNanoseconds() {
  CRenderCommandQueue* ring = g_ring.load(std::memory_order_acquire);
  // Before the first run no ring is set, and the idle time reads as 0.
  return ring != nullptr ? ring->GetStatistics().idleNanoseconds : 0;
}

uint64_t Milliseconds(Clock::duration span) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

void ReportTimings(uint32_t rateMs, uint32_t gameFrameMs) {
  const Clock::time_point now = Clock::now();
  const uint64_t frames = g_frames.load(std::memory_order_relaxed);
  const uint64_t idle = RingIdleNanoseconds();
  if (!g_interval.open) {
    // The opening frame is already in the total, so it serves as the baseline and is not counted
    // in the interval.
    g_interval = {true, now, frames, idle};
    return;
  }
  const uint64_t spanMs = Milliseconds(now - g_interval.start);
  // Checked only when a frame arrives, so an interval can run longer than the rate.
  if (spanMs < rateMs) return;
  // With a rate of 1000, totals going from 1 to 61 frames and idle time growing by 400000000 ns
  // over 1005 ms print 60 frames, busy 605 ms, idle 400 ms.
  const uint64_t idleMs = (idle - g_interval.idleNanoseconds) / 1000000u;
  // The two times come from separate measurements; the test keeps the unsigned subtraction from
  // wrapping when idle exceeds the span.
  const uint64_t busyMs = spanMs > idleMs ? spanMs - idleMs : 0;
  GetConsoleRepository().Print(kRenderReportColour, 0,
                               "[render] thread timings: %" PRIu64 " frames in %" PRIu64 " ms, busy %" PRIu64
                               " ms, idle %" PRIu64 " ms, game frame %u ms\n",
                               frames - g_interval.frames, spanMs, busyMs, idleMs, gameFrameMs);
  // The next interval starts from the totals just printed, so no frame is lost or counted twice.
  g_interval = {true, now, frames, idle};
}

}  // namespace

void BeginRenderThreadRun(CRenderCommandQueue& ring) {
  ring.ResetStatistics();
  g_ring.store(&ring, std::memory_order_release);
  g_frames.store(0, std::memory_order_relaxed);
  g_interval = TimingInterval{};
  g_runStart = Clock::now();
}

void EndRenderThreadRun(CRenderCommandQueue& ring, bool threaded) {
  if (!threaded) return;
  const CRenderCommandQueue::Statistics statistics = ring.GetStatistics();
  const double lifeNs = static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g_runStart).count());
  double idlePercent = lifeNs > 0 ? 100.0 * static_cast<double>(statistics.idleNanoseconds) / lifeNs : 0.0;
  // Caps the share for the same reason: idle time and lifetime are measured separately.
  if (idlePercent > 100.0) idlePercent = 100.0;
  const std::string line =
      FormatRenderRunReport(statistics.executed, g_frames.load(std::memory_order_relaxed),
                            statistics.peakFill, ring.GetRingSize(), idlePercent);
  GetConsoleRepository().Print(kRenderReportColour, 0, "%s\n", line.c_str());
}

void CountRenderFrame(uint32_t gameFrameMs) {
  // Counted even when the timing report is off, since the run report needs the total.
  g_frames.fetch_add(1, std::memory_order_relaxed);
  const uint32_t rateMs = GetThreadTimerRateConsoleVar().GetRender();
  if (rateMs == 0) {
    g_interval.open = false;  // a later rate starts from its own first frame
    return;
  }
  ReportTimings(rateMs, gameFrameMs);
}

uint64_t GetRenderFrameCount() { return g_frames.load(std::memory_order_relaxed); }

std::string FormatRenderRunReport(uint64_t commands, uint64_t frames, uint64_t peakFill, uint64_t ringSize,
                                  double idlePercent) {
  // A run without frames gives 0.0 instead of dividing by zero; 12000 commands in 500 frames give
  // 24.0.
  const double perFrame = frames != 0 ? static_cast<double>(commands) / static_cast<double>(frames) : 0.0;
  char line[256];
  std::snprintf(line, sizeof line,
                "[render] render thread ran %" PRIu64 " commands in %" PRIu64
                " frames (%.1f per frame), ring peak fill %" PRIu64 " of %" PRIu64 " bytes, idle %.1f%%",
                commands, frames, perFrame, peakFill, ringSize, idlePercent);
  return line;
}

}  // namespace qv
