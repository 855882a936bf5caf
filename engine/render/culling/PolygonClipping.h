// Clipping a polygon by planes: one plane at a time, and a portal's polygon by the planes of the
// current portal chain, alternating between the two scratch polygons of a CullingScratch.
//
// A point is inside a plane when normal·p - distance >= 0. Polygons are runs of 4-float points
// (x, y, z, w); a crossing point interpolates all four.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/CullingScratch.h"
#include "engine/render/culling/PlaneRecord.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

// Clips the polygon `points` (count points, walked from the last to the first and on) by `plane`
// into `out`, which must not overlap `points`. Inside points are kept; an edge that crosses the
// plane adds its crossing point e + (l - e) × h(e) / (h(e) - h(l)), h(p) = normal·p - distance,
// except where its inside end lies on the plane (that end already is the crossing). Answers the
// clipped polygon's point count. At most outCapacity points are written: a larger answer means the
// polygon did not fit and `out` holds only its beginning. A convex polygon gains at most one point;
// only a non-convex one can gain more.
uint32_t ClipPolygonByPlane(uint32_t count, const Vec4* points, const Vec4& plane, Vec4* out, uint32_t outCapacity);

// Clips a portal's polygon by the first planes of `planes`: at most kClipScratchPoints minus the
// portal's point count of them, so that a convex portal always fits the scratch. For each plane the
// portal's bounding sphere decides first: wholly outside (normal·centre - distance < -radius) clips
// the portal away; wholly inside (> radius) skips the plane. Otherwise the current polygon is clipped
// into the other scratch polygon; fewer than 3 points left clips the portal away. A plane whose
// result would not fit the scratch (a non-convex polygon) is skipped, which keeps more of the
// portal, never less.
//
// On true, outPoints and outCount are the clipped polygon: the portal's own points when no plane
// cut it, else one of the scratch polygons (valid until the scratch is used again). On false (the
// portal is clipped away, or has fewer than 3 points) they are null and 0.
bool ClipPolygonByPlanes(const SectionPortal& portal, const PlaneRecord* planes, uint32_t planeCount,
                         CullingScratch& scratch, const Vec4*& outPoints, uint32_t& outCount);

}  // namespace qv
