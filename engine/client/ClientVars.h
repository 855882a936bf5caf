// The console variables the engine client registers.
#pragma once

#include "engine/core/console/ConsoleVars.h"

namespace qv {

CConsoleVarFloat& ClientMaxFpsVar();          // "Engine.Dev.MaxFPS"
CConsoleVarBool& ClientSoundEnableVar();      // "Sound.Enable"
CConsoleVarBool& ClientReportFrameRateVar();  // "Report.FrameRate" (read by nothing)
CConsoleVarString& ClientDeviceNameVar();     // "DeviceName"

}  // namespace qv
