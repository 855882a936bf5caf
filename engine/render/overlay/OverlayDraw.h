// Drawing the overlay layers: the frame pipeline draws each of the six layers (OverlayItem.h) at
// its fixed point of the frame, into the current view.
//
// Contract
// - Nothing is drawn while "Render.Draw.Overlays" (render-thread Bool, default on) is off, or for
//   an empty layer or a layer index outside 0-5.
// - The first item drawn is the last item of the layer whose flag byte is set, or the first item
//   when none is; the items before it are hidden. From it to the end of the layer each item is one
//   quad, all inside one draw-primitive batch (Begin, a quad per item, End).
// - A quad covers the item's destination rectangle (0..1 of the view rectangle) in pixels of the
//   view: left + x (right - left), top + y (bottom - top); its texture coordinates are the source
//   rectangle; it carries the item's colour and faces the viewer (normal (0, 0, -1), tangent
//   (1, 0, 0), binormal (0, 1, 0)). An item whose quad has a position or texture coordinate that
//   is not a finite number (a NaN or infinite rectangle, or one that overflows in pixels) is
//   skipped; the rest of its layer still draws.
// - Draws go through an IOverlayDrawBackend. The default one draws each quad as a draw-primitive
//   textured quad (translucent modulate effect, pixels of the view) with the item's texture
//   source as the plane: a render-target set, a render texture's set or a dynamic texture. Any
//   other source, or none, draws the quad in its colour alone (a movie would need the video
//   effect). The engine has no overlay material, so this path does not read the item's
//   parameter block. Tests install a recording back end.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/drawprim/DrawPrimVertex.h"
#include "engine/render/overlay/OverlayItem.h"

namespace qv {

// A view rectangle in pixels (left, top, right, bottom).
struct OverlayViewRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// The four corners (top-left, top-right, bottom-right, bottom-left) of an item's quad.
struct OverlayQuad {
  DrawPrimMaterialVertex corners[4];
};
OverlayQuad MakeOverlayQuad(const COverlayItem& item, const OverlayViewRect& view);

class IOverlayDrawBackend {
 public:
  virtual ~IOverlayDrawBackend() = default;
  // The current view's rectangle in pixels.
  virtual OverlayViewRect GetViewRect() = 0;
  virtual void Begin() = 0;
  virtual void DrawQuad(const OverlayQuad& quad, const COverlayItem& item) = 0;
  virtual void End() = 0;
};

IOverlayDrawBackend& GetDefaultOverlayDrawBackend();
// Null puts the default one back.
void SetOverlayDrawBackend(IOverlayDrawBackend* backend);

// Draws one layer of the list into the current view.
void DrawOverlayLayer(const COverlayList& list, uint32_t layer);

// "Render.Draw.Overlays": render-thread Bool, default on.
CRenderConsoleVarBool& GetDrawOverlaysConsoleVar();

}  // namespace qv
