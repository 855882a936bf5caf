/*
 * Holds two console variables as file-local objects, starting at false and 0, and hands them out
 * by reference so that callers share the same instances.
 */
#include "engine/render/thread/RenderConsoleSettings.h"

namespace qv {

namespace {
CRenderConsoleVarBool g_windowed("Windowed", false,
                                 "Whether or not the renderer should run in a windowed mode or not");
CRenderConsoleVarUInt g_threadTimerRate(
    "Report.Render.ThreadTimerRate", 0u,
    "Prints out the thread timings at the give update rate in milliseconds (0=off)");
}  // namespace

CRenderConsoleVarBool& GetWindowedConsoleVar() { return g_windowed; }
CRenderConsoleVarUInt& GetThreadTimerRateConsoleVar() { return g_threadTimerRate; }

}  // namespace qv
