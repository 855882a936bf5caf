// The network trace family of console variables. They are listed by the console so that
// configurations naming them load cleanly; nothing reads them and no trace output is produced.
#pragma once

#include "engine/core/console/ConsoleVars.h"

namespace qv {

inline constexpr int kNetTraceVariableCount = 16;
// The variables in their listed order.
CConsoleVarBool* const* GetNetTraceVariables();

}  // namespace qv
