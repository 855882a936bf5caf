// The three overlap tests of a shape against a section (a box cut by inward planes). The section
// tree's queries use them to answer which sections a placed object touches.
// - Box: the boxes overlap and, for every plane, the box corner farthest along the plane's normal
//   is not behind it (normal·corner - distance >= 0).
// - Sphere: the squared distance from the centre to the section's box (summed over the axes where
//   the centre lies outside) is at most r², and the centre is not more than r behind any plane.
// - Point: inside the box (faces included) and not behind any plane.
// Pure functions; any thread.
#pragma once

#include "engine/core/math/Shapes.h"
#include "engine/render/worldclient/SectionRecords.h"

namespace qv {

// `planes` is the section's run of planeCount planes.
bool SectionOverlapsBox(const SectionRecord& section, const SectionPlane* planes, const Aabb& box);
bool SectionOverlapsSphere(const SectionRecord& section, const SectionPlane* planes, const Sphere& sphere);
bool SectionContainsPoint(const SectionRecord& section, const SectionPlane* planes, const Vec3& point);

}  // namespace qv
