// The render-service seam's draw-primitive steps (RenderStandInSteps.h).
#include "engine/render/debug/DebugLineBatch.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/drawprim/DrawPrimSharedState.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

bool CStandInRenderServiceSteps::InitDrawPrimitives() {
  GetRenderStateMachine().SetViewEndHook(&CDebugLineBatch::Flush);
  return GetDrawPrimSharedState().Init();
}

void CStandInRenderServiceSteps::ReleaseDrawPrimitives() {
  GetRenderStateMachine().SetViewEndHook(nullptr);
  // Outside a view the flush only empties the batch: no line of this run waits for the next.
  CDebugLineBatch::Flush();
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer()) renderer->Reset();
  GetDrawPrimSharedState().Release();
}

}  // namespace qv
