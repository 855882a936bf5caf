// Culling geometry: the building blocks the visibility walks, occluder culling and shadow-caster
// culling are made of. The box topology (BoxTopology.h), the plane record every plane test reads
// (PlaneRecord.h), the plane sets of an occluder box seen from an eye and of a box swept along a
// light direction (BoxPlaneSets.h), clipping a portal's polygon by the planes of a portal chain
// (PolygonClipping.h), pixel and float rectangles (Rectangles.h) and matrix helpers
// (MatrixHelpers.h).
//
// Contract
// - Signs. View, portal, clip and shadow-volume planes keep the points with
//   normal·p - distance >= 0. An occluder set covers the points with normal·p <= distance for
//   every one of its planes: the points an occluder box hides from the eye.
// - Boxes are eight corners and six face planes numbered as BoxTopology.h says; occluder face
//   planes face out of the box, shadow-volume face planes into it.
// - Bad numbers never reach out of bounds: every builder writes at most its stated capacity, and
//   clipping never writes past the scratch. Degenerate input (a flat or collapsed box, parallel
//   directions, a non-convex portal) gives sets that cull less, never more: an empty occluder set,
//   a shadow volume without the side that cannot be formed, kOpenPlane, an unclipped plane.
// - Threads: pure functions, any thread, except that clipping writes the CullingScratch it is given
//   (the render thread's, from the scene context); one scratch serves one clip at a time.
#pragma once

#include "engine/render/culling/BoxPlaneSets.h"
#include "engine/render/culling/BoxTopology.h"
#include "engine/render/culling/CullingScratch.h"
#include "engine/render/culling/MatrixHelpers.h"
#include "engine/render/culling/PlaneRecord.h"
#include "engine/render/culling/PolygonClipping.h"
#include "engine/render/culling/Rectangles.h"
