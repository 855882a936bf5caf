/*
 * Sets up the statistics windows of a connection: four that are there from construction and a
 * second set of four that exists only after a caller asks for it.
 */
#include "engine/net/driver/NetDriver.h"

namespace qv {

CNetDriverConnection::CNetDriverConnection(CNetDriver* driver) : driver_(driver) {
  for (CStatsWindow& window : windows_) window.SetCapacity(kStandardHistory);
}

CNetDriverConnection::~CNetDriverConnection() = default;

void CNetDriverConnection::SetCustomHistory(uint32_t historySize) {
  if (historySize == 0) {
    custom_.reset();
    return;
  }
  // Each call builds a new set, so samples in earlier custom windows are dropped, even for an
  // unchanged size.
  auto windows = std::make_unique<std::array<CStatsWindow, 4>>();
  for (CStatsWindow& window : *windows) window.SetCapacity(historySize);
  custom_ = std::move(windows);
}

}  // namespace qv
