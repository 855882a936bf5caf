// The visibility tests of a walk, against its current planes and (but for SectionBoxVisible) the
// occluder sets its mask selects. The walker answers them for its own walk; the gathering code
// calls them with the planes and occluders of its view. Pure functions, any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/culling/PlaneRecord.h"
#include "engine/render/visibility/OccluderPlaneSets.h"
#include "engine/render/visibility/ViewVolume.h"

namespace qv {

class CSceneObject;

struct VisibilityTestState {
  const ViewVolume* volume = nullptr;
  const PlaneRecord* planes = nullptr;
  uint32_t planeCount = 0;
  const OccluderPlaneSets* occluders = nullptr;  // null: none
  uint64_t occluderMask = OccluderPlaneSets::kAllSets;
};

// A sphere volume first has to touch the sphere; then no plane may have it wholly on its
// discarded side and no selected occluder set may cover it.
bool SphereVisible(const VisibilityTestState& state, const Vec3& centre, float radius);
// A sphere volume first has to reach the box's nearest point; then the planes and occluder sets.
bool BoxVisible(const VisibilityTestState& state, const Vec3& min, const Vec3& max);
// A section's box against the planes only.
bool SectionBoxVisible(const VisibilityTestState& state, const Vec3& min, const Vec3& max);
// The object's bounds (sphere or box by its flag bits; neither: not visible) pass SphereVisible or
// BoxVisible, and the squared distance from the eye to the sphere's centre or the box's nearest
// point is below the object's largest squared draw distance.
bool ObjectVisible(const VisibilityTestState& state, const CSceneObject& object);

// Squared distance from p to the nearest point of the box (0 inside). Inline: the walks' inner
// loops take it for every object.
inline float SquaredDistanceToBox(const Vec3& p, const Vec3& min, const Vec3& max) {
  const auto axis = [](float v, float lo, float hi) {
    const float d = v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
    return d * d;
  };
  return axis(p.x, min.x, max.x) + axis(p.y, min.y, max.y) + axis(p.z, min.z, max.z);
}

}  // namespace qv
