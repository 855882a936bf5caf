/*
 * Defines the client's console variables as function-local statics behind accessors, so a variable
 * exists by the time its accessor returns, whatever order static initialisers run in. The
 * initialiser of g_registered calls the four accessors, which builds the variables even if no
 * other code has asked for them.
 */
#include "engine/client/ClientVars.h"

namespace qv {

namespace {

constexpr char kSource[] = "Engine\\Runtime\\client\\clientmgr";

}  // namespace

CConsoleVarFloat& ClientMaxFpsVar() {
  // Built once, on the first call; later calls return the same object, so a change made through
  // one reference is seen through the others.
  static CConsoleVarFloat var(
      "Engine.Dev.MaxFPS", 0.0f,
      "When set to a value greater than zero, this will limit the framerate of the engine "
      "to the maximum framerate (i.e. 10 would limit it to 10 frames per second, etc)",
      kSource, __LINE__);
  return var;
}

CConsoleVarBool& ClientSoundEnableVar() {
  static CConsoleVarBool var("Sound.Enable", true, "Disables client sound when disabled", kSource, __LINE__);
  return var;
}

CConsoleVarBool& ClientReportFrameRateVar() {
  static CConsoleVarBool var("Report.FrameRate", false, "Prints framerate when enabled", kSource, __LINE__);
  return var;
}

CConsoleVarString& ClientDeviceNameVar() {
  static CConsoleVarString var(
      "DeviceName", "",
      "The name of the device that the renderer should be created on. Mainly used for "
      "multi-monitor support",
      kSource, __LINE__);
  return var;
}

namespace {

// Registered at start-up, so config files and the console find them before the client exists.
[[maybe_unused]] const bool g_registered =
    (ClientMaxFpsVar(), ClientSoundEnableVar(), ClientReportFrameRateVar(), ClientDeviceNameVar(), true);

}  // namespace

}  // namespace qv
