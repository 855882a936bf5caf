#include <sched.h>
#include <time.h>

#include <cerrno>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

constexpr double kSecondsPerTick = 1e-9;
constexpr double kMillisecondsPerTick = 1e-6;

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t MonotonicMilliseconds() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000); }

// Built on first use, so a static initialiser of another file that reads the clock before this
// file's initialiser ran still gets a valid start value.
uint32_t StartMilliseconds() {
  static const uint32_t start = MonotonicMilliseconds();
  return start;
}

// Starts the clock when the program starts, not at the first question.
[[maybe_unused]] const uint32_t kClockStarted = StartMilliseconds();

double CountDifference(int64_t earlier, int64_t later) {
  // Wrapping subtraction: no overflow for any pair of counts.
  return static_cast<double>(
      static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier)));
}

}  // namespace

uint32_t GetMillisecondsSinceStart() { return MonotonicMilliseconds() - StartMilliseconds(); }

float GetSecondsSinceStart() { return static_cast<float>(GetMillisecondsSinceStart()) / 1000.0f; }

int64_t GetPerformanceCounter() { return MonotonicNanoseconds(); }

double GetPerformanceSeconds() { return static_cast<double>(MonotonicNanoseconds()) * kSecondsPerTick; }

double PerfCountsToMilliseconds(int64_t earlier, int64_t later) {
  return CountDifference(earlier, later) * kMillisecondsPerTick;
}

double PerfCountsToSeconds(int64_t earlier, int64_t later) {
  return CountDifference(earlier, later) * kSecondsPerTick;
}

void SleepMs(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void YieldThread() { sched_yield(); }

}  // namespace qv
