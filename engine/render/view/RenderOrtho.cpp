/*
 * Defines the Render.Ortho float console variable, initially 0, and the accessor that exposes it.
 */
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {
CRenderConsoleVarFloat g_renderOrtho("Render.Ortho", 0.0f, "Testing");
}  // namespace

CRenderConsoleVarFloat& GetRenderOrthoConsoleVar() { return g_renderOrtho; }

}  // namespace qv
