// The sound manager's console variables. Main thread writes; any thread reads.
#pragma once

#include "engine/core/console/ConsoleVars.h"

namespace qv {

extern CConsoleVarBool g_soundEnableLoader;            // "Sound.EnableLoader"
extern CConsoleVarBool g_soundEnableSoundWhileLoading;  // "Sound.EnableSoundWhileLoading"

}  // namespace qv
