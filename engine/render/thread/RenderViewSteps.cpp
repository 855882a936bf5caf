// The render state machine's steps of the default render services (RenderStateMachine.h).
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

bool CStandInRenderServiceSteps::BeginStateMachineDevice(bool threaded) {
  return GetRenderStateMachine().BeginDevice(threaded ? 1 : 0);
}

// A frame, target or view still open (a game that never ended its frame, a release between its
// brackets) must not keep the machine out of idle: the restore's BeginDevice would be refused and
// no later frame could begin. The draw-primitive brackets open in that view close first: they
// hold the view's effect and saved states, and an open push would go on drawing after the
// restore, outside any view (its game-side pop, arriving later, then finds nothing to close).
void CStandInRenderServiceSteps::EndStateMachineDevice() {
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer()) {
    while (renderer->GetPushCount() > 0) renderer->PopState();
    while (renderer->GetBeginCount() > 0) renderer->End();
  }
  GetRenderStateMachine().EndDeviceFromAnyState();
}

}  // namespace qv
