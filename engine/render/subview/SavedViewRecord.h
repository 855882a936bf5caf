// SavedViewRecord: the main view as it was before the sub-views replaced it (mode, camera, size
// and offset pairs, rectangle, near, far, and the matrices built from them), set again once they
// are drawn. Restore gives back the very record that was captured, bit for bit, so the passes
// after the sub-views draw with the same matrices as those before them.
//
// Threads: render thread only.
#pragma once

#include "engine/render/view/RenderStateMachine.h"

namespace qv {

struct SavedViewRecord {
  CViewState view;
  bool captured = false;

  // Takes the current view; false (nothing taken) unless a view is set.
  bool Capture(const CRenderStateMachine& machine);
  // Ends the view that is set (a sub-view's), when one is, and sets the captured one: the machine
  // is in state 4 with the captured record afterwards. False when nothing was captured or the
  // machine refuses (no target bound).
  bool Restore(CRenderStateMachine& machine) const;
};

}  // namespace qv
