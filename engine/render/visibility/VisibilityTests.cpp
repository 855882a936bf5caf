/*
 * Decides whether a sphere, a box or a scene object can be seen by refusing it step by step: first
 * against a sphere volume, then the planes, then the occluder sets. ObjectVisible picks the sphere
 * or the box test from the object's flag bits and adds the draw distance limit. Nothing is kept
 * between calls.
 */
#include "engine/render/visibility/VisibilityTests.h"

#include "engine/render/culling/VectorOps.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/visibility/PlaneTests.h"

namespace qv {

bool SphereVisible(const VisibilityTestState& state, const Vec3& centre, float radius) {
  if (state.volume != nullptr && state.volume->kind == ViewVolumeKind::kSphere) {
    const Vec3 d = centre - state.volume->eye;
    const float reach = radius + state.volume->radius;
    // The negated <= also refuses a NaN distance. With radii 2 and 3 the reach is 5, so a squared
    // distance of 25 still passes.
    if (!(Dot(d, d) <= reach * reach)) return false;
  }
  if (SphereOutsideSomePlane(state.planes, state.planeCount, centre, radius)) return false;
  if (state.occluders != nullptr && state.occluders->ContainsSphere(state.occluderMask, centre, radius))
    return false;
  return true;
}

bool BoxVisible(const VisibilityTestState& state, const Vec3& min, const Vec3& max) {
  if (state.volume != nullptr && state.volume->kind == ViewVolumeKind::kSphere) {
    const float r = state.volume->radius;
    if (!(SquaredDistanceToBox(state.volume->eye, min, max) <= r * r)) return false;
  }
  if (BoxOutsideSomePlane(state.planes, state.planeCount, min, max)) return false;
  if (state.occluders != nullptr && state.occluders->ContainsBox(state.occluderMask, min, max)) return false;
  return true;
}

bool SectionBoxVisible(const VisibilityTestState& state, const Vec3& min, const Vec3& max) {
  return !BoxOutsideSomePlane(state.planes, state.planeCount, min, max);
}

bool ObjectVisible(const VisibilityTestState& state, const CSceneObject& object) {
  const float* bounds = object.GetBounds();
  const float largestSquared = object.GetDistanceRange()[0];
  const Vec3 eye = state.volume != nullptr ? state.volume->eye : Vec3{};
  // Sphere bounds win when both flag bits are set.
  if ((object.GetFlags() & kSceneObjectSphereBounds) != 0) {
    const Vec3 centre{bounds[0], bounds[1], bounds[2]};
    if (!SphereVisible(state, centre, bounds[3])) return false;
    const Vec3 d = centre - eye;
    // Strict, so a largest squared distance of 0 hides the object even from an eye at its centre.
    return Dot(d, d) < largestSquared;
  }
  if ((object.GetFlags() & kSceneObjectBoxBounds) != 0) {
    const Vec3 min{bounds[0], bounds[1], bounds[2]};
    // Index 3 is skipped; only sphere bounds read it, as their radius.
    const Vec3 max{bounds[4], bounds[5], bounds[6]};
    if (!BoxVisible(state, min, max)) return false;
    return SquaredDistanceToBox(eye, min, max) < largestSquared;
  }
  return false;
}

}  // namespace qv
