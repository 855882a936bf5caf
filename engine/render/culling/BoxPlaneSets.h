// Plane sets built from a box (eight corners and six face planes, numbered as in BoxTopology.h):
// - the occluder set: the region an occluder box hides from an eye;
// - the shadow volume: the box swept along a light direction, for finding what lies between a
//   region and the light, or in the region's shadow, depending on the direction given.
//
// Silhouette planes are oriented by the box's centre (the mean of its corners), not by the
// handedness of the corner numbering, so a box numbered in a mirror image gives the same region.
// A silhouette that cannot be formed (a zero-length edge, the eye on an edge's line, a flat box
// seen edge-on) never makes a set cover more than the box hides: the occluder set is then empty
// and the shadow volume leaves that plane out (a larger volume).
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/BoxTopology.h"
#include "engine/render/culling/PlaneRecord.h"

namespace qv {

// The most planes either builder writes, for any signs of the six faces: an occluder set has at
// most 12 (9 for a real box seen from outside), a shadow volume at most 6 + 8.
inline constexpr uint32_t kMaxBoxPlanes = 14;

// The occluder set of a box seen from `eye`. `facePlanes` face out of the box (its inside has
// normal·p <= distance). Every face the eye does not lie behind (normal·eye - distance >= 0) is
// kept, and every silhouette edge (an edge of exactly one face the eye lies behind) adds the plane
// through it and the eye. The set covers the points p with normal·p <= distance for every plane:
// exactly the points whose segment to the eye meets the box. An eye inside the box (behind every
// face) gives no planes. Writes at most kMaxBoxPlanes records; answers their count.
uint32_t BuildOccluderPlanes(const Vec4 corners[kBoxCorners], const Vec4 facePlanes[kBoxFaces], const Vec3& eye,
                             PlaneRecord out[kMaxBoxPlanes]);

// The box swept by `extrusion` (>= 0) against the unit direction `direction`: the points p for
// which p + t × direction lies in the box for some t in [0, extrusion]. `facePlanes` face into the
// box (its inside has normal·p >= distance), and so do the planes written: the volume keeps the
// points with normal·p - distance >= 0 for every plane, as view planes do. The six faces come first
// (those with normal·direction > 0 moved out by (normal·direction) × extrusion), then the sides
// swept by the silhouette edges between moved and unmoved faces, each containing the direction.
// With no face moved the six face planes alone are written. Answers the count (at most
// kMaxBoxPlanes).
uint32_t BuildShadowVolumePlanes(const Vec4 corners[kBoxCorners], const Vec4 facePlanes[kBoxFaces],
                                 const Vec3& direction, float extrusion, PlaneRecord out[kMaxBoxPlanes]);

}  // namespace qv
