/*
 * Checks the conversion of tick differences and that the tick, millisecond and second clocks move
 * forward across a sleep.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/platform/Platform.h"

namespace qv {
namespace {

TEST(ClockTest, CountDifferencesAreSignedLaterMinusEarlier) {
  const int64_t earlier = GetPerformanceCounter();
  const int64_t later = earlier + 2500000;  // 2.5 ms of nanosecond ticks
  EXPECT_DOUBLE_EQ(PerfCountsToMilliseconds(earlier, later), 2.5);
  EXPECT_DOUBLE_EQ(PerfCountsToSeconds(earlier, later), 0.0025);
  EXPECT_DOUBLE_EQ(PerfCountsToMilliseconds(later, earlier), -2.5);
  EXPECT_DOUBLE_EQ(PerfCountsToSeconds(later, earlier), -0.0025);
}

TEST(ClockTest, ClocksAdvanceAcrossASleep) {
  const int64_t countBefore = GetPerformanceCounter();
  const uint32_t msBefore = GetMillisecondsSinceStart();
  SleepMs(20);
  const uint32_t msAfter = GetMillisecondsSinceStart();
  const int64_t countAfter = GetPerformanceCounter();

  EXPECT_GE(PerfCountsToMilliseconds(countBefore, countAfter), 20.0);
  // The unsigned difference stays right when the millisecond count wraps around; one millisecond
  // of slack is allowed.
  EXPECT_GE(static_cast<uint32_t>(msAfter - msBefore), 19u);
  // The seconds are read after msAfter was taken, so they must not lie behind it.
  EXPECT_GE(GetSecondsSinceStart(), static_cast<float>(msAfter) / 1000.0f);
  YieldThread();
}

}  // namespace
}  // namespace qv
