/*
 * Defines the two boolean console variables of the sound manager, both passed true as their
 * starting value.
 */
#include "engine/sound/manager/SoundMgrVars.h"

namespace qv {

namespace {

// Doubled backslashes, since C++ reads a single one as an escape; the text holds single ones.
constexpr char kSource[] = "Engine\\Runtime\\sound\\soundmgr";

}  // namespace

CConsoleVarBool g_soundEnableLoader(
    "Sound.EnableLoader", true,
    "Must be set as a launch parameter. Can be used to disable sound loaded for testing when memory is too "
    "high as sound is one of the few resources we can skip loading.",
    kSource, __LINE__);

CConsoleVarBool g_soundEnableSoundWhileLoading("Sound.EnableSoundWhileLoading", true,
                                               "Enable global sounds to continue playing through load screens.",
                                               kSource, __LINE__);

}  // namespace qv
