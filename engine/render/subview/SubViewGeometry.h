// Planar sub-views: up to three extra cameras whose picture is drawn into the part of the screen
// where the main view sees the sub-view surfaces of its visible sections (a window into another
// place). This header holds the geometry every sub-view pass shares, as plain functions:
//
// - ComputeSubViewRect: each visible section's sub-view polygons are clipped at the view's near
//   plane (an edge that crosses it adds its crossing point), projected to pixels with the
//   world-to-pixel matrix (x and y over w), and their bounds, cut to the view rectangle, united.
//   The union is rounded (+0.5, truncated) and cut to the view rectangle again; it counts only
//   with a positive width and height. A surface wholly behind the near plane adds nothing.
//   Perspective views clip at least 0.0001 in front of the eye, so w never reaches 0; a point
//   whose projection is not finite is dropped.
// - FitSubViewProjection: the size and offset pairs whose projection covers exactly that
//   rectangle: the view rectangle's pixels are mapped linearly onto the projection plane (x from
//   offset.x - size.x across 2 size.x; y from offset.y + size.y downwards across 2 size.y) and the
//   rectangle's edges give the new pairs. A perspective sub-view then draws every world point at
//   the pixel where the main view would. (An orthographic view's offset shears with depth, as the
//   view record defines it, so there the fit is exact at depth 1 only.)
// - SubViewCamera: an entry's camera follows the main camera: position = entry position + (eye
//   position - entry reference point) x entry scale, rotation = entry rotation x eye rotation. A
//   scale of 0 keeps it at the entry's position while it still turns.
//
// The passes themselves are members of the scene renderer (SubViewPass.cpp): FillSubViewGBuffers
// draws each enabled entry's opaque batches right after the main G-buffer, RenderPlanarSubViews
// its first and second translucent lists between the main view's; both end the main view, set the
// entry's (fitted pairs over the rectangle, the main view's mode, near and far), walk the world
// from it into the second lists with settings that carry no clip plane (SubViewSettings.h), and
// set the main view again exactly (SavedViewRecord.h) once any entry was tried. Markers:
// "SubViews.GBuffer" and "SubViews.Translucent", with "SubViews.Entry<k>" inside per entry.
//
// Threads: any (pure functions over the records given).
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/render/targets/TargetBinding.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

struct SectionRef;

// The most points a sub-view polygon may have, and the most its clipped form can have.
inline constexpr uint32_t kSubViewPolygonMaxPoints = 255;
inline constexpr uint32_t kSubViewClippedMaxPoints = 2 * kSubViewPolygonMaxPoints;
// The nearest a perspective view clips in front of its eye.
inline constexpr float kSubViewMinimumNear = 0.0001f;

// The built-in switches of the feature (sub-views on; the developer selector that would take the
// whole view rectangle off).
struct SubViewSwitches {
  bool subViews = true;
  bool wholeViewRect = false;
};

// A rectangle in float pixels (left, top, right, bottom).
struct SubViewPixelBounds {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// The part of the polygon on the positive side of the plane (normal·p - distance >= 0), its
// points in order; answers their count (0 when none is in front). `out` holds
// kSubViewClippedMaxPoints; a polygon of more than kSubViewPolygonMaxPoints points gives 0.
uint32_t ClipPolygonToPlane(const Vec3* points, uint32_t count, const Vec3& normal, float distance,
                            Vec3* out);

// The bounds in pixels of the polygon as the view sees it, clipped at its near plane and cut to
// its rectangle; false when nothing of it is left.
bool ProjectSubViewPolygon(const CViewState& view, const Vec3* points, uint32_t count,
                           SubViewPixelBounds* out);

// The pixel rectangle the sub-view surfaces of `sections` cover in the view; false when none is
// seen (or the switch is off).
bool ComputeSubViewRect(const CViewState& view, const SectionRef* sections, uint32_t sectionCount,
                        PixelRect* out, const SubViewSwitches& switches = {});

// The size and offset pairs that cover exactly `rect` of a view with the given rectangle and pairs.
void FitSubViewProjection(const PixelRect& viewRect, const ViewPair& size, const ViewPair& offset,
                          const PixelRect& rect, ViewPair* fittedSize, ViewPair* fittedOffset);

// An entry's camera for the main camera `eye`.
RigidTransform SubViewCamera(const RigidTransform& entryTransform, const Vec3& referencePoint, float scale,
                             const RigidTransform& eye);

}  // namespace qv
