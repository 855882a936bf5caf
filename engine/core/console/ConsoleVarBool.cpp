/*
 * Turns console input into a boolean variable's value, accepting just the two one-character texts,
 * and defines this area's own variable.
 */
#include "engine/core/console/ConsoleArguments.h"
#include "engine/core/console/ConsoleVars.h"

namespace qv {

namespace {
constexpr char kOutputTraceHelp[] =
    "When set to true, all output that is sent through the console will also be echoed through the trace "
    "call so that it can be seen in the debugger on appropriate platforms";
}  // namespace

// This area is linked whole (see CMakeLists.txt), so every program that links it registers this.
CConsoleVarBool g_consoleOutputTrace("Console.Output.Trace", false, kOutputTraceHelp);

bool CConsoleVarBool::Execute(int argc, const char* const* argv) {
  if (argc <= 0) {
    GetConsoleRepository().Print(kConsoleColourValue, 0, "%s = %d", GetName(), Get() ? 1 : 0);
    return false;
  }
  const char* text = console_vars::FirstArgument(argc, argv);
  // The order matters: null is ruled out before text[0] is read, and text[1] is read only after a
  // "0" or "1". "10" and "true" are both refused.
  if (argc != 1 || text == nullptr || (text[0] != '0' && text[0] != '1') || text[1] != '\0') {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "Warning: Bool was expecting 0 or 1 as input. Leaving variable unchanged.");
    return false;
  }
  // Set is not virtual, so only the plain value changes here; CRenderConsoleVarBool::Execute posts
  // its copy after a true answer.
  Set(text[0] == '1');
  return true;
}

}  // namespace qv
