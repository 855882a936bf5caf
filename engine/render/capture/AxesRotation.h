// The rotation of a view that looks along a direction with a given up: the cube-face views of the
// capture tools and the bake, and the light-bake tool's view onto a polygon.
//
// Threads: any (a pure function).
#pragma once

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

// The rotation whose +z axis is the direction and whose +y axis lies in the plane of the direction
// and the up vector (x right, y up, z forward, as every view's camera). An up nearly along the
// direction (|direction . up| above 0.99, both normalised) is replaced by the direction's
// components taken in the order (y, z, x); should that one lie along the direction too (the
// direction's components all equal), by the world axis of the direction's smallest component. A
// direction of zero length (or not finite) gives the identity.
Quaternion MakeRotationFromAxes(const Vec3& direction, const Vec3& up);

}  // namespace qv
