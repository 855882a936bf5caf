// The volume mass-property computer: centre of mass and inertia tensor (about the centre, for the
// given mass and uniform density) of the primitive shapes, in kit units, and the combination of
// placed parts. Bullet's own inertia routines approximate hulls by their bounding box, so these
// are ours: closed forms for box, sphere and capsule, exact polyhedron integrals for hulls, and
// the parallel-axis theorem for combinations.
#pragma once

#include <span>

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "engine/physics/shapes/ShapeMassProperties.h"

namespace qv {

ShapeMassProperties BoxMassProperties(const btVector3& halfExtents, float mass);
ShapeMassProperties SphereMassProperties(float radius, float mass);
// A cylinder of the given radius between a and b with a hemisphere on each end.
ShapeMassProperties CapsuleMassProperties(const btVector3& a, const btVector3& b, float radius, float mass);

// The convex hull of the points. A hull without volume (fewer than four points off one plane)
// has no tensor to integrate: it is taken as the box that bounds the points, centred on them.
// volume (optional) receives the hull's volume in cubic kit units.
ShapeMassProperties ConvexHullMassProperties(std::span<const btVector3> points, float mass, float* volume = nullptr);

struct PlacedMassProperties {
  ShapeMassProperties properties;
  float mass = 0.0f;
  btTransform placement = btTransform::getIdentity();
};

// One body's properties from its parts: mass-weighted centre, and each part's tensor rotated into
// place and moved to the common centre. Identity for no parts; parts without mass add nothing to
// the centre and only their rotated tensor to the inertia.
ShapeMassProperties CombineMassProperties(std::span<const PlacedMassProperties> parts);

}  // namespace qv
