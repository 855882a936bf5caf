// The numeric conventions of the animation subsystem, kept in one place so that decoding, blending
// and composing agree on them.
//
// What it is for
// - Stored keys: 6-byte positions are three signed 16-bit steps of 0.05; 6-byte rotations are
//   three signed 16-bit steps of 3.0518509e-5 (the float nearest 1/32767) with w rebuilt as the
//   non-negative square root of 1 - x² - y² - z², clamped at 0 so a damaged key gives w = 0, not
//   NaN.
// - Spherical interpolation takes the shorter arc and turns linear (plain weights, no
//   renormalisation) once the cosine reaches 0.99999.
// - Layer weights: a weight within 0.0001 of 0 counts as zero and within 0.0001 of 1 as full; a
//   blended (not replacing, not additive) bone moves only when the layer weight exceeds 0.01.
// - Additive rotations: the two pose evaluators multiply in opposite orders, each on purpose. The
//   animation job engine puts the layer on the left (layer × pose); the engine's pose-blend jobs
//   put the pose on the left (pose × sample). Each evaluator calls its own function below.
// - Rigid placements are composed and inverted with RigidTransform (engine/core/math).
//
// Who calls it, on which thread
// - Pure functions and constants: the loaders, the pose evaluators on the job threads and the
//   trackers call them from any thread.
#pragma once

#include <cstdint>

#include "engine/core/math/Quaternion.h"
#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr float kKeyPositionStep = 0.05f;
inline constexpr float kKeyRotationStep = 3.0518509e-5f;
inline constexpr float kSlerpLinearCosine = 0.99999f;
inline constexpr float kLayerWeightTolerance = 0.0001f;
inline constexpr float kLayerBlendMinWeight = 0.01f;

// Three signed 16-bit steps of kKeyPositionStep.
Vec3 DecodeKeyPosition6(int16_t x, int16_t y, int16_t z);

// Three signed 16-bit steps of kKeyRotationStep, w = sqrt(max(0, 1 - x² - y² - z²)).
Quaternion DecodeKeyRotation6(int16_t x, int16_t y, int16_t z);

// From a at t = 0 to b at t = 1 along the shorter arc (b negated when a · b < 0); (1 - t) a + t b
// once the cosine is at least kSlerpLinearCosine.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

// |w| <= kLayerWeightTolerance.
bool IsZeroLayerWeight(float weight);
// |w - 1| <= kLayerWeightTolerance.
bool IsFullLayerWeight(float weight);
// A blended bone moves only above this weight.
bool LayerBlendsAtWeight(float weight);

// The animation job engine's additive rotation: layer × pose.
Quaternion AddRotationLayerFirst(const Quaternion& pose, const Quaternion& layer);
// The pose-blend jobs' additive rotation: pose × sample.
Quaternion AddRotationPoseFirst(const Quaternion& pose, const Quaternion& sample);

}  // namespace qv
