// The statistics snapshot of a connection and its console display.
#include <cmath>

#include "engine/net/mgr/NetMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// All bits set; shared by the rows and the summaries.
constexpr uint32_t kStatsColour = 0xffffffffu;

// Clamped in floating point first: converting an out-of-range or NaN float to int is undefined.
int ClampForDisplay(float value) {
  // Written as a negated test because comparisons with NaN are false: NaN lands here with zero and
  // the negatives, where "value <= 0" would let it through to the cast.
  if (!(value > 0.0f)) return 0;
  // From here the cast is in range and drops the fraction: 12000 shows as 9999, 37.8 as 37.
  if (value > 9999.0f) return 9999;
  return static_cast<int>(value);
}

// Adds plain sums, not averages. One connection with custom windows is enough to set the total's
// flag; the others contribute 0 to its custom rates.
void Accumulate(ConnStats& total, const ConnStats& stats) {
  for (int i = 0; i < 4; ++i) {
    total.windowRates[i] += stats.windowRates[i];
    total.customRates[i] += stats.customRates[i];
  }
  total.sendRate += stats.sendRate;
  total.receiveRate += stats.receiveRate;
  total.hasCustomHistory = total.hasCustomHistory || stats.hasCustomHistory;
}

// The label is padded to 7 columns and the count to 3, which matches the 10 columns of the label
// on the custom line, so both lines align.
void PrintSummary(const char* label, uint32_t count, const ConnStats& stats) {
  GetConsoleRepository().Print(kStatsColour, 0, "%-7s%-3u windows %.1f %.1f %.1f %.1f  send %u  recv %u",
                               label, count, stats.windowRates[0], stats.windowRates[1], stats.windowRates[2],
                               stats.windowRates[3], stats.sendRate, stats.receiveRate);
  if (stats.hasCustomHistory) {
    GetConsoleRepository().Print(kStatsColour, 0, "%-10s custom %.1f %.1f %.1f %.1f", label,
                                 stats.customRates[0], stats.customRates[1], stats.customRates[2],
                                 stats.customRates[3]);
  }
}

}  // namespace

// A null connection gives the all-zero defaults of ConnStats.
ConnStats NetMgr::GetConnStats(CNetDriverConnection* connection) {
  ConnStats stats;
  if (connection == nullptr) return stats;
  for (int i = 0; i < 4; ++i) stats.windowRates[i] = connection->StandardWindows()[i].GetRate();
  stats.sendRate = connection->GetSendRate();
  stats.receiveRate = connection->GetReceiveRate();
  // Without custom windows the flag stays false and the custom rates stay 0, so the result can
  // still be added to a total.
  if (auto* custom = connection->CustomWindows()) {
    stats.hasCustomHistory = true;
    for (int i = 0; i < 4; ++i) stats.customRates[i] = (*custom)[i].GetRate();
  }
  return stats;
}

// One pass fills three totals. Local connections are only counted and summed; remote ones also get
// a row of their own. Update calls this on each pass while "Net.ShowStats" is set.
void NetMgr::DisplayNetStats() {
  ConnStats local;
  ConnStats remote;
  ConnStats all;
  uint32_t localCount = 0;
  uint32_t remoteCount = 0;
  // The row number is the position in connections_, so local entries leave gaps: with a local
  // connection at 0, the first remote row shows 1.
  for (size_t index = 0; index < connections_.size(); ++index) {
    CNetDriverConnection* connection = connections_[index];
    const ConnStats stats = GetConnStats(connection);
    Accumulate(all, stats);
    if (connection->IsLocal()) {
      Accumulate(local, stats);
      ++localCount;
      continue;
    }
    Accumulate(remote, stats);
    ++remoteCount;
    // Loss is shown in percent.
    GetConsoleRepository().Print(
        kStatsColour, 0, "     %-2d rtt %d loss %d  windows %.1f %.1f %.1f %.1f  send %u  recv %u",
        static_cast<int>(index), ClampForDisplay(connection->GetRoundTripTime()),
        ClampForDisplay(connection->GetLossRatio() * 100.0f), stats.windowRates[0], stats.windowRates[1],
        stats.windowRates[2], stats.windowRates[3], stats.sendRate, stats.receiveRate);
  }
  // The summaries print even when there are no connections, with count 0.
  PrintSummary("local", localCount, local);
  PrintSummary("remote", remoteCount, remote);
  PrintSummary("all", localCount + remoteCount, all);
}

}  // namespace qv
