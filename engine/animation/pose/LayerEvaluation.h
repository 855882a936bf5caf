// Layer evaluation: the decoded layers of a pose job blended, in order, into the context's local
// pose.
//
// - BlendLayer applies one decoded layer to the local pose under its mask at its weight w:
//   mask flags are taken whole at full weight (within 0.0001 of 1) and without the full-weight
//   replace bit otherwise; then a replacing bone (position: replace-position or full-weight
//   replace; rotation: replace-rotation or full-weight replace) takes the layer's value, an
//   additive bone adds the layer's position and multiplies its rotation on (layer × pose, the
//   job engine's order, AddRotationLayerFirst), and any other bone moves towards the layer by
//   entry weight × w, only when w exceeds 0.01 (lerp for positions, Slerp for rotations).
//   Additive and replacing bones apply at full strength whatever the weight.
// - EvaluateLayers: the base layer decoded (no delta) and stored straight into the local pose;
//   each further layer with a registered mask selects its bones, decodes them (its mask's additive
//   mark as the delta flag) and is blended. A layer without a mask contributes nothing.
//
// Threads: one context per thread; nothing allocates.
#pragma once

#include <cstdint>

#include "engine/animation/data/BoneMask.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"

namespace qv {

// decoded is dense by list entry; pose is by bone. Bones past the mask's entries are untouched.
void BlendLayer(float weight, const BoneMaskEntry* mask, uint32_t maskCount, const BoneLists& lists,
                const PoseLanes& decoded, PoseLanes& pose);

// Evaluates layers[0 .. layerCount) (at most kPoseMaxLayers) into context.local. The context must
// be prepared: order, override table, mask slots, additive marks and key requests.
void EvaluateLayers(PoseContext& context, const PoseLayer* layers, uint32_t layerCount);

}  // namespace qv
