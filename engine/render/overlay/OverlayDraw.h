// Drawing the overlay layers: the frame pipeline draws layer 0 to 5 at fixed points of a scene
// view, each into the current view of the state machine, its items in the layer's order.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

namespace qv {

class COverlayList;

// Draws one layer (0-5) of the list; any other index draws nothing.
void DrawOverlayLayer(const COverlayList& list, uint32_t layer);

}  // namespace qv
