// The render state machine's steps of the default render services (RenderStateMachine.h).
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

bool CStandInRenderServiceSteps::BeginStateMachineDevice(bool threaded) {
  return GetRenderStateMachine().BeginDevice(threaded ? 1 : 0);
}

void CStandInRenderServiceSteps::EndStateMachineDevice() { GetRenderStateMachine().EndDevice(); }

}  // namespace qv
