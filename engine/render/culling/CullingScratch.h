// The two scratch polygons that polygon clipping alternates between. One pair per scene context
// (SceneContext.h); the clipping code is not reentrant on one context.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

// Points of a clipped polygon and planes applied to a portal share this limit: a portal of n
// points is clipped by at most kClipScratchPoints - n planes.
inline constexpr uint32_t kClipScratchPoints = 128;

struct CullingScratch {
  Vec4 polygons[2][kClipScratchPoints];
};

}  // namespace qv
