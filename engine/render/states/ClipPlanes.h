// User clip planes 0 to 5. The engine gives a plane in world space (points p with
// dot(normal, p) = distance) and the view-projection matrix; the device clips in clip space, so
// the plane goes through the inverse transpose of that matrix first.
//
// Threads: render thread only. Without a device nothing is set (false).
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr uint32_t kMaxClipPlaneIndex = 5;

struct WorldPlane {
  Vec3 normal;
  float distance = 0.0f;
};

// Sets clip plane n and enables it. False, with nothing set, for n above 5 and for a matrix the
// inversion cannot handle (a pivot of magnitude 0.001 or less): a wrong plane would cut the scene
// where nothing asked for it.
bool EnableClipPlane(const Matrix4& viewProjection, uint32_t n, const WorldPlane& plane);
// Disables clip plane n; false for n above 5.
bool DisableClipPlane(uint32_t n);

}  // namespace qv
