/*
 * Prints the failed step's name as a console warning and returns, leaving the caller to carry on.
 */
#include "engine/render/thread/RenderStepLog.h"

#include "modules/console/ConsoleRepository.h"

namespace qv {

void ReportFailedRenderStep(const char* step) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "[render] start-up step failed: %s; the renderer runs on without it\n", step);
}

}  // namespace qv
