/*
 * Builds one pose from a stack of layers: the base layer is stored outright, then each later
 * masked layer is selected, decoded and blended onto what the earlier ones left. Selection writes
 * bone lists, decoding fills dense lanes in list order, and blending scatters those lanes back to
 * their bones. The lists and decode lanes are shared scratch in the context, so a layer must be
 * blended before the next one is selected.
 */
#include "engine/animation/pose/LayerEvaluation.h"

#include <cstring>

#include "engine/animation/math/AnimationMath.h"
#include "engine/animation/pose/KeyDecode.h"
#include "engine/animation/pose/LayerSelect.h"
#include "engine/animation/pose/PoseLanes.h"

namespace qv {
namespace {

// Stands in for bones past the mask's end. BlendLayer does not test the skip flags, so the zero
// weight is what matters here: a root bone that selection lets through is blended by 0 and stays
// put.
constexpr BoneMaskEntry kUntouched{kMaskSkipWeighted | kMaskSkipUnweighted, 0.0f};

void CopyLane(const float* from, float* to) { std::memcpy(to, from, 4 * sizeof(float)); }

}  // namespace

void BlendLayer(float weight, const BoneMaskEntry* mask, uint32_t maskCount, const BoneLists& lists,
                const PoseLanes& decoded, PoseLanes& pose) {
  // Below full weight the replace-when-full bit is cleared, so at weight 0.5 a bone carrying only
  // that bit falls through to the blend.
  const uint32_t keep = IsFullLayerWeight(weight) ? ~0u : ~static_cast<uint32_t>(kMaskReplaceWhenFull);
  const bool blends = LayerBlendsAtWeight(weight);
  auto entryOf = [&](uint32_t bone) -> const BoneMaskEntry& { return bone < maskCount ? mask[bone] : kUntouched; };

  for (uint32_t i = 0; i < lists.positionCount; ++i) {
    const BoneMaskEntry& entry = entryOf(lists.positions[i]);
    const uint32_t flags = entry.flags & keep;
    float* target = pose.positions[lists.positions[i]];
    const float* layer = decoded.positions[i];
    if ((flags & (kMaskReplacePosition | kMaskReplaceWhenFull)) != 0) {
      CopyLane(layer, target);
    } else if ((flags & kMaskAdditive) != 0) {
      LaneSimd::Add(target, layer, target);
    } else if (blends) {
      // The two weights multiply: an entry weight of 0.5 in a layer at 0.5 moves the position a
      // quarter of the way.
      LaneSimd::Lerp(target, layer, entry.weight * weight, target);
    }
  }

  for (uint32_t i = 0; i < lists.rotationCount; ++i) {
    const BoneMaskEntry& entry = entryOf(lists.rotations[i]);
    const uint32_t flags = entry.flags & keep;
    float* target = pose.rotations[lists.rotations[i]];
    const float* layer = decoded.rotations[i];
    if ((flags & (kMaskReplaceRotation | kMaskReplaceWhenFull)) != 0) {
      CopyLane(layer, target);
    } else if ((flags & kMaskAdditive) != 0) {
      // AddRotationLayerFirst's order: layer × pose.
      LaneSimd::Multiply(layer, target, target);
    } else if (blends) {
      const Quaternion q = Slerp({target[0], target[1], target[2], target[3]},
                                 {layer[0], layer[1], layer[2], layer[3]}, entry.weight * weight);
      target[0] = q.x;
      target[1] = q.y;
      target[2] = q.z;
      target[3] = q.w;
    }
  }
}

void EvaluateLayers(PoseContext& context, const PoseLayer* layers, uint32_t layerCount) {
  if (layerCount == 0) return;
  if (layerCount > kPoseMaxLayers) layerCount = kPoseMaxLayers;
  BoneLists& lists = context.lists;

  SelectBaseBones(context, lists);
  DecodeLayer(layers[0], context, context.requests[0][kNextKeyRequest], context.requests[0][kPreviousKeyRequest],
              false, lists, context.other, context.decoded);
  // Decoded lanes are indexed by list entry and the local pose by bone, so the list maps one to
  // the other: with positions {0, 4}, lane 1 goes to bone 4.
  for (uint32_t i = 0; i < lists.positionCount; ++i) {
    CopyLane(context.decoded.positions[i], context.local.positions[lists.positions[i]]);
  }
  for (uint32_t i = 0; i < lists.rotationCount; ++i) {
    CopyLane(context.decoded.rotations[i], context.local.rotations[lists.rotations[i]]);
  }

  for (uint32_t n = 1; n < layerCount; ++n) {
    uint32_t maskCount = 0;
    const BoneMaskEntry* mask = LayerMaskEntries(context, n, &maskCount);
    if (mask == nullptr) continue;
    SelectLayerBones(context, n, layers[n], mask, maskCount, lists);
    if (lists.Empty()) continue;
    DecodeLayer(layers[n], context, context.requests[n][kNextKeyRequest], context.requests[n][kPreviousKeyRequest],
                context.additive[n] != 0, lists, context.other, context.decoded);
    BlendLayer(layers[n].weight, mask, maskCount, lists, context.decoded, context.local);
  }
}

}  // namespace qv
