// Segment queries: the first engine object a segment hits, and where. Plain objects are hit on
// their axis-aligned box; world models on the polygons of their collision element (BspRayTest).
//
// Who calls it: the engine interfaces' slots 57 (IntersectSegment, over the side's quadtree) and
// 58 (IntersectSegmentWithObject), for the game module's line-of-sight, picking and projectile
// tests.
//
// Candidates are taken in the order the quadtree walk reports them; a hit replaces the current
// one only when strictly nearer to the start, so the nearest hit wins whatever the order and, of
// equally near hits, the first one found stays.
//
// Threads: the side's main thread (the quadtree and objects are the side's).
#pragma once

#include "engine/app/gamemodule/SegmentQuery.h"

namespace qv {

class CEngineObject;
class CQuadTree;

// False for a zero-length segment (the hit is untouched) or when nothing was hit.
bool IntersectSegment(const SegmentQuery& query, SegmentHit& hit, const CQuadTree& tree);
// The same test on one object; false for a null object.
bool IntersectSegmentWithObject(const SegmentQuery& query, SegmentHit& hit, CEngineObject* object);

}  // namespace qv
