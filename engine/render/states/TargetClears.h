// Clearing the bound target of a render-target set, whole or in a rectangle, and one cascade of
// its shadow map.
//
// Threads: render thread only. Without a device nothing is cleared (false).
#pragma once

#include <cstdint>

#include "engine/render/targets/RenderTargetSet.h"

namespace qv {

// Clears with the device clear flags masked to what the set has: all three (& 7) when a depth
// surface goes with its bound layout (CRenderTargetSet::HasBoundDepthSurface), the colour only
// (& 1) otherwise; depth 1, stencil 0. With a rectangle only that rectangle (within the viewport).
// Flags that mask to nothing clear nothing and answer true.
bool ClearTarget(uint32_t flags, uint32_t color, const CRenderTargetSet& set, const devicekit::Rect* rect);
// Cascade n of the set's shadow map: the viewport becomes {n x size, 0, (n + 1) x size, size}
// for the set's shadow-map size and that rectangle's depth and stencil are cleared (colour
// 0xFFFFFFFF). The set is expected bound in the shadow layout (4). False, with nothing changed,
// for a cascade whose rectangle lies beyond the device's coordinates.
//
// The scene's views hold their target set; until they exist the set is passed directly.
bool ClearShadowCascade(const CRenderTargetSet& set, uint32_t n);

}  // namespace qv
