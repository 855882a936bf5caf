// The mass properties a rigid body takes from its shape, in the physics kit's units: the centre
// of mass and the inertia tensor about it for the shape's mass.
#pragma once

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btVector3.h>

#include "engine/core/math/Vec.h"
#include "engine/core/stream/Stream.h"

namespace qv {

static_assert(sizeof(btScalar) == 4, "the physics layer needs Bullet's single-precision build");

// 48 bytes as stored: the centre, then the tensor as three rows of three floats.
struct ShapeMassProperties {
  Vec3 centerOfMass;
  float inertia[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  static ShapeMassProperties Identity() { return {}; }

  // The kit keeps the tensor by columns (fourth component 0); ours is by rows.
  static ShapeMassProperties FromKit(const btVector3& centerOfMass, const btVector3 columns[3]);
  void ToKit(btVector3& centerOfMass, btVector3 columns[3]) const;

  btMatrix3x3 InertiaMatrix() const;
  void SetInertia(const btMatrix3x3& tensor);
  btVector3 Center() const { return {centerOfMass.x, centerOfMass.y, centerOfMass.z}; }
};

// Reads the 48 bytes as stored. Non-zero, with the reason in LastShapeError (ShapeFields.h) and
// out unchanged, when the stream failed, a value is not finite, the centre lies beyond
// kMaxKitCoordinate on an axis or an element of the tensor's diagonal is negative (a body would
// spin up without end about that axis).
int ReadShapeMassProperties(IStreamIn& stream, ShapeMassProperties& out);

}  // namespace qv
