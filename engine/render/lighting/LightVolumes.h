// The volumes the deferred lights are drawn as, in the light's own frame, and whether the eye is
// inside one (then the volume is drawn with its back faces, so the near plane never cuts it).
//
// Each volume is one of the draw primitives' unit shapes (UnitShapes.h) mapped by the light's
// constants; the light effects map a unit vertex v the same way (object space, then
// k_mObjectToWorld, the light's transform with its scale):
//   point, cube projector  sphere (an icosahedron whose faces touch the unit sphere, corners at
//                          1.258409): v x k_vHalfDims, k_vHalfDims = (range, range, range)
//   directional box        box: (v.x hx, v.y hy, (v.z + 1) hz), k_vHalfDims = (width, height,
//                          length / 2): the box runs from the light along its z axis
//   spot projector         split box (z -1, 0, 1): depth d = n + (v.z + 1) / 2 x (range - n),
//                          then (v.x d tx, v.y d ty, d) with tx, ty the tangents of the two cone
//                          angles and n the spot's near value (at least 0.01); k_vHalfDims = (tx,
//                          ty, n), k_vSpotProjector_TanXYRadiusZW = (tx, ty, range, 1 / range)
//   static light volume    box: v x k_vHalfDims, k_vHalfDims = the half size
//
// Eye-inside tests take the eye and the radius of the near-plane corners (a sphere around the eye
// that holds the whole near plane): the eye counts as inside when that sphere may reach into the
// volume.
//
// Threads: pure functions.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"

namespace qv {

class CSceneLight;

// The corner radius of the unit sphere shape: its faces touch the unit sphere.
inline constexpr float kLightSphereCornerScale = 1.258409f;
// The least near value of a spot's volume and projection.
inline constexpr float kSpotLeastNear = 0.01f;

enum class LightVolumeKind : uint8_t { kNone, kSphere, kBox, kCone };

struct LightVolumeShape {
  LightVolumeKind kind = LightVolumeKind::kNone;
  Vec3 halfDims;               // k_vHalfDims
  bool boxFromOrigin = false;  // directional: the box starts at the light
  // Spot projectors.
  float tanX = 0.0f;
  float tanY = 0.0f;
  float nearZ = 0.0f;
  float range = 0.0f;
};

LightVolumeShape LightVolumeShapeOf(const CSceneLight& light);
// The unit shape's corners (12 for the sphere and the split box, 8 for the box).
uint32_t UnitVolumeCorners(LightVolumeKind kind, const Vec3** corners);
// A unit vertex in the light's frame (before its transform).
Vec3 MapUnitVolumePoint(const LightVolumeShape& shape, const Vec3& unit);
// The light's transform (rotation x scale, then position) as k_mObjectToWorld holds it.
Matrix3x4 LightObjectToWorld(const CSceneLight& light);
// The inverse of a scaled transform as a 3 x 4 (a zero scale gives a zero matrix).
Matrix3x4 InverseTransformMatrix(const ScaledTransform& transform);
// a x b for two affine 3 x 4 matrices.
Matrix3x4 MultiplyAffine3x4(const Matrix3x4& a, const Matrix3x4& b);

// The eye, moved into the box's frame (rigid part of `box`, half size scaled by its scale),
// within half size + radius on every axis.
bool EyeInsideBox(const Vec3& eye, float radius, const ScaledTransform& box, const Vec3& halfSize);
// The spheres (eye, radius) and (centre, sphereRadius) meet.
bool EyeInsideSphere(const Vec3& eye, float radius, const Vec3& centre, float sphereRadius);
// Within the spot's bounding sphere, between its near value and range, and in front of its four
// side planes, each by the eye's radius.
bool EyeInsideSpotCone(const Vec3& eye, float radius, const CSceneLight& spot);
// The eye test of a light's volume by its type.
bool EyeInsideLightVolume(const Vec3& eye, float radius, const CSceneLight& light);

}  // namespace qv
