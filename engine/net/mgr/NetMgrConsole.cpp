/*
 * Console variables with their defaults, one command, and the list of live managers that the
 * command searches. Each NetMgr appends itself in its constructor and takes itself off at the end
 * of its destructor, so list order is creation order. NetMgr::GetLive reads that list from the
 * back, and the command goes through it to reach a manager.
 */
#include "engine/net/mgr/NetMgrConsole.h"

#include <algorithm>
#include <vector>

#include "engine/core/console/Long32.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// A function-local static is built on first use, so a manager constructed during static
// initialisation still finds a ready list.
std::vector<NetMgr*>& LiveManagers() {
  static std::vector<NetMgr*> managers;
  return managers;
}

// argv[0] is the first argument here, not the command's name. Returns false for a missing argument
// or when no manager is live.
bool ShowConnStatsCustom(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "Usage: ShowConnStatsCustom <history size>");
    return false;
  }
  // With managers of both roles live, only the server's connections change. An argument of 5000
  // becomes 4096 there, and -5 becomes 0, which removes the custom windows.
  NetMgr* manager = NetMgr::GetLive(NetMgrRole::kServer);
  if (manager == nullptr) manager = NetMgr::GetLive(NetMgrRole::kClient);
  if (manager == nullptr) return false;
  // The value is read as a 32-bit atol would; SetConnStatsHistory clamps it.
  manager->SetConnStatsHistory(StrToLong32(argv[0], 10));
  return true;
}

}  // namespace

CConsoleVarBool g_netShowOnlineServiceAccess("Net.ShowOnlineServiceAccess", false,
                                             "Prints when the online provider is used");
CConsoleVarBool g_netShowStats("Net.ShowStats", false, "When set, will call NetMgr::DisplayNetStats");
CConsoleCommand g_netShowConnStatsCustom(
    "NetworkStats.ShowConnStatsCustom", &ShowConnStatsCustom,
    "Dump connection stats to console: ShowConnStatsCustom <history size>");
CConsoleVarUInt g_netBandMonTraceFreq("Net.BandMon.Trace.Freq", 0,
                                      "Frequency in minutes that BandMon will dump summaries");
CConsoleVarBool g_netBandMonActive("Net.BandMon.Active", true, "Activate/Deactivate Bandmon at runtime");
CConsoleVarBool g_netBandMonFileIO("Net.BandMon.FileIO", false, "Activate/Deactivate Bandmon file writes");

void RegisterLiveNetMgr(NetMgr* manager) { LiveManagers().push_back(manager); }

void UnregisterLiveNetMgr(NetMgr* manager) {
  auto& managers = LiveManagers();
  // Does nothing when the manager is not in the list.
  managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
}

NetMgr* NetMgr::GetLive(NetMgrRole role) {
  const auto& managers = LiveManagers();
  for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
    if ((*it)->GetRole() == role) return *it;
  }
  return nullptr;
}

}  // namespace qv
