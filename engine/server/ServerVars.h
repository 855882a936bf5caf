// The console variables the engine server registers (source "Engine\Runtime\server\servermgr").
// "Net.MaxFinalizeTime" is the client's per-frame resource finalisation budget; it is registered
// here with the others of the same source.
#pragma once

#include "engine/core/console/ConsoleVars.h"

namespace qv {

CConsoleVarInt& ServerPhysicsUpdateRateVar();  // "Net.Server.PhysicsUpdateRate" (45)
CConsoleVarInt& PhysicsMaxStepsVar();          // "Net.PhysicsMaxSteps" (2)
CConsoleVarInt& HandleReallocationDelayVar();  // "Net.ZTHandleReallocationDelay" (120000)
CConsoleVarFloat& MaxFinalizeTimeVar();        // "Net.MaxFinalizeTime" (3)

}  // namespace qv
