// The constants of the screen-space shadow mask: how the mask's shader picks a cascade by the
// squared split distances, fades the last one out, moves from cascade 0's shadow space into each
// other cascade's (scale ratios and offsets), and finds each cascade's slot in the shadow map.
// What the shader makes of them is its own; this file only fills them from the cascade records.
//
// Threads: any (a pure function of its inputs).
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"
#include "engine/render/shadows/CascadeSplits.h"

namespace qv {

struct ShadowMaskConstants {
  Vec4 splitDistSquared;  // k_vShadowSplitDistSquared: distance entries 2 to 5, squared
  Vec4 splitDistSelect;   // k_vShadowSplitDistSelect: (1, 1, 1, 0)
  Vec4 falloff;           // k_vShadowFalloffParams: (1 / v, -t / v, 0, 0)
  // One component per cascade (0 beyond the count): scale relative to cascade 0, translation over
  // scale relative to cascade 0's, and the mean of the x and y scale ratios.
  Vec4 scaleX;
  Vec4 scaleY;
  Vec4 scaleZ;
  Vec4 moveX;
  Vec4 moveY;
  Vec4 moveZ;
  Vec4 scaleXY;
  Matrix4 shadowMapMatrix;     // k_mShadowMapMatrix: cascade 0's matrix x view to world
  Vec4 params;                 // k_vShadowMapParams: (slots, cascades, depth bias, slot size)
  Vec4 params2;                // k_vShadowMapParams2: (1 / slots, 0, 0, 1 / slot size)
  Vec4 offsetX;                // k_vShadowCascadeOffsetX: (0, 1, 2, 3) / slots
  Vec4 offsetZ;                // k_vShadowCascadeOffsetZ: (0.5, 1.5, 2.5, 3.5) / slots
  bool singleCascade = false;  // the shader's single-cascade flag: fewer than 2 cascades
};

// The outdoor depth bias: the built-in one when it is not negative, else the scene parameters'.
float OutdoorDepthBias(float parameterBias);

// `c` cascades (1 to 4) of the records on a map of `slotCount` slots of `slotSize` texels.
ShadowMaskConstants ComputeShadowMaskConstants(const CascadeRecords& records, uint32_t c, uint32_t slotCount,
                                               uint32_t slotSize, float depthBias,
                                               const Matrix3x4& viewToWorld);

}  // namespace qv
