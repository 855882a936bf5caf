// The net manager's console variables and its registry of live managers, which the
// "NetworkStats.ShowConnStatsCustom" command uses. Main thread.
#pragma once

#include "engine/core/console/ConsoleVars.h"
#include "engine/net/mgr/NetMgr.h"

namespace qv {

extern CConsoleVarBool g_netShowOnlineServiceAccess;  // "Net.ShowOnlineServiceAccess"
extern CConsoleVarBool g_netShowStats;                // "Net.ShowStats"
extern CConsoleVarUInt g_netBandMonTraceFreq;         // "Net.BandMon.Trace.Freq"
extern CConsoleVarBool g_netBandMonActive;            // "Net.BandMon.Active"
extern CConsoleVarBool g_netBandMonFileIO;            // "Net.BandMon.FileIO"
extern CConsoleCommand g_netShowConnStatsCustom;      // "NetworkStats.ShowConnStatsCustom"

void RegisterLiveNetMgr(NetMgr* manager);
void UnregisterLiveNetMgr(NetMgr* manager);

}  // namespace qv
