// The numbers the gathering decides with, kept free of scene state so that each is a plain
// function of its inputs:
// - ProjectedBoxArea: the area in square pixels a box covers seen from the eye, the measure area
//   culling compares with its thresholds;
// - PrefabMetric: the squared distance from the eye to a box, the prefab walks' level-of-detail
//   metric;
// - ModelInstanceMetric and ModelInstanceFadeScale: a model instance's level-of-detail metric and
//   the shrink factor that fades it out towards the end of its fade band;
// - LodFadeFactor: how far a prefab (or a placed child prefab) has faded towards its largest
//   distance.
//
// Threads: any (pure functions).
#pragma once

#include <optional>

#include "engine/core/math/Vec.h"
#include "engine/render/prefab/Prefab.h"

namespace qv {

// The largest float: "no fade start" and "no largest distance".
inline constexpr float kGatherNoLimit = 3.4028235e38f;

// A child prefab whose fade factor is at most this is not drawn.
inline constexpr float kGatherFadedOut = 0.0001f;

// Pixels covered by the box [min, max] seen from `eye`, with `pixelsPerUnit` the view's pixels per
// world unit at distance 1 (half the view width in pixels over the view's horizontal size value).
// With d from the eye to the box's centre and r = |d|: the extents in pixels at max(1, r), each
// face weighted by the cosine of d against its axis. A box with its centre at the eye surrounds it
// and answers kGatherNoLimit (never culled).
float ProjectedBoxArea(const Vec3& min, const Vec3& max, const Vec3& eye, float pixelsPerUnit);

// The squared distance from `eye` to the nearest point of [min, max] (0 inside).
float PrefabMetric(const Vec3& min, const Vec3& max, const Vec3& eye);

// max(0, (distance from eye to position / scale + bias) x lodScale). A zero scale gives the
// distance as it stands (no division by zero).
float ModelInstanceMetric(const Vec3& eye, const Vec3& position, float scale, float bias, float lodScale);

// The scale a model instance with fade band (start, 1 / (end - start)) is drawn at for metric m:
// none when start >= m (not fading), else sqrt(max(0, 1 - (m - start) x inverse)).
std::optional<float> ModelInstanceFadeScale(float fadeStart, float fadeInverse, float metric);

// The fade factor of a level-of-detail node at metric x with largest metric b and fade length f:
// none when the node's fade-start factor or b is unlimited, or when x <= (fade-start factor x f)²;
// else sqrt(max(0, 1 - (sqrt(x) - d) / (sqrt(b) - d))) with d = fade-start factor x f. A
// denominator that is not above 0 (b at or inside the fade start, which callers never pass) gives
// 0: the node has faded out.
std::optional<float> LodFadeFactor(const PrefabLodGroup& node, float metric, float largestMetric,
                                   float fadeLength);

}  // namespace qv
