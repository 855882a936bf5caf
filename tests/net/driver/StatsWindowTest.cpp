/*
 * Covers a sliding window of samples, each an amount with a time in milliseconds, and the
 * connection that holds sets of such windows. Adding a sample to a full window pushes out the
 * oldest one; sum, span and rate describe the samples that remain. The connection part checks the
 * defaults and how the optional custom windows are created, replaced and removed.
 */
#include <gtest/gtest.h>

#include "engine/net/driver/NetDriver.h"
#include "engine/net/driver/StatsWindow.h"

namespace qv {
namespace {

TEST(StatsWindow, RateIsSumPerSecondOverTheSpan) {
  CStatsWindow window(15);
  // An empty window has no span to divide by, so its rate is defined as 0.
  EXPECT_EQ(window.GetRate(), 0.0f);
  window.Add(500, 1000);
  EXPECT_EQ(window.GetSpanMs(), 0u);
  EXPECT_EQ(window.GetRate(), 0.0f);  // one sample spans no time
  window.Add(300, 1250);
  window.Add(200, 1500);
  EXPECT_EQ(window.GetSum(), 1000u);
  EXPECT_EQ(window.GetSpanMs(), 500u);
  // 1000 over 500 ms is 2000 per second. The first sample counts in the sum although the span only
  // begins at its time.
  EXPECT_FLOAT_EQ(window.GetRate(), 2000.0f);
}

TEST(StatsWindow, OldestSampleLeavesWhenFull) {
  CStatsWindow window(3);
  for (uint32_t i = 1; i <= 5; ++i) window.Add(i * 10, i * 100);
  // 30, 40, 50 at 300..500 ms remain.
  EXPECT_EQ(window.GetCount(), 3u);
  // 30 + 40 + 50 = 120, and over 200 ms that makes a rate of 600 per second.
  EXPECT_EQ(window.GetSum(), 120u);
  EXPECT_EQ(window.GetSpanMs(), 200u);
  EXPECT_FLOAT_EQ(window.GetRate(), 600.0f);
}

TEST(StatsWindow, SpanCrossesTheClockWrap) {
  CStatsWindow window(15);
  window.Add(100, 0xFFFFFF00u);
  window.Add(100, 0x00000100u);
  // Unsigned subtraction carries across the wrap: 0x100 - 0xFFFFFF00 is 0x200 in 32 bits, or 512
  // ms.
  EXPECT_EQ(window.GetSpanMs(), 0x200u);
}

TEST(StatsWindow, StorageRoundsUpToMultiplesOf32Pairs) {
  struct Case {
    uint32_t capacity;
    uint32_t storage;
  };
  // Both sides of a boundary are present: 32 fits one block and 33 needs a second. Capacity 0
  // reserves no storage.
  const Case cases[] = {{0, 0}, {1, 32}, {15, 32}, {32, 32}, {33, 64}, {100, 128}, {4096, 4096}};
  for (const Case& c : cases) {
    CStatsWindow window(c.capacity);
    EXPECT_EQ(window.GetCapacity(), c.capacity);
    EXPECT_EQ(window.GetStorageSize(), c.storage) << "capacity " << c.capacity;
  }
}

TEST(StatsWindow, CapacityChangeKeepsTheNewestSamplesThatFit) {
  CStatsWindow window(5);
  for (uint32_t i = 1; i <= 7; ++i) window.Add(i, i * 10);  // holds 3..7, wrapped in storage
  // Shrinking has to pick the newest samples by age and not by storage position: 6 at 60 ms and 7
  // at 70 ms stay.
  window.SetCapacity(2);
  EXPECT_EQ(window.GetCount(), 2u);
  EXPECT_EQ(window.GetSum(), 13u);  // 6 + 7
  EXPECT_EQ(window.GetSpanMs(), 10u);
  window.SetCapacity(40);
  EXPECT_EQ(window.GetStorageSize(), 64u);
  EXPECT_EQ(window.GetSum(), 13u);
  window.Add(1, 100);
  EXPECT_EQ(window.GetCount(), 3u);
  // The kept samples are still in order of time after growing: from 60 ms to the new one at 100 ms
  // is 40 ms.
  EXPECT_EQ(window.GetSpanMs(), 40u);

  CStatsWindow empty(0);
  empty.Add(5, 10);  // a window without capacity keeps nothing
  EXPECT_EQ(empty.GetCount(), 0u);
  window.Clear();
  EXPECT_EQ(window.GetCount(), 0u);
  EXPECT_EQ(window.GetSum(), 0u);
  EXPECT_EQ(window.GetRate(), 0.0f);
}

TEST(NetDriverConnection, DefaultsAndCustomHistory) {
  CNetDriverConnection connection(nullptr);
  EXPECT_FALSE(connection.IsLocal());
  connection.SetLocal(true);
  // Compares the whole flags value, so a further flag set by default would fail here too.
  EXPECT_EQ(connection.GetFlags(), CNetDriverConnection::kFlagLocal);
  EXPECT_EQ(connection.GetSendBudget(1.0f), kUnlimitedRate);
  EXPECT_EQ(connection.GetMaxRate(), kUnlimitedRate);
  for (CStatsWindow& window : connection.StandardWindows()) EXPECT_EQ(window.GetCapacity(), 15u);

  EXPECT_EQ(connection.CustomWindows(), nullptr);
  connection.SetCustomHistory(40);
  ASSERT_NE(connection.CustomWindows(), nullptr);
  for (CStatsWindow& window : *connection.CustomWindows()) {
    EXPECT_EQ(window.GetCapacity(), 40u);
    EXPECT_EQ(window.GetStorageSize(), 64u);
  }
  (*connection.CustomWindows())[0].Add(1, 1);
  connection.SetCustomHistory(8);  // replaced by new, empty windows
  // The windows are fetched again after each change, since SetCustomHistory replaces them and a
  // pointer taken earlier may no longer be valid.
  EXPECT_EQ((*connection.CustomWindows())[0].GetCount(), 0u);
  EXPECT_EQ((*connection.CustomWindows())[0].GetCapacity(), 8u);
  // A history of 0 removes the custom windows altogether instead of leaving windows without
  // capacity.
  connection.SetCustomHistory(0);
  EXPECT_EQ(connection.CustomWindows(), nullptr);
}

}  // namespace
}  // namespace qv
