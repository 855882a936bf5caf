// The render state machine's steps of the default render services (RenderStateMachine.h).
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

bool CStandInRenderServiceSteps::BeginStateMachineDevice(bool threaded) {
  return GetRenderStateMachine().BeginDevice(threaded ? 1 : 0);
}

// A frame, target or view still open (a game that never ended its frame, a release between its
// brackets) must not keep the machine out of idle: the restore's BeginDevice would be refused and
// no later frame could begin.
void CStandInRenderServiceSteps::EndStateMachineDevice() { GetRenderStateMachine().EndDeviceFromAnyState(); }

}  // namespace qv
