// The renderer's own console variables: "Windowed" (the windowed choice when the client has no
// "Fullscreen" value) and "Report.Render.ThreadTimerRate" (the rate of the render thread's timing
// report, RenderThreadReport.h). Both are render-thread kinds: the console sets the plain value at
// once and the render copy (GetRender), which the renderer reads, through a posted command.
#pragma once

#include "engine/core/console/RenderConsoleVars.h"

namespace qv {

CRenderConsoleVarBool& GetWindowedConsoleVar();
CRenderConsoleVarUInt& GetThreadTimerRateConsoleVar();

}  // namespace qv
