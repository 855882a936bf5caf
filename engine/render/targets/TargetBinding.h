// The render thread's target and viewport routines that the frame bracket and the scene passes
// call: binding a render-target set through a bound-target record, finishing or forgetting the
// binding, and the device viewport.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/render/params/RenderRef.h"
#include "engine/render/targets/RenderTargetSet.h"

namespace qv {

// A set as the frame bracket binds it: a counted reference, the size it was bound at and the
// viewport origin (used only by back-buffer sets, which draw into a part of the back buffer).
struct BoundTargetRecord {
  TRenderRef<CRenderTargetSet> set;
  uint32_t width = 0;
  uint32_t height = 0;
  IntPair origin;
};

// A pixel rectangle; right and bottom exclusive.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Binds the record's set in the layout at the record's origin. Non-zero clear flags ask for a
// clear in the clear colour; what is cleared follows the set (colour, plus depth and stencil when
// it has a depth surface). False without a set, or when the set refuses.
bool BindTargetSet(const BoundTargetRecord& record, int32_t layout, uint32_t clearFlags,
                   uint32_t clearColor = 0);
// The same with the rectangle's top-left corner as the origin.
bool BindTargetSetRect(const BoundTargetRecord& record, int32_t layout, const PixelRect& rect,
                       uint32_t clearFlags, uint32_t clearColor = 0);
// Finishes drawing into the set (CRenderTargetSet::Unbind with the record's origin and the flags as
// the mode).
bool ResolveTargetSet(const BoundTargetRecord& record, uint32_t flags);
// Marks the set unbound without touching the device.
bool ForgetTargetSetBinding(const BoundTargetRecord& record);

// The device viewport {left, top, right - left, bottom - top, depth 0 to 1}. False, with nothing
// set, for a negative corner or an inverted rectangle (no device viewport can hold them).
bool SetDeviceViewport(const PixelRect& rect);
// The record's origin for a back-buffer set, else (0, 0).
IntPair GetTargetViewportOrigin(const BoundTargetRecord& record);
void ClearIntPair(IntPair& pair);

}  // namespace qv
