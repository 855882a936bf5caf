// The console commands that switch the UI kit's profiling views. Render-thread commands: their
// handlers run on the render thread (and do nothing while no UI renderer exists).
#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/ui/UIRenderer.h"

namespace qv {

namespace {

bool SetMode(uint64_t mode) {
  if (CUIRenderer* renderer = GetUIRenderer()) renderer->SetProfileMode(mode);
  return true;
}

bool ClearRenderProfiler(int /*argc*/, const char* const* /*argv*/) { return SetMode(uikit::kProfileNone); }
bool ProfileBatch(int /*argc*/, const char* const* /*argv*/) { return SetMode(uikit::kProfileBatches); }
bool ProfileOverdraw(int /*argc*/, const char* const* /*argv*/) { return SetMode(uikit::kProfileOverdraw); }

CRenderConsoleCommand g_clearRenderProfiler("Render.UI.ClearRenderProfiler", &ClearRenderProfiler,
                                            "Clears any profiling render mode set for the UI.");
CRenderConsoleCommand g_profileBatch("Render.UI.ProfileBatch", &ProfileBatch,
                                     "Sets the ui renderer to batch profiler mode.");
CRenderConsoleCommand g_profileOverdraw("Render.UI.ProfileOverdraw", &ProfileOverdraw,
                                        "Sets the ui renderer to overdraw profiler mode.");

}  // namespace

}  // namespace qv
