/*
 * Forwards a command to its handler, passing a negative count as 0.
 */
#include "engine/core/console/ConsoleVars.h"

namespace qv {

bool CConsoleCommand::Execute(int argc, const char* const* argv) {
  return handler_ != nullptr ? handler_(argc < 0 ? 0 : argc, argv) : false;
}

}  // namespace qv
