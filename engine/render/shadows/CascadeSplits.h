// The outdoor light's cascades: how many there are, where the view's depth range is split between
// them, and the records each frame leaves for the shadow mask and for the next frame's splits.
//
// Split distances blend a logarithmic and a linear spread of [near, far]; a start distance carried
// from the previous frame moves the range up before splitting and the results back down, so that
// a near distance close to 0 keeps the first cascade from collapsing. The logarithmic term works
// with at least kSplitNearEpsilon as its near value, so a near of 0 gives finite splits.
//
// Threads: render thread only (the records are process-wide and overwritten each frame).
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"
#include "engine/render/shadows/ShadowConstants.h"

namespace qv {

struct CascadeRecord {
  Vec3 centre;          // of the cascade's bounding sphere
  float radius = 0.0f;  // of the sphere, raised to the field-of-view floor
  Matrix4 matrix;       // world to shadow clip
  Vec3 scale;           // the projection's scale: 1 / r, 1 / r, depth scale
};

// Entries of the cascade distance array: entries 1 to c hold the far distances of cascades 0 to
// c - 1, entry c + 1 the largest distance from the eye to a corner of the last cascade's slice.
inline constexpr uint32_t kCascadeDistanceEntries = 8;
// The entry the next frame's splits start from.
inline constexpr uint32_t kCascadeStartEntry = 4;

struct CascadeRecords {
  CascadeRecord cascades[kMaxShadowCascades];
  float distances[kCascadeDistanceEntries] = {};
};

// The process-wide records (0 before the first frame).
CascadeRecords& GetCascadeRecords();

// s[0] = near, s[c] = far and, for 0 < i < c, s[i] = L n (f / n)^(i / c) + (1 - L)(n + (f - n) i / c)
// with L the blend clamped to [0, 1] (not a number: 0). When near is below `startDistance` D the
// range is computed from n = D, f = far + D - near and moved back down by D - near. Writes c + 1
// entries of `out`; nothing for c = 0.
void ComputeCascadeSplits(float* out, uint32_t c, float blend, float nearDistance, float farDistance,
                          float startDistance);

// The cascade count: the scene parameters' (the override when it is not 0), 4 when above 3, and
// at most the shadow map's slot count.
uint32_t ResolveCascadeCount(uint32_t parameterCount, uint32_t overrideCount, uint32_t slotCount);

// What decides whether the cascades run this frame (besides the pipeline's switches).
struct CascadeConditions {
  uint32_t count = 0;     // ResolveCascadeCount
  bool slotsFit = false;  // the table takes `count` more entries
  float viewNear = 0.0f;
  float shadowDistance = 0.0f;
  float strength = 0.0f;
  Vec3 direction;          // the outdoor direction (normalisable)
  float depthBias = 0.0f;  // finite
};

// count > 0, the slots fit, near < shadow distance, strength >= 0.01, a usable direction and a
// finite depth bias.
bool CascadesEnabled(const CascadeConditions& conditions);

}  // namespace qv
