/*
 * Keeps the machine's view as a copy by value; Restore is const and leaves that copy in place, so
 * one capture can serve repeated restores.
 */
#include "engine/render/subview/SavedViewRecord.h"

namespace qv {

bool SavedViewRecord::Capture(const CRenderStateMachine& machine) {
  if (machine.GetState() != RenderMachineState::kViewSet) return false;
  view = machine.GetView();
  captured = true;
  return true;
}

bool SavedViewRecord::Restore(CRenderStateMachine& machine) const {
  if (!captured) return false;
  if (machine.GetState() == RenderMachineState::kViewSet) machine.EndView();
  return machine.RestoreView(view);
}

}  // namespace qv
