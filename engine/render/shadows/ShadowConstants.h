// The built-in numbers of the shadow passes: the limits of the cascades and of the shadow-light
// table, the depth biases of each kind of map, the caster extrusion and the fade of the cascades.
#pragma once

#include <cstdint>

namespace qv {

// Cascades of the outdoor light at most.
inline constexpr uint32_t kMaxShadowCascades = 4;
// The cascade count the scene parameters are overridden with (0: none).
inline constexpr uint32_t kShadowCascadeCountOverride = 0;
// The far end of the cascades is never beyond this.
inline constexpr float kLargestOutdoorShadowDistance = 100000.0f;
// The outdoor depth bias used instead of the scene parameters' when it is not negative; the
// built-in value is negative, so the parameters' bias is used.
inline constexpr float kOutdoorDepthBiasBuiltIn = -1.0f;
// Slope-scaled depth bias of every shadow map.
inline constexpr float kShadowSlopeScaledBias = 1.0f;
inline constexpr float kDirectionalShadowDepthBias = 0.001f;
inline constexpr float kSpotShadowDepthBias = 0.00001f;
// How far a cascade's caster volume reaches towards the light.
inline constexpr float kCasterExtrusion = 4000.0f;
// A cascade is sized at least as its slice would be under this vertical field of view, so that
// narrowing the view does not shrink (and so resize) the cascades.
inline constexpr float kCascadeFloorFieldOfViewDegrees = 65.0f;
// The mask fades the last cascade out from this fraction of its reach.
inline constexpr float kShadowFadeStartFraction = 0.9f;
// Lights and cascades whose shadow weight or strength is below this cast nothing.
inline constexpr float kShadowMinimumWeight = 0.01f;
// The smallest near distance the logarithmic split term works with.
inline constexpr float kSplitNearEpsilon = 1e-4f;
// A spot's shadow near plane is at least its range over this.
inline constexpr float kSpotShadowNearDivisor = 2000.0f;

// The batch queue's pass group of shadow maps, and of the shadow-caster debug view.
inline constexpr uint32_t kShadowMapPassGroup = 2;
inline constexpr uint32_t kShadowDebugPassGroup = 4;

// The detail level that means "nothing" for shadow casters.
inline constexpr uint32_t kShadowLevelNone = 3;

}  // namespace qv
